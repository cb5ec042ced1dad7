#include "Platform/Linux/ApertiumPipeline.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace Platform::Linux {

namespace {

void closeFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

bool setNonBlocking(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    return flags >= 0 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

// The environment of the programs: ours, with a UTF-8 character type so
// every stage reads and writes UTF-8 whatever the user's locale.
std::vector<std::string> childEnvironment() {
    std::vector<std::string> env;
    for (char** entry = environ; entry && *entry; ++entry) {
        const std::string item(*entry);
        if (item.rfind("LC_ALL=", 0) == 0 || item.rfind("LC_CTYPE=", 0) == 0) continue;
        env.push_back(item);
    }
    env.emplace_back("LC_ALL=C.UTF-8");
    return env;
}

} // namespace

ApertiumPipeline::ApertiumPipeline(QList<QStringList> stages) : m_stages(std::move(stages)) {}

ApertiumPipeline::~ApertiumPipeline() { stop(); }

bool ApertiumPipeline::start(QString* error) {
    stop();
    if (m_stages.isEmpty()) {
        if (error) *error = QStringLiteral("no programs");
        return false;
    }
    int input[2];
    int output[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, input) != 0) {
        if (error) *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, output) != 0) {
        if (error) *error = QString::fromLocal8Bit(std::strerror(errno));
        ::close(input[0]);
        ::close(input[1]);
        return false;
    }
    m_input = input[0];
    m_output = output[0];

    const std::vector<std::string> envStrings = childEnvironment();
    std::vector<char*> envp;
    for (const auto& item : envStrings) envp.push_back(const_cast<char*>(item.c_str()));
    envp.push_back(nullptr);

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigfillset(&defaults);
    sigdelset(&defaults, SIGKILL);
    sigdelset(&defaults, SIGSTOP);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    int readEnd = input[1];
    bool ok = true;
    QString failure;
    for (qsizetype i = 0; i < m_stages.size(); ++i) {
        const bool last = i == m_stages.size() - 1;
        int writeEnd = output[1];
        int nextRead = -1;
        if (!last) {
            int link[2];
            if (::pipe2(link, O_CLOEXEC) != 0) {
                failure = QString::fromLocal8Bit(std::strerror(errno));
                ok = false;
                break;
            }
            nextRead = link[0];
            writeEnd = link[1];
        }

        std::vector<std::string> argStrings;
        for (const QString& arg : m_stages.at(i)) argStrings.push_back(arg.toStdString());
        std::vector<char*> argv;
        for (auto& arg : argStrings) argv.push_back(arg.data());
        argv.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, readEnd, STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, writeEnd, STDOUT_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
        pid_t pid = 0;
        const int rc = ::posix_spawnp(&pid, argv.front(), &actions, &attr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);

        ::close(readEnd);
        if (!last) ::close(writeEnd);
        readEnd = nextRead;
        if (rc != 0) {
            failure = m_stages.at(i).value(0) + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(rc));
            ok = false;
            break;
        }
        m_pids.append(pid);
    }
    if (readEnd >= 0) ::close(readEnd);
    ::close(output[1]);
    posix_spawnattr_destroy(&attr);

    if (ok && (!setNonBlocking(m_input) || !setNonBlocking(m_output))) {
        failure = QString::fromLocal8Bit(std::strerror(errno));
        ok = false;
    }
    if (!ok) {
        stop();
        if (error) *error = failure;
        return false;
    }
    return true;
}

std::optional<QByteArray> ApertiumPipeline::exchange(const QByteArray& frame, double timeoutSeconds) {
    if (!isRunning() || frame.isEmpty() || frame.back() != '\0') return std::nullopt;
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                             std::chrono::duration<double>(timeoutSeconds));
    char chunk[65536];

    // Anything waiting before the frame goes in belongs to no text: the
    // chain is out of step.
    const ssize_t stale = ::recv(m_output, chunk, sizeof chunk, MSG_DONTWAIT);
    if (stale >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
        stop();
        return std::nullopt;
    }

    qsizetype written = 0;
    QByteArray answer;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) break;
        pollfd fds[2];
        nfds_t count = 0;
        fds[count++] = {m_output, POLLIN, 0};
        if (written < frame.size()) fds[count++] = {m_input, POLLOUT, 0};
        const int ready = ::poll(fds, count, int(std::min<long long>(left, 1000)));
        if (ready < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (count > 1 && fds[1].revents) {
            if (fds[1].revents & (POLLERR | POLLHUP | POLLNVAL)) break;
            const ssize_t sent = ::send(m_input, frame.constData() + written, size_t(frame.size() - written), MSG_NOSIGNAL);
            if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) break;
            if (sent > 0) written += sent;
        }
        if (fds[0].revents) {
            const ssize_t got = ::recv(m_output, chunk, sizeof chunk, 0);
            if (got == 0) break; // the chain died
            if (got < 0) {
                if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) continue;
                break;
            }
            answer.append(chunk, got);
            const qsizetype end = answer.indexOf('\0');
            if (end >= 0) {
                // An answer before the whole frame went in, or bytes after
                // its end, would belong to another text.
                if (written < frame.size() || end != answer.size() - 1) break;
                answer.truncate(end);
                return answer;
            }
        }
    }
    stop();
    return std::nullopt;
}

void ApertiumPipeline::stop() {
    closeFd(m_input);
    closeFd(m_output);
    for (pid_t pid : std::as_const(m_pids)) ::kill(pid, SIGKILL);
    for (pid_t pid : std::as_const(m_pids)) {
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    m_pids.clear();
}

} // namespace Platform::Linux
