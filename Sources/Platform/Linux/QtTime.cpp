#include "Platform/Linux/QtTime.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QPointer>
#include <QTimer>

#include <cmath>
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
std::vector<std::function<void()>>& earlyWork() {
    static std::vector<std::function<void()>> work;
    return work;
}

// Called from the application's constructor.
void deliverEarlyWork() {
    std::lock_guard lock(gEarlyMutex);
    QCoreApplication* app = QCoreApplication::instance();
    for (auto& work : earlyWork())
        QMetaObject::invokeMethod(app, std::move(work), Qt::QueuedConnection);
    earlyWork().clear();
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
    QMetaObject::invokeMethod(app, std::move(work), Qt::QueuedConnection);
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
