#include "Zephlet/Core/LogWriter.h"

#include <QFile>

#include <chrono>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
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
        for (const Item& item : batch)
            write(item);
        const auto count = batch.size();
        batch.clear();
        {
            std::lock_guard lock(m_mutex);
            m_done += count;
        }
        m_written.notify_all();
    }
}

void LogWriter::write(const Item& item) {
    // Lines go to the same file one after another: its name in the file
    // system's encoding is worked out once.
    thread_local QString lastPath;
    thread_local QByteArray native;
    if (item.path != lastPath || native.isEmpty()) {
        lastPath = item.path;
        native = QFile::encodeName(item.path);
    }
    Log::rotateIfNeeded(native, Platform::clock().now());
    // A new file (the first line, or the first after a rotation) is the
    // user's alone.
    const int fd = ::open(native.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return; // dropped
    // A file others could read (left by an earlier version, or opened up
    // since) is closed to them.
    struct stat st {};
    if (::fstat(fd, &st) == 0 && (st.st_mode & 077) && st.st_uid == ::getuid()) (void)::fchmod(fd, 0600);
    qsizetype done = 0;
    while (done < item.bytes.size()) {
        const ssize_t n = ::write(fd, item.bytes.constData() + done, size_t(item.bytes.size() - done));
        if (n <= 0) break;
        done += n;
    }
    ::close(fd);
}
