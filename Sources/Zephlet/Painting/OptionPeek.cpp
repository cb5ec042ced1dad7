/*
 * Runs the hold-to-peek state machine. A modifier change to Option alone starts a one-shot timer;
 * when it fires, the peek begins if no other input came and Option is still down. Any other
 * modifier state cancels the timer and ends the peek. While peeking, a repeating check catches a
 * release that was never reported.
 */
#include "Zephlet/Painting/OptionPeek.h"

#include "Platform/KeyEvent.h"
#include "Platform/Platform.h"

namespace {
constexpr std::uint64_t relevant = Platform::KeyFlags::shift | Platform::KeyFlags::control |
                                   Platform::KeyFlags::option | Platform::KeyFlags::command;

// With 0.3 held, a press 0.1 seconds ago counts, while one 0.5 seconds ago came before Option.
// Zero or less counts as no press.
bool recent(double seconds, double held) { return seconds > 0 && seconds < held; }
} // namespace

bool OptionPeek::optionAlone(std::uint64_t flags) { return (flags & relevant) == Platform::KeyFlags::option; }

OptionPeek::OptionPeek() {
    interrupted = [](double held) {
        Platform::InputMonitor& input = Platform::inputMonitor();
        return recent(input.secondsSinceKeyDown(), held) || recent(input.secondsSinceLeftMouseDown(), held) ||
               recent(input.secondsSinceRightMouseDown(), held);
    };
    currentModifiers = [] { return Platform::inputMonitor().currentModifiers(); };
}

OptionPeek::~OptionPeek() {
    m_work.cancel();
    m_watchdog.cancel();
    *m_self = nullptr;
}

void OptionPeek::start() {
    if (m_listening) return;
    m_listening = true;
    // Callbacks hold a weak link to a shared cell that the destructor sets to null, so a late one
    // finds no object and does nothing.
    std::weak_ptr<OptionPeek*> weak = m_self;
    m_monitor = Platform::inputMonitor().onModifiers([weak](std::uint64_t flags) {
        if (auto self = weak.lock(); self && *self) (*self)->flagsChanged(flags);
    });
}

void OptionPeek::stop() {
    m_monitor.cancel();
    m_listening = false;
    cancelTimer();
    end();
}

void OptionPeek::flagsChanged(std::uint64_t flags) {
    if (!optionAlone(flags)) {
        cancelTimer();
        end();
        return;
    }
    // Repeated reports of Option alone keep the first press time and its timer.
    if (m_peeking || (m_work.isValid() && !m_work.isCancelled())) return;
    m_pressedAt = Platform::clock().monotonic();
    std::weak_ptr<OptionPeek*> weak = m_self;
    m_work = Platform::scheduler().after(hold, [weak] {
        if (auto self = weak.lock(); self && *self) (*self)->fire();
    });
}

void OptionPeek::fire() {
    // Emptied first, so that a hold refused below doesn't block the next one in flagsChanged.
    m_work = {};
    if (!m_pressedAt) return;
    const double held = Platform::clock().monotonic() - *m_pressedAt;
    if (interrupted && interrupted(held)) return;
    if (!currentModifiers || !optionAlone(currentModifiers())) return;
    m_peeking = true;
    if (onChange) onChange(true);
    std::weak_ptr<OptionPeek*> weak = m_self;
    m_watchdog = Platform::scheduler().every(checkEvery, [weak] {
        auto self = weak.lock();
        if (!self || !*self) return;
        OptionPeek& peek = **self;
        if (peek.m_peeking && !(peek.currentModifiers && optionAlone(peek.currentModifiers()))) peek.end();
    });
}

void OptionPeek::cancelTimer() {
    m_work.cancel();
    m_work = {};
    m_pressedAt.reset();
}

void OptionPeek::end() {
    m_watchdog.cancel();
    m_watchdog = {};
    // end() also runs when no peek is on; returning here keeps onChange to one false for each
    // true.
    if (!m_peeking) return;
    m_peeking = false;
    if (onChange) onChange(false);
}
