#pragma once

#include <QCoreApplication>
#include <QString>
#include <QThread>

#include <cstdio>
#include <ctime>
#include <functional>

// What the end-to-end drivers share: one printed line per check ("ok NAME
// detail" or "FAILED NAME detail"), measured figures, a monotonic clock, a
// wait that serves the event loop (X11, AT-SPI) meanwhile, and the exit
// status that says whether every check passed.
namespace DriverChecks {

inline int failures = 0;

inline double now() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

inline void check(bool ok, const QString& name, const QString& detail = {}) {
    if (!ok) ++failures;
    std::printf("%s %s %s\n", ok ? "ok" : "FAILED", qPrintable(name), qPrintable(detail));
    std::fflush(stdout);
}
inline void check(bool ok, const char* name, const QString& detail = {}) {
    check(ok, QString::fromUtf8(name), detail);
}

inline void figure(const char* name, double seconds) {
    std::printf("figure %s %.2f ms\n", name, seconds * 1000);
    std::fflush(stdout);
}

// Serves the event loop until `done` holds or time runs out.
inline bool waitFor(const std::function<bool()>& done, double seconds) {
    const double end = now() + seconds;
    while (!done()) {
        if (now() > end) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        QThread::usleep(300);
    }
    return true;
}

// The last line of a driver, and its exit status.
inline int finish() {
    std::printf("%s\n", failures == 0 ? "all passed" : "some failed");
    return failures == 0 ? 0 : 1;
}

} // namespace DriverChecks
