#pragma once

#include <QHash>

#include "Platform/Linux/MonotonicTime.h"

#include <algorithm>
#include <chrono>

namespace Platform::Linux {

// Keeps accessibility calls from freezing the main thread without taking a
// slow application for a hung one. One look at an application is every
// call made to it in one turn of the main loop, each call with its several
// messages:
// - Each message waits for its answer at most one short deadline (0.1 s).
//   The first message an application leaves unanswered that long ends the
//   look and rests the application for a while (1 s): its calls fail at
//   once, so a stopped or hung application costs one deadline per look and
//   the program treats its focus as unknown instead of waiting call after
//   call.
// - An application that answers, however slowly (a loaded desktop, where a
//   healthy toolkit takes tens of milliseconds a message), is never rested:
//   its look goes on, message after message, up to a longer bound (0.5 s).
//   A look that reaches it is over for this turn (its remaining calls fail
//   at once) and the next turn looks again; a fill never has its caret set
//   or its field read refused because the reads before it were slow.
// Times are seconds of any monotonic clock the caller uses throughout.
class AccessibilityDeadline {
public:
    static constexpr double kDeadline = 0.1;
    static constexpr double kLookBound = 0.5;
    static constexpr double kRest = 1.0;

    // The wait for one message, given what was asked for (0: none).
    static double timeoutFor(double asked) { return asked > 0 && asked < kDeadline ? asked : kDeadline; }

    // Whether the application may be asked now.
    bool mayAsk(qint32 pid, double now) const {
        const auto it = m_restingUntil.constFind(pid);
        return it == m_restingUntil.constEnd() || now >= *it;
    }
    // A call (or one step of a walk) to the application took `seconds`.
    // A call that took about its timeout ran out: the application rests.
    void answered(qint32 pid, double seconds, double timeout, double now) {
        if (seconds >= 0.9 * timeout)
            m_restingUntil.insert(pid, now + kRest);
        else if (mayAsk(pid, now))
            m_restingUntil.remove(pid);
    }
    // When the first wait of the look at the application ends: the first
    // call of a turn starts the look with that call's timeout; later calls
    // see the same end until the application answers something.
    double lookEnd(qint32 pid, double now, double timeout) {
        const auto it = m_looks.constFind(pid);
        if (it != m_looks.constEnd()) return it->firstEnd;
        m_looks.insert(pid, Look{now, now + timeout});
        return now + timeout;
    }

    enum class LookState {
        open,       // the application may be asked
        unanswered, // a message went unanswered: the application rests
        spent,      // the look reached its bound while the application answered
    };
    LookState state(qint32 pid, double now, double timeout) const {
        const auto it = m_looks.constFind(pid);
        if (it == m_looks.constEnd()) return LookState::open;
        if (it->unanswered) return LookState::unanswered;
        if (it->bounded || now >= it->start + kLookBound - 0.1 * timeout) return LookState::spent;
        // Nothing answered yet: the look's first wait is all there is.
        if (it->sentAny && !it->heard && now >= it->firstEnd - 0.1 * timeout) return LookState::unanswered;
        return LookState::open;
    }
    // A message goes out to the application in its look (started with
    // lookEnd): how long it may wait for its answer. Before the first
    // answer of the look, what is left of the first wait; after it, a
    // whole wait, within the look's bound.
    double send(qint32 pid, double now, double timeout) {
        Look& look = m_looks[pid];
        if (look.start <= 0 && look.firstEnd <= 0) look = Look{now, now + timeout};
        // Time spent before the first message was the program's own.
        if (!look.sentAny) look.firstEnd = std::max(look.firstEnd, now + timeout);
        look.sentAny = true;
        double wait = 0;
        if (!look.unanswered && !look.bounded) {
            const double bound = look.start + kLookBound - now;
            wait = look.heard ? std::min(timeout, bound) : std::min(look.firstEnd - now, bound);
        }
        look.sentAt = now;
        look.waitFor = std::max(0.0, wait);
        look.cutByBound = look.waitFor < timeout && look.heard;
        return look.waitFor;
    }
    // The message sent last came back at `now`: with its answer, or
    // without one (`failed`: an error, or nothing to tell it by). An error
    // that came before the wait ran out is the application answering.
    void settle(qint32 pid, double now, bool failed) {
        const auto it = m_looks.find(pid);
        if (it == m_looks.end() || it->sentAt < 0) return;
        const bool ranOut = failed && now - it->sentAt >= 0.9 * it->waitFor;
        if (!ranOut)
            it->heard = true;
        else if (it->cutByBound)
            it->bounded = true;
        else
            it->unanswered = true;
        it->sentAt = -1;
    }
    // The turn of the main loop is over: the next call starts a new look.
    void endLooks() { m_looks.clear(); }
    bool looking() const { return !m_looks.isEmpty(); }
    // The look ran out: the application rests from now.
    void ranOut(qint32 pid, double now) { m_restingUntil.insert(pid, now + kRest); }

    // The longest single call seen (for the figures of a hang test).
    double worst() const { return m_worst; }
    void note(double seconds) {
        if (seconds > m_worst) m_worst = seconds;
    }

    static double monotonicNow() { return Platform::Linux::monotonicNow(); }

private:
    struct Look {
        double start = 0;
        double firstEnd = 0;
        bool sentAny = false;    // a message of it went out
        bool heard = false;      // the application answered a message of it
        bool unanswered = false; // a message waited its whole deadline
        bool bounded = false;    // a wait was cut short by the look's bound
        double sentAt = -1;      // the message in flight (-1: none)
        double waitFor = 0;
        bool cutByBound = false;
    };
    QHash<qint32, double> m_restingUntil;
    QHash<qint32, Look> m_looks;
    double m_worst = 0;
};

} // namespace Platform::Linux
