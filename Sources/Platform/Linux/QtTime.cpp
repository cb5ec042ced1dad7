#include "Platform/Linux/QtTime.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

#include <cmath>
#include <deque>
#include <mutex>

namespace Platform::Linux {

namespace {
int toMs(double seconds) {
    return static_cast<int>(std::clamp(std::llround(seconds * 1000.0), 0LL, 0x7fffffffLL));
}
} // namespace

namespace {
// Work posted from any thread waits in one queue under a lock of our own,
// and the main thread is woken through an event counter it watches. Work
// posted before the application exists (the entry point reads and writes
// settings first) waits in the same queue until the application's
// constructor starts watching the counter. Nothing is allocated on one
// thread and read on another behind Qt's back (its posting locks are
// invisible to the thread checker), and the order of posting is the order
// of running.
std::mutex gPostedMutex;
// Never destroyed: a worker thread may still post while the program's
// statics are being torn down, and work still waiting when the program ends
// stays reachable (a flow it would resume is not a leak).
std::deque<std::function<void()>>& postedWork() {
    static auto* work = new std::deque<std::function<void()>>;
    return *work;
}
int gWakeFd = -1; // made with the first application, never closed; guarded by gPostedMutex

// Runs what was posted up to now; work posted meanwhile wakes the main
// thread again, after the events already waiting, so a task that keeps
// posting itself cannot starve the loop.
void runPosted() {
    std::uint64_t count = 0;
    std::deque<std::function<void()>> batch;
    {
        std::lock_guard lock(gPostedMutex);
        (void)!::read(gWakeFd, &count, sizeof count);
        batch.swap(postedWork());
    }
    for (auto& work : batch) work();
}

// Caller holds gPostedMutex. Before the application exists there is no
// counter yet; its constructor wakes the loop for what waits.
void wakeMainLocked() {
    if (gWakeFd < 0) return;
    const std::uint64_t one = 1;
    // A full counter still wakes the main thread; nothing is lost.
    (void)!::write(gWakeFd, &one, sizeof one);
}

// Called from the application's constructor (of every application a test
// makes, in turn).
void deliverEarlyWork() {
    QCoreApplication* app = QCoreApplication::instance();
    std::lock_guard lock(gPostedMutex);
    if (gWakeFd < 0) gWakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    auto* notifier = new QSocketNotifier(gWakeFd, QSocketNotifier::Read, app);
    QObject::connect(notifier, &QSocketNotifier::activated, app, [] { runPosted(); });
    if (!postedWork().empty()) wakeMainLocked();
}
} // namespace

Q_COREAPP_STARTUP_FUNCTION(deliverEarlyWork)

void QtScheduler::post(std::function<void()> work) {
    std::lock_guard lock(gPostedMutex);
    postedWork().push_back(std::move(work));
    wakeMainLocked();
}

TimerHandle QtScheduler::after(double seconds, std::function<void()> work) {
    auto cancelled = std::make_shared<bool>(false);
    auto* timer = new QTimer(QCoreApplication::instance());
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, cancelled, work = std::move(work)] {
        timer->deleteLater();
        if (!*cancelled) work();
    });
    timer->start(toMs(seconds));
    return TimerHandle(cancelled);
}

TimerHandle QtScheduler::every(double seconds, std::function<void()> work) {
    auto cancelled = std::make_shared<bool>(false);
    auto* timer = new QTimer(QCoreApplication::instance());
    timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, cancelled, work = std::move(work)] {
        if (*cancelled) {
            timer->stop();
            timer->deleteLater();
            return;
        }
        work();
    });
    timer->start(std::max(1, toMs(seconds)));
    return TimerHandle(cancelled);
}

void QtScheduler::blockFor(double seconds, bool serveEvents) {
    const int ms = toMs(seconds);
    if (!serveEvents || !QCoreApplication::instance()) {
        QThread::msleep(static_cast<unsigned long>(ms));
        return;
    }
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace Platform::Linux
