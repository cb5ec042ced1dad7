#include "Zephlet/Bar/FocusWatcher.h"

#include "Platform/Platform.h"

FocusWatcher::FocusWatcher() : m_self(std::make_shared<FocusWatcher*>(this)) {}

FocusWatcher::~FocusWatcher() {
    stop();
    *m_self = nullptr;
}

void FocusWatcher::fire(Resident::Trigger trigger) {
    // Copy first: the handler may replace itself.
    auto handler = onChange;
    if (handler) handler(trigger);
}

void FocusWatcher::start() {
    if (isStarted()) return;
    std::weak_ptr<FocusWatcher*> weak = m_self;
    m_activationObserver = Platform::workspace().onActivation([weak] {
        if (auto self = weak.lock(); self && *self) (*self)->fire(Resident::Trigger::activation);
    });
    m_clickMonitor = Platform::screens().onLeftMouseDown([weak](QPointF where) {
        auto self = weak.lock();
        if (!self || !*self) return;
        (*self)->m_lastClick = where;
        Platform::scheduler().after(kClickDelay, [weak] {
            if (auto later = weak.lock(); later && *later) (*later)->fire(Resident::Trigger::click);
        });
    });
    m_timer = Platform::scheduler().every(kPollSeconds, [weak] {
        if (auto self = weak.lock(); self && *self) (*self)->fire(Resident::Trigger::poll);
    });
}

void FocusWatcher::stop() {
    m_activationObserver.cancel();
    m_clickMonitor.cancel();
    m_timer.cancel();
    m_timer = {};
}
