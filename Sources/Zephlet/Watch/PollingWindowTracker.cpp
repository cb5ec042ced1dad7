#include "Zephlet/Watch/PollingWindowTracker.h"

#include <algorithm>

#include "Platform/Platform.h"
#include "Platform/WindowWatch.h"

PollingWindowTracker::PollingWindowTracker()
    : look([](quint32 number) { return Platform::windowList().presence(number); }),
      mouseHeld([] { return Platform::screens().leftButtonHeld(); }) {}

PollingWindowTracker::~PollingWindowTracker() {
    *m_self = nullptr;
    stop();
}

void PollingWindowTracker::start(const WatchedWindow& window) {
    stop();
    m_windowID = window.windowID;
    m_last = window.frame;
    std::weak_ptr<PollingWindowTracker*> weak = m_self;
    auto nudgeLater = [weak] {
        if (auto self = weak.lock(); self && *self) (*self)->nudge();
    };
    m_mouse = Platform::screens().onLeftMouseDown([nudgeLater](QPointF) { nudgeLater(); });
    m_notices = Platform::windowList().onWindowChanged(m_windowID, nudgeLater);
    m_desktopSwitch = Platform::windowWatch().onDesktopChanged(nudgeLater);
    // No notice goes missing on such a desktop, so a look while nothing
    // changes would only cost a wake-up and a round trip to the server.
    m_slow = m_notices.isActive() && Platform::windowList().noticesComplete() ? 0 : kSlow;
    m_tracking = true;
    schedule(m_slow);
    // The frame given was read before the notices were asked for: a change
    // in between told nobody, so with no poll one look follows now that
    // they are.
    if (m_slow == 0) lookAgainAt(Platform::clock().monotonic());
}

void PollingWindowTracker::stop() {
    m_tracking = false;
    m_timer.cancel();
    m_timer = {};
    m_interval = 0;
    m_slow = kSlow;
    m_mouse.cancel();
    m_notices.cancel();
    m_desktopSwitch.cancel();
    m_again.cancel();
    m_again = {};
    m_moving = false;
    m_hidden = false;
}

void PollingWindowTracker::schedule(double interval) {
    if (interval == m_interval && m_timer.isValid() && !m_timer.isCancelled()) return;
    m_timer.cancel();
    m_timer = {};
    m_interval = interval;
    if (interval <= 0) return;
    std::weak_ptr<PollingWindowTracker*> weak = m_self;
    m_timer = Platform::scheduler().every(interval, [weak] {
        if (auto self = weak.lock(); self && *self) (*self)->tick();
    });
}

void PollingWindowTracker::tick() {
    const double now = Platform::clock().monotonic();
    const std::optional<Platform::WindowList::Presence> presence = look(m_windowID);
    if (presence && !presence->exists) {
        stop();
        if (m_onGone) m_onGone();
        return;
    }
    if (!presence || !presence->frame) {
        m_changedAt = now;
        m_last = QRectF();
        if (!m_hidden) {
            m_moving = true;
            m_hidden = true;
            if (m_onHidden) m_onHidden();
        }
        // A list that could not be read is asked again, notices or not: no
        // notice tells when it reads again.
        if (isTracking()) schedule(presence ? m_slow : kSlow);
        return;
    }
    const QRectF frame = *presence->frame;
    m_hidden = false;
    if (frame == m_last) {
        if (m_moving && now - m_changedAt >= kSettle - 1e-9) {
            m_moving = false;
            if (m_onMoveEnded) m_onMoveEnded(frame);
        }
    } else {
        m_last = frame;
        m_changedAt = now;
        m_moving = true;
        if (m_onMoved) m_onMoved(frame);
    }
    // A handler may have stopped the tracking.
    if (isTracking()) schedule(m_moving || (mouseHeld && mouseHeld()) ? kFast : m_slow);
}

void PollingWindowTracker::nudge() {
    if (!isTracking() || m_interval == kFast) return;
    const double now = Platform::clock().monotonic();
    // A notice comes once the change it tells of is made, but the window
    // manager may make the one that matters a moment later (it announces a
    // desktop switch before it shows the window): every notice is followed
    // by a look after it, and one 10 ms after the first of a burst. A
    // notice right after a look is never dropped: the look still to come
    // answers it.
    if (now - m_nudgedAt < kNudgeMerge) {
        lookAgainAt(m_nudgedAt + kNudgeMerge);
        return;
    }
    m_nudgedAt = now;
    tick();
    lookAgainAt(now + kSecondLook);
}

void PollingWindowTracker::lookAgainAt(double at) {
    if (!isTracking() || m_interval == kFast) return;
    if (m_again.isValid() && !m_again.isCancelled() && m_againAt >= at) return;
    m_again.cancel();
    m_againAt = at;
    std::weak_ptr<PollingWindowTracker*> weak = m_self;
    m_again = Platform::scheduler().after(std::max(0.0, at - Platform::clock().monotonic()), [weak] {
        auto self = weak.lock();
        if (!self || !*self) return;
        PollingWindowTracker* tracker = *self;
        tracker->m_again = {};
        // The fast poll, once it runs, looks sooner anyway.
        if (tracker->isTracking() && tracker->m_interval != kFast) tracker->tick();
    });
}
