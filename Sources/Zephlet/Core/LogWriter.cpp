#include "Zephlet/Core/LogWriter.h"

#include <QFile>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Platform/Platform.h"
#include "Zephlet/Core/Log.h"

namespace {

// Room kept for the waiting lines from the start: a few hundred lines.
constexpr std::size_t kFirstRoom = 64 * 1024;
constexpr std::size_t kMostKeptRoom = 1024 * 1024;

} // namespace

LogWriter::LogWriter() {
    m_waiting.bytes.reserve(kFirstRoom);
    m_waiting.runs.reserve(8);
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

void LogWriter::push(const char* bytes, std::size_t size, const QString& path) {
    bool first = false;
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping) return;
        first = m_waiting.lines == 0;
        m_waiting.bytes.insert(m_waiting.bytes.end(), bytes, bytes + size);
        if (first || m_waiting.runs.back().path != path) m_waiting.runs.push_back({path, 0});
        m_waiting.runs.back().end = m_waiting.bytes.size();
        ++m_waiting.lines;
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
    // callers' hand-over stops allocating once the lists have grown. The
    // lock is taken once a batch, to count what was written and take what
    // waits, so the callers seldom find it held.
    Waiting batch;
    batch.bytes.reserve(kFirstRoom);
    batch.runs.reserve(8);
    std::uint64_t written = 0;
    for (;;) {
        {
            std::unique_lock lock(m_mutex);
            if (written != 0) {
                m_done += written;
                m_written.notify_all();
            }
            m_wake.wait(lock, [&] { return m_stopping || m_waiting.lines != 0; });
            if (m_waiting.lines == 0) return;
            std::swap(batch, m_waiting);
        }
        write(batch.bytes.data(), batch.runs.data(), batch.runs.data() + batch.runs.size());
        written = batch.lines;
        batch.bytes.clear();
        batch.runs.clear();
        batch.lines = 0;
        // A burst (a stalled disk, thousands of lines at once) leaves the
        // list it grew; the room is given back rather than kept for good.
        if (batch.bytes.capacity() > kMostKeptRoom) {
            batch.bytes.shrink_to_fit();
            batch.bytes.reserve(kFirstRoom);
        }
    }
}

void LogWriter::write(const char* bytes, const Run* begin, const Run* end) {
    // Lines go to the same file one after another: its name in the file
    // system's encoding is worked out once.
    thread_local QString lastPath;
    thread_local QByteArray native;
    std::size_t from = 0;
    for (const Run* run = begin; run != end; ++run) {
        if (run->path != lastPath || native.isEmpty()) {
            lastPath = run->path;
            native = QFile::encodeName(run->path);
        }
        appendAll(native, bytes + from, bytes + run->end);
        from = run->end;
    }
}

void LogWriter::appendAll(const QByteArray& native, const char* begin, const char* end) {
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
    // One append for all the lines; a short write goes on from where it
    // stopped.
    while (begin < end) {
        const ssize_t n = ::write(fd, begin, std::size_t(end - begin));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break; // the disk refused: the rest is dropped
        begin += n;
    }
    ::close(fd);
}
