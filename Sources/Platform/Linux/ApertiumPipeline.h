#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <sys/types.h>

namespace Platform::Linux {

// A running chain of programs, each one's output feeding the next, started
// directly (no shell) and kept running between texts. One text at a time
// goes in as a NUL-terminated frame and its answer is read back up to the
// NUL the last program writes. Blocking: use it from one worker thread.
class ApertiumPipeline {
public:
    explicit ApertiumPipeline(QList<QStringList> stages);
    ~ApertiumPipeline();
    ApertiumPipeline(const ApertiumPipeline&) = delete;
    ApertiumPipeline& operator=(const ApertiumPipeline&) = delete;

    // Starts every program. False (with the reason) when one cannot be
    // started; nothing is left running then.
    bool start(QString* error = nullptr);
    bool isRunning() const { return !m_pids.isEmpty(); }

    // Sends one frame (ending with NUL) and returns the bytes of the answer
    // before its NUL. Nothing when the chain died, answered out of step or
    // took longer than `timeoutSeconds`; the chain is stopped then, and the
    // next start() brings it back.
    std::optional<QByteArray> exchange(const QByteArray& frame, double timeoutSeconds);

    // Ends every program at once.
    void stop();

    // Process ids of the running programs (tests end one to see a restart).
    QList<pid_t> pids() const { return m_pids; }

private:
    QList<QStringList> m_stages;
    QList<pid_t> m_pids;
    int m_input = -1;  // our end of the first program's standard input
    int m_output = -1; // our end of the last program's standard output
};

} // namespace Platform::Linux
