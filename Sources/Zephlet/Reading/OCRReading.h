#pragma once

#include <QString>
#include <QStringList>

#include "Zephlet/Watch/WatchContracts.h"

// The watch's reader. Stand-in until the reader entry arrives: it reads no
// segments from a frame and has no model to warm.
class OCRReading final : public Reading {
public:
    OCRReading() = default;

    // Nothing is read yet: an empty list on a later turn of the main loop,
    // no partial results.
    Task<QList<Segment>> read(Frame frame, WatchedWindow window, std::function<void(const QList<Segment>&)> partial,
                              CancelToken token = {}) override;

    // Whether the recognition model should be warmed at launch. Nothing to
    // warm yet, so never.
    static bool needsWarmUpAtLaunch(int osMajor, const QString& osBuild, const QStringList& cacheRoots);
    static QString currentOSBuild();
    static QStringList modelCacheRoots();
    // Starts the once-only warm-up; nothing to do yet.
    static void warmUp();
};
