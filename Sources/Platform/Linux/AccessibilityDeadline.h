#pragma once

#include <QHash>

#include <chrono>

namespace Platform::Linux {

// Keeps accessibility calls from freezing the main thread: one look at an
// application (every call made to it in one turn of the main loop, each
// with its several messages) is bounded by one short deadline (0.1 s)
// together, and an application that let it run out (stopped, hung, busy)
// is not asked again for a while (1 s): its calls fail at once, so the
// program treats its focus as unknown instead of waiting call after call.
// Times are seconds of any monotonic clock the caller uses throughout.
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
    // When the current look at the application ends: the first call of a
    // look starts it with that call's timeout; later calls of the same look
    // get what is left of it.
    double lookEnd(qint32 pid, double now, double timeout) {
        const auto it = m_looks.constFind(pid);
        if (it != m_looks.constEnd()) return *it;
        m_looks.insert(pid, now + timeout);
        return now + timeout;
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

    static double monotonicNow() {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    }

private:
    QHash<qint32, double> m_restingUntil;
    QHash<qint32, double> m_looks;
    double m_worst = 0;
};

} // namespace Platform::Linux
