#include "Zephlet/Reading/OCRReading.h"

#include <QSysInfo>

bool OCRReading::needsWarmUpAtLaunch(int, const QString&, const QStringList&) { return false; }

QString OCRReading::currentOSBuild() { return QSysInfo::kernelVersion(); }

QStringList OCRReading::modelCacheRoots() { return {}; }

void OCRReading::warmUp() {}
