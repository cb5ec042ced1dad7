/*
 * Runs a callback on each reported stack change, and also on a timer where those reports may not
 * suffice, until stopped.
 */
#include "Zephlet/Painting/OverlayReorder.h"

#include "Platform/Platform.h"

void OverlayReorder::start(const std::function<void()>& reorder) {
    if (running() || !reorder) return;
    m_running = true;
    m_stackWatch = Platform::windowList().onStackChanged(reorder);
    // An inactive subscription needs the timer even where notices are complete.
    if (m_stackWatch.isActive() && Platform::windowList().noticesComplete()) return;
    m_interval = kTick;
    m_timer = Platform::scheduler().every(m_interval, reorder);
}

void OverlayReorder::stop() {
    m_running = false;
    m_timer.cancel();
    m_timer = {};
    m_stackWatch.cancel();
    m_interval = 0;
}
