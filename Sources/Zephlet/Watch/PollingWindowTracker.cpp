#include "Zephlet/Watch/PollingWindowTracker.h"

#include "Platform/Platform.h"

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
    m_slow = m_notices.isActive() && Platform::windowList().noticesComplete() ? kSafety : kSlow;
    schedule(m_slow);
}

void PollingWindowTracker::stop() {
    m_timer.cancel();
    m_timer = {};
    m_interval = 0;
    m_slow = kSlow;
    m_mouse.cancel();
    m_notices.cancel();
    m_moving = false;
    m_hidden = false;
}

void PollingWindowTracker::schedule(double interval) {
    if (interval == m_interval && isTracking()) return;
    m_timer.cancel();
    m_interval = interval;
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
        if (isTracking()) schedule(m_slow);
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
    if (now - m_nudgedAt < kNudgeMerge) return;
    m_nudgedAt = now;
    tick();
    if (m_moving) return;
    std::weak_ptr<PollingWindowTracker*> weak = m_self;
    Platform::scheduler().after(kSecondLook, [weak] {
        auto self = weak.lock();
        if (!self || !*self) return;
        PollingWindowTracker* tracker = *self;
        if (tracker->isTracking() && tracker->m_interval != kFast) tracker->tick();
    });
}
