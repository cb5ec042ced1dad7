/*
 * Turns changes on the simulated desktop into window and desktop notices. Looks and desktop
 * assignments are kept here, while a window's existence and frame are read from SimDesktop.
 * Subscriptions that report a difference carry their own last known state, against which each
 * notice is compared, so two observers of one window do not disturb each other.
 */
#include "Platform/Sim/SimWindowWatch.h"

#include <optional>

#include "Platform/Sim/SimDesktop.h"
#include "Platform/Sim/SimObservers.h"

namespace Platform::Sim {

SimWindowWatch& SimWindowWatch::of(SimDesktop& desktop) { return attachedTo<SimWindowWatch>(desktop); }

bool SimWindowWatch::isDark(quint32 window) const {
    const auto it = m_windowDark.find(window);
    return it == m_windowDark.end() ? m_desktopDark : it->second;
}

Subscription SimWindowWatch::onAppearanceChanged(quint32 window, std::function<void(bool)> handler) {
    // Tells only a real change of this window's look.
    auto last = std::make_shared<bool>(isDark(window));
    return observe(m_appearanceObservers, m_nextObserver++,
                   [this, window, last, handler = std::move(handler)](quint32 changed) {
                       // 0 stands for a change of the desktop's scheme, which may concern any
                       // window. One with its own look then compares equal to its last value and
                       // stays silent.
                       if (changed != window && changed != 0) return;
                       const bool dark = isDark(window);
                       if (dark == *last) return;
                       *last = dark;
                       handler(dark);
                   });
}

Subscription SimWindowWatch::onWindowChanged(quint32 window, std::function<void(Change)> handler) {
    // The desktop says only that something changed; what changed is read
    // against the window as it was at the previous notice.
    auto last = std::make_shared<std::optional<WindowList::Presence>>(m_desktop.presence(window));
    return m_desktop.onWindowChanged(window, [this, window, last, handler = std::move(handler)] {
        const std::optional<WindowList::Presence> now = m_desktop.presence(window);
        // The stored state is replaced before any handler runs, so the next notice is compared
        // with this one whatever the handler does.
        const std::optional<WindowList::Presence> before = std::exchange(*last, now);
        if (!now || !now->exists) {
            // Reported once: at a further notice the previous state no longer exists either.
            if (before && before->exists) handler(Change::gone);
            return;
        }
        // A window that exists but has no frame is hidden. Coming back counts as shown even if the
        // frame differs from the earlier one; moved needs a frame both before and now, and covers
        // a change of size too.
        const bool wasShown = before && before->exists && before->frame;
        if (!now->frame) {
            if (wasShown) handler(Change::hidden);
            return;
        }
        if (!wasShown) handler(Change::shown);
        else if (*before->frame != *now->frame) handler(Change::moved);
    });
}

Subscription SimWindowWatch::onDesktopChanged(std::function<void()> handler) {
    return observe(m_desktopObservers, m_nextObserver++, std::move(handler));
}

void SimWindowWatch::setWindowDark(quint32 window, bool dark) {
    m_windowDark[window] = dark;
    notifyLater(m_appearanceObservers, window);
}

void SimWindowWatch::setDesktopDark(bool dark) {
    m_desktopDark = dark;
    notifyLater(m_appearanceObservers, quint32(0));
}

void SimWindowWatch::setWindowDesktop(quint32 window, int desktop) {
    m_windowDesktop[window] = desktop;
    placeOnCurrent(window);
}

void SimWindowWatch::switchDesktop(int desktop) {
    if (desktop == m_current) return;
    m_current = desktop;
    // Windows are placed before the desktop notice is queued, and those never assigned a desktop
    // are left alone.
    for (const auto& [window, on] : m_windowDesktop)
        placeOnCurrent(window);
    notifyLater(m_desktopObservers);
}

void SimWindowWatch::placeOnCurrent(quint32 window) {
    // Both callers pass a window already in the map, so this lookup inserts nothing while
    // switchDesktop() iterates.
    const int desktop = m_windowDesktop[window];
    m_desktop.setWindowOnScreen(window, desktop < 0 || desktop == m_current);
}

} // namespace Platform::Sim
