#pragma once

#include <functional>
#include <map>
#include <memory>

#include "Platform/WindowWatch.h"

namespace Platform::Sim {

class SimDesktop;

// The window watch of the simulated desktop. Tests change a window's look
// or the desktop's colour scheme, put windows on desktops and switch
// desktops; moves, minimising, restoring and closing come from SimDesktop.
// Observers hear of each on the next turn of the main loop.
class SimWindowWatch final : public WindowWatch {
public:
    explicit SimWindowWatch(SimDesktop& desktop) : m_desktop(desktop) {}
    // The one of this desktop (what Platform::windowWatch() answers on it).
    static SimWindowWatch& of(SimDesktop& desktop);

    bool isDark(quint32 window) const override;
    Subscription onAppearanceChanged(quint32 window, std::function<void(bool)> handler) override;
    Subscription onWindowChanged(quint32 window, std::function<void(Change)> handler) override;
    Subscription onDesktopChanged(std::function<void()> handler) override;

    // The window draws its own dark or light look (a window property).
    void setWindowDark(quint32 window, bool dark);
    // The desktop's colour scheme, which windows without a look of their
    // own follow.
    void setDesktopDark(bool dark);
    // Puts the window on desktop `desktop` (-1: on every desktop). A window
    // never placed is on every desktop.
    void setWindowDesktop(quint32 window, int desktop);
    void switchDesktop(int desktop);
    int currentDesktop() const { return m_current; }

private:
    using AppearanceObservers = std::map<int, std::function<void(quint32)>>;
    using DesktopObservers = std::map<int, std::function<void()>>;
    void placeOnCurrent(quint32 window);

    SimDesktop& m_desktop;
    std::map<quint32, bool> m_windowDark;
    bool m_desktopDark = false;
    std::map<quint32, int> m_windowDesktop;
    int m_current = 0;
    int m_nextObserver = 1;
    std::shared_ptr<AppearanceObservers> m_appearanceObservers = std::make_shared<AppearanceObservers>();
    std::shared_ptr<DesktopObservers> m_desktopObservers = std::make_shared<DesktopObservers>();
};

} // namespace Platform::Sim
