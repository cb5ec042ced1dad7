#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "Foundation/Scheduler.h"
#include "Platform/Subscription.h"

// Holding Option (Alt) alone for a moment hides the painted translations
// so the source text shows; releasing it, or pressing another modifier
// with it, brings them back. Typing or clicking while Option is down (a
// shortcut, an Option-click) never starts it. Main thread.
class OptionPeek {
public:
    OptionPeek();
    ~OptionPeek();
    OptionPeek(const OptionPeek&) = delete;
    OptionPeek& operator=(const OptionPeek&) = delete;

    // Seconds Option must be held alone.
    double hold = 0.3;
    // Seconds between checks of the modifiers while peeking (a lost
    // release ends the peek within this).
    double checkEvery = 0.2;
    // Whether other input came while Option was held this long; by default
    // a key or mouse press that recent.
    std::function<bool(double held)> interrupted;
    // The live modifiers (KeyFlags); by default the input monitor's.
    std::function<std::uint64_t()> currentModifiers;
    // Told true when the peek starts and false when it ends.
    std::function<void(bool)> onChange;

    bool peeking() const { return m_peeking; }
    // Listens to the desktop's modifier changes (once).
    void start();
    // Stops listening, cancels a pending start and ends the peek.
    void stop();
    // The state machine's input: the modifiers changed.
    void flagsChanged(std::uint64_t flags);

    // Of Shift, Control, Option and Command, exactly Option is down.
    static bool optionAlone(std::uint64_t flags);

private:
    void fire();
    void cancelTimer();
    void end();

    bool m_peeking = false;
    std::optional<double> m_pressedAt;
    Platform::TimerHandle m_work;
    Platform::TimerHandle m_watchdog;
    Platform::Subscription m_monitor;
    bool m_listening = false;
    std::shared_ptr<OptionPeek*> m_self = std::make_shared<OptionPeek*>(this);
};
