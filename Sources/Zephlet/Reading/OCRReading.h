#pragma once

#include <QString>
#include <QStringList>

// Reads the text of an image. Stand-in until text reading arrives: an empty
// reader with no model to warm.
class OCRReading {
public:
    OCRReading() = default;

    // Whether the recognition model should be warmed at launch. Nothing to
    // warm yet, so never.
    static bool needsWarmUpAtLaunch(int osMajor, const QString& osBuild, const QStringList& cacheRoots);
    static QString currentOSBuild();
    static QStringList modelCacheRoots();
    // Starts the once-only warm-up; nothing to do yet.
    static void warmUp();
};
