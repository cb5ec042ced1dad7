#pragma once

#include <QHash>

#include <chrono>

namespace Platform::Linux {

// Keeps accessibility calls from freezing the main thread: every call to an
// application is bounded by a short deadline (0.1 s), and an application
// that let one run out (stopped, hung, busy) is not asked again for a while
// (1 s): its calls fail at once, so the program treats its focus as
// unknown instead of waiting call after call. A walk that spends more than
// the deadline in one application gives up too. Times are seconds of any
// monotonic clock the caller uses throughout.
class AccessibilityDeadline {
public:
    static constexpr double kDeadline = 0.1;
    static constexpr double kRest = 1.0;

    // The timeout for one call, given what was asked for (0: none).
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
    // The longest single call seen (for the figures of a hang test).
    double worst() const { return m_worst; }
    void note(double seconds) {
        if (seconds > m_worst) m_worst = seconds;
    }

    static double monotonicNow() {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    }

private:
    QHash<qint32, double> m_restingUntil;
    double m_worst = 0;
};

} // namespace Platform::Linux
