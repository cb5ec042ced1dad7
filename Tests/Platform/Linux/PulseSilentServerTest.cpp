// The microphone through a sound server that accepts the connection and
// never says a word: every question ends by the input's deadline.

#include "Platform/Linux/PulseAudioInput.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "Support/TempDir.h"

namespace {

// A Unix socket that accepts every connection, keeps it open and reads
// nothing (a hung sound server).
class SilentServer {
public:
    explicit SilentServer(const QString& path) {
        m_listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray bytes = path.toLocal8Bit();
        std::strncpy(address.sun_path, bytes.constData(), sizeof address.sun_path - 1);
        bound = m_listener >= 0 && ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                ::listen(m_listener, 8) == 0;
        if (bound) m_thread = std::thread([this] { serve(); });
    }
    ~SilentServer() {
        m_stop = true;
        if (m_thread.joinable()) m_thread.join();
        for (const int fd : m_accepted)
            ::close(fd);
        if (m_listener >= 0) ::close(m_listener);
    }
    int accepted() const { return m_count.load(); }
    bool bound = false;

private:
    void serve() {
        while (!m_stop) {
            pollfd p{m_listener, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            m_accepted.push_back(fd);
            ++m_count;
        }
    }
    int m_listener = -1;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_count{0};
    std::vector<int> m_accepted;
};

double secondsSince(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

} // namespace

// libpulse alone would wait 30 s for the server's first answer; the input
// gives up at its own deadline, and each question says there is no
// microphone, not that the server refused.
TEST(PulseSilentServerTest, EveryQuestionEndsAtTheDeadlineAsNoMicrophone) {
    TempDir dir;
    SilentServer server(dir.file(QStringLiteral("native")));
    ASSERT_TRUE(server.bound);
    const QByteArray before = qgetenv("PULSE_SERVER");
    qputenv("PULSE_SERVER", "unix:" + dir.file(QStringLiteral("native")).toLocal8Bit());
    constexpr int kDeadlineMs = 300;
    // Well under libpulse's own 30 s, with room for a loaded machine.
    constexpr double kEnough = 5;
    {
        Platform::Linux::PulseAudioInput input(kDeadlineMs);
        auto t0 = std::chrono::steady_clock::now();
        EXPECT_THROW(input.access(), Platform::NoMicrophone);
        EXPECT_GE(secondsSince(t0), kDeadlineMs / 1000.0 * 0.9);
        EXPECT_LT(secondsSince(t0), kEnough);

        t0 = std::chrono::steady_clock::now();
        EXPECT_FALSE(input.defaultFormat());
        EXPECT_LT(secondsSince(t0), kEnough);

        t0 = std::chrono::steady_clock::now();
        EXPECT_THROW(input.start([](const Platform::AudioBuffer&) {}, [] {}), Platform::NoMicrophone);
        EXPECT_LT(secondsSince(t0), kEnough);
    }
    EXPECT_EQ(server.accepted(), 3);
    if (before.isNull())
        qunsetenv("PULSE_SERVER");
    else
        qputenv("PULSE_SERVER", before);
}
