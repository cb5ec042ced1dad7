#include "Platform/Linux/UnixSignals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Platform::Linux {

namespace {
int gPipe[2] = {-1, -1};

void handler(int signal) {
    // The interrupted code may be about to read errno; a failed write
    // (full pipe) must not change it.
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(signal);
    [[maybe_unused]] ssize_t n = ::write(gPipe[1], &byte, 1);
    errno = savedErrno;
}

// Sets how quit requests are taken and lets them through. The program holds
// them back from its first instruction until a handler exists (a request
// that came meanwhile is pending); from here on `how` takes them, the
// pending one first.
void takeQuitRequests(void (*how)(int)) {
    struct sigaction action {};
    action.sa_handler = how;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigset_t requests;
    sigemptyset(&requests);
    for (int s : {SIGTERM, SIGINT, SIGHUP}) {
        ::sigaction(s, &action, nullptr);
        sigaddset(&requests, s);
    }
    ::pthread_sigmask(SIG_UNBLOCK, &requests, nullptr);
}
} // namespace

UnixSignals::UnixSignals(std::function<void(int)> onSignal, QObject* parent)
    : QObject(parent), m_onSignal(std::move(onSignal)) {
    if (gPipe[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, gPipe) != 0) return;
    m_notifier = new QSocketNotifier(gPipe[0], QSocketNotifier::Read, this);
    QObject::connect(m_notifier, &QSocketNotifier::activated, this, [this] {
        unsigned char byte = 0;
        while (::read(gPipe[0], &byte, 1) == 1) {
            if (m_onSignal) m_onSignal(byte);
        }
    });
    takeQuitRequests(handler);
}

UnixSignals::~UnixSignals() { takeQuitRequests(SIG_DFL); }

} // namespace Platform::Linux
