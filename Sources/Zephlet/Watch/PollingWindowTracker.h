#pragma once

#include <QRectF>

#include <functional>
#include <memory>
#include <optional>

#include "Foundation/Scheduler.h"
#include "Platform/Subscription.h"
#include "Platform/WindowList.h"
#include "Zephlet/Watch/WatchContracts.h"

// Follows the watched window's frame in the desktop's window list: a slow
// look every 0.3 s while nothing happens, one every 1/60 s while the window
// moves or the left button is held. A press of the left button, a desktop
// switch and the desktop's notice about the window make it look at once,
// so a drag is seen without waiting for the slow poll. Where the desktop's
// notices are complete (X11 tells every move, unmap, map and destroy of the
// window and its frame), a still window is not looked at at all: the
// tracker wakes only on those notices and while the window moves. Reports
// every new frame, the end of a move (the frame held for 0.3 s), the window
// leaving the screen and the window's end. Main thread.
class PollingWindowTracker final : public WindowTracking {
public:
    static constexpr double kSlow = 0.3;
    static constexpr double kFast = 1.0 / 60;
    static constexpr double kSettle = 0.3;
    static constexpr double kNudgeMerge = 0.008;
    static constexpr double kSecondLook = 0.01;

    PollingWindowTracker();
    ~PollingWindowTracker() override;
    PollingWindowTracker(const PollingWindowTracker&) = delete;
    PollingWindowTracker& operator=(const PollingWindowTracker&) = delete;

    std::function<void(const QRectF&)>& onMoved() override { return m_onMoved; }
    std::function<void(const QRectF&)>& onMoveEnded() override { return m_onMoveEnded; }
    std::function<void()>& onHidden() override { return m_onHidden; }
    std::function<void()>& onGone() override { return m_onGone; }
    void start(const WatchedWindow& window) override;
    void stop() override;

    // Where the window is (the desktop's window list unless replaced);
    // nothing when the list cannot be read, which counts as off screen,
    // never as gone.
    std::function<std::optional<Platform::WindowList::Presence>(quint32)> look;
    // Whether the left button is down (the desktop's unless replaced).
    std::function<bool()> mouseHeld;

    // One look now.
    void tick();
    // A notice that the window may have changed: look now and 10 ms later,
    // unless the fast poll already runs; within 8 ms of the last such look,
    // the look 10 ms after it answers (or one 8 ms after it, if none is
    // due), so no notice goes without a look after it.
    void nudge();

    bool isTracking() const { return m_tracking; }
    // The current poll interval (0 while not tracking, and while a still
    // window waits for the desktop's notices).
    double interval() const { return m_interval; }

private:
    void schedule(double interval);
    // One look at `at` (monotonic seconds), unless one is due by then.
    void lookAgainAt(double at);

    std::function<void(const QRectF&)> m_onMoved;
    std::function<void(const QRectF&)> m_onMoveEnded;
    std::function<void()> m_onHidden;
    std::function<void()> m_onGone;
    Platform::TimerHandle m_timer;
    double m_interval = 0;
    // The look while nothing happens: kSlow, or none (0) with notices
    // that tell every change.
    double m_slow = kSlow;
    bool m_tracking = false;
    Platform::Subscription m_mouse;
    Platform::Subscription m_notices;
    Platform::Subscription m_desktopSwitch;
    quint32 m_windowID = 0;
    QRectF m_last;
    bool m_moving = false;
    bool m_hidden = false;
    double m_changedAt = -1e300;
    double m_nudgedAt = -1e300;
    Platform::TimerHandle m_again;
    double m_againAt = 0;
    std::shared_ptr<PollingWindowTracker*> m_self = std::make_shared<PollingWindowTracker*>(this);
};
