#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

// The log's own writing thread ("zephlet.log"): lines are handed over as
// finished bytes with the file they go to, in the order they were handed
// over, and the thread writes what is waiting when it wakes: the lines for
// one file with one open, one attribute read (the rotation check), one
// append and one close, so nothing waits in memory longer than its turn
// and a burst of lines costs the writer few system calls. The waiting
// lines are one run of bytes, each line copied onto its end: handing a
// line over allocates nothing while fewer bytes wait than have waited
// before, and the writer frees nothing a caller allocated.
class LogWriter {
public:
    // The lines for one file: the waiting bytes from the previous run's end
    // up to `end`.
    struct Run {
        QString path;
        std::size_t end = 0;
    };

    LogWriter();
    // Writes what is waiting (bounded), then ends the thread.
    ~LogWriter();
    LogWriter(const LogWriter&) = delete;
    LogWriter& operator=(const LogWriter&) = delete;

    // One whole line, line feed included, for the file at `path`.
    void push(const char* bytes, std::size_t size, const QString& path);
    // Waits until everything handed over so far is written, or `seconds`
    // pass; whether it was.
    bool drain(double seconds);

    // Lines in order, each run appended to its file at once, rotating the
    // file first when it is due.
    static void write(const char* bytes, const Run* begin, const Run* end);

    // The log's rotation check (Log::rotateIfNeeded) for the file open at
    // `fd` (path `nativePath`), with the one attribute read that also
    // closes the file to others when it is open to them: true when the
    // file was moved aside (a new one is to be opened).
    static bool rotateIfNeeded(int fd, const QByteArray& nativePath, const QDateTime& now);

private:
    struct Waiting {
        std::vector<char> bytes;
        std::vector<Run> runs;
        std::uint64_t lines = 0;
    };
    static void appendAll(const QByteArray& nativePath, const char* begin, const char* end);
    void run();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_written;
    Waiting m_waiting;
    std::uint64_t m_pushed = 0;
    std::uint64_t m_done = 0;
    bool m_stopping = false;
    std::thread m_thread;
};
