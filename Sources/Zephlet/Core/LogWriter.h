#pragma once

#include <QByteArray>
#include <QString>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

// The log's own writing thread ("zephlet.log"): lines are handed over as
// finished bytes with the file they go to, in the order they were handed
// over, and each is written by itself (one attribute read for the
// rotation check, one open, one append, one close), so nothing waits in
// memory longer than its turn. Handing a line over allocates nothing while
// fewer lines wait than have waited before.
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

    // One line appended to `path`, rotating the file first when it is due.
    static void write(const Item& item);

private:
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
