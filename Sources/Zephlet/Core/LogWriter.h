#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

// The log's own writing thread ("zephlet.log"): lines are handed over as
// finished bytes with the file they go to, in the order they were handed
// over, and the thread writes what is waiting when it wakes: the lines for
// one file with one open, one attribute read (the rotation check), one
// append and one close, so nothing waits in memory longer than its turn
// and a burst of lines costs the writer few system calls. Handing a line
// over allocates nothing while fewer lines wait than have waited before.
class LogWriter {
public:
    struct Item {
        QByteArray bytes; // the whole line, line feed included
        QString path;
        Item(QByteArray b, QString p) : bytes(std::move(b)), path(std::move(p)) {}
        Item(Item&&) noexcept = default;
        Item& operator=(Item&&) noexcept = default;
        Item(const Item&) = delete;
        Item& operator=(const Item&) = delete;
    };

    LogWriter();
    // Writes what is waiting (bounded), then ends the thread.
    ~LogWriter();
    LogWriter(const LogWriter&) = delete;
    LogWriter& operator=(const LogWriter&) = delete;

    void push(Item item);
    // Waits until everything handed over so far is written, or `seconds`
    // pass; whether it was.
    bool drain(double seconds);

    // Lines in order, each run of lines for one file appended at once,
    // rotating the file first when it is due.
    static void write(const Item* begin, const Item* end);

    // The log's rotation check (Log::rotateIfNeeded) for the file open at
    // `fd` (path `nativePath`), with the one attribute read that also
    // closes the file to others when it is open to them: true when the
    // file was moved aside (a new one is to be opened).
    static bool rotateIfNeeded(int fd, const QByteArray& nativePath, const QDateTime& now);

private:
    static void appendAll(const QByteArray& nativePath, const Item* begin, const Item* end);
    void run();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_written;
    std::vector<Item> m_waiting;
    std::uint64_t m_pushed = 0;
    std::uint64_t m_done = 0;
    bool m_stopping = false;
    std::thread m_thread;
};
