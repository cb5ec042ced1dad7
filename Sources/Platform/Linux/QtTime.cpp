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
#include <vector>

namespace Platform::Linux {

namespace {
int toMs(double seconds) {
    return static_cast<int>(std::clamp(std::llround(seconds * 1000.0), 0LL, 0x7fffffffLL));
}
} // namespace

namespace {
// Work posted before the application exists (the entry point reads and
// writes settings first) waits here for the main loop's first turns.
std::mutex gEarlyMutex;
// The queues below are never destroyed: a worker thread may still post
// while the program's statics are being torn down, and work still waiting
// when the program ends stays reachable (a flow it would resume is not a
// leak).
std::vector<std::function<void()>>& earlyWork() {
    static auto* work = new std::vector<std::function<void()>>;
    return *work;
}

// Work posted from any thread travels through this queue under a lock of
// our own, and the main thread is woken through an event counter it
// watches. Nothing is allocated on one thread and read on another behind
// Qt's back (its posting locks are invisible to the thread checker), and
// the order of posting is the order of running.
std::mutex gPostedMutex;
std::deque<std::function<void()>>& postedWork() {
    static auto* work = new std::deque<std::function<void()>>;
    return *work;
}
int gWakeFd = -1; // made on the main thread with the application, never closed

// Runs what was posted up to now; work posted meanwhile wakes the main
// thread again, after the events already waiting, so a task that keeps
// posting itself cannot starve the loop.
void runPosted() {
    std::uint64_t count = 0;
    (void)!::read(gWakeFd, &count, sizeof count);
    std::deque<std::function<void()>> batch;
    {
        std::lock_guard lock(gPostedMutex);
        batch.swap(postedWork());
    }
    for (auto& work : batch) work();
}

void wakeMain() {
    const std::uint64_t one = 1;
    // A full counter still wakes the main thread; nothing is lost.
    (void)!::write(gWakeFd, &one, sizeof one);
}

// Called from the application's constructor.
void deliverEarlyWork() {
    std::lock_guard lock(gEarlyMutex);
    QCoreApplication* app = QCoreApplication::instance();
    if (gWakeFd < 0) gWakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    auto* notifier = new QSocketNotifier(gWakeFd, QSocketNotifier::Read, app);
    QObject::connect(notifier, &QSocketNotifier::activated, app, [] { runPosted(); });
    std::lock_guard postedLock(gPostedMutex);
    for (auto& work : earlyWork())
        postedWork().push_back(std::move(work));
    earlyWork().clear();
    if (!postedWork().empty()) wakeMain();
}
} // namespace

Q_COREAPP_STARTUP_FUNCTION(deliverEarlyWork)

void QtScheduler::post(std::function<void()> work) {
    // The check and the hand-over share one lock, so nothing posted while
    // the application is being made can fall between them.
    std::lock_guard lock(gEarlyMutex);
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        earlyWork().push_back(std::move(work));
        return;
    }
    {
        std::lock_guard postedLock(gPostedMutex);
        postedWork().push_back(std::move(work));
    }
    wakeMain();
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
