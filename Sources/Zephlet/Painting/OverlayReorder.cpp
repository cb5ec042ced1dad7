#include "Zephlet/Painting/OverlayReorder.h"

#include "Platform/Platform.h"

void OverlayReorder::start(const std::function<void()>& reorder) {
    if (running() || !reorder) return;
    m_stackWatch = Platform::windowList().onStackChanged(reorder);
    m_interval = m_stackWatch.isActive() && Platform::windowList().noticesComplete() ? kSafety : kTick;
    m_timer = Platform::scheduler().every(m_interval, reorder);
}

void OverlayReorder::stop() {
    m_timer.cancel();
    m_timer = {};
    m_stackWatch.cancel();
    m_interval = 0;
}
