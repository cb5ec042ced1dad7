#include "Zephlet/Core/LogWriter.h"

#include <QFile>

#include <chrono>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include "Platform/Platform.h"
#include "Zephlet/Core/Log.h"

LogWriter::LogWriter() {
    m_waiting.reserve(256);
    m_thread = std::thread([this] {
        pthread_setname_np(pthread_self(), "zephlet.log");
        run();
    });
}

LogWriter::~LogWriter() {
    drain(2.0);
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable()) m_thread.join();
}

void LogWriter::push(Item item) {
    bool first = false;
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping) return;
        first = m_waiting.empty();
        m_waiting.push_back(std::move(item));
        ++m_pushed;
    }
    // The writer sleeps only on an empty list: lines added behind others
    // are taken with them, without waking it again.
    if (first) m_wake.notify_one();
}

bool LogWriter::drain(double seconds) {
    if (std::this_thread::get_id() == m_thread.get_id()) return false;
    std::unique_lock lock(m_mutex);
    const std::uint64_t target = m_pushed;
    return m_written.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return m_done >= target; });
}

void LogWriter::run() {
    // Two lists traded back and forth: each keeps its capacity, so the
    // callers' hand-over stops allocating once the lists have grown.
    std::vector<Item> batch;
    batch.reserve(256);
    for (;;) {
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [&] { return m_stopping || !m_waiting.empty(); });
            if (m_waiting.empty()) return;
            batch.swap(m_waiting);
        }
        write(batch.data(), batch.data() + batch.size());
        const auto count = batch.size();
        batch.clear();
        {
            std::lock_guard lock(m_mutex);
            m_done += count;
        }
        m_written.notify_all();
    }
}

void LogWriter::write(const Item* begin, const Item* end) {
    // Lines go to the same file one after another: its name in the file
    // system's encoding is worked out once.
    thread_local QString lastPath;
    thread_local QByteArray native;
    while (begin != end) {
        // The lines for one file, taken together: one open, one attribute
        // read and one append for all of them.
        const Item* last = begin + 1;
        while (last != end && last->path == begin->path) ++last;
        if (begin->path != lastPath || native.isEmpty()) {
            lastPath = begin->path;
            native = QFile::encodeName(begin->path);
        }
        appendAll(native, begin, last);
        begin = last;
    }
}

void LogWriter::appendAll(const QByteArray& native, const Item* begin, const Item* end) {
    // A new file (the first line, or the first after a rotation) is the
    // user's alone.
    const auto open = [&] { return ::open(native.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600); };
    int fd = open();
    if (fd < 0) return; // dropped
    if (rotateIfNeeded(fd, native, Platform::clock().now())) {
        ::close(fd);
        fd = open();
        if (fd < 0) return;
    }
    // Up to 64 lines a call; a short write goes on from where it stopped.
    constexpr int kMaxPieces = 64;
    iovec pieces[kMaxPieces];
    for (const Item* item = begin; item != end;) {
        int count = 0;
        for (; item != end && count < kMaxPieces; ++item, ++count)
            pieces[count] = {const_cast<char*>(item->bytes.constData()), size_t(item->bytes.size())};
        iovec* at = pieces;
        while (count > 0) {
            const ssize_t n = ::writev(fd, at, count);
            if (n <= 0) break;
            size_t done = size_t(n);
            while (count > 0 && done >= at->iov_len) {
                done -= at->iov_len;
                ++at;
                --count;
            }
            if (count > 0) {
                at->iov_base = static_cast<char*>(at->iov_base) + done;
                at->iov_len -= done;
            }
        }
        if (count > 0) break; // the disk refused: the rest is dropped
    }
    ::close(fd);
}
