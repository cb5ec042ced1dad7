#include "Zephlet/Reading/OCRReading.h"

#include <QSysInfo>

Task<QList<Segment>> OCRReading::read(Frame, WatchedWindow, std::function<void(const QList<Segment>&)>, CancelToken) {
    co_await sleepFor(0);
    co_return QList<Segment>{};
}

bool OCRReading::needsWarmUpAtLaunch(int, const QString&, const QStringList&) { return false; }

QString OCRReading::currentOSBuild() { return QSysInfo::kernelVersion(); }

QStringList OCRReading::modelCacheRoots() { return {}; }

void OCRReading::warmUp() {}
