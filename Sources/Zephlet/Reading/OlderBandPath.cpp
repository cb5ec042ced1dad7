/*
 * Turns one band crop into read lines and paragraphs: recognition runs on an inverted copy when
 * the band is dark, and folding then measures the original crop. Both pictures have to share one
 * pixel geometry, because the line boxes found on the first are placed on the second.
 */
#include <cmath>

#include "Platform/Platform.h"
#include "Zephlet/Core/Log.h"
#include "Zephlet/Reading/BandReading.h"
#include "Zephlet/Reading/ImagePreparation.h"
#include "Zephlet/Reading/OlderLines.h"
#include "Zephlet/Reading/ReadingSwitches.h"

namespace ReadingOCR {

namespace {

QString truncated(double value) { return QString::number(static_cast<long long>(std::trunc(value))); }

} // namespace

OlderBand readBandOlder(const OlderBandJob& job) {
    QImage recognised = job.crop;
    // When no inverted copy can be made, the dark crop itself is read, still with the contrast
    // stretch.
    if (job.dark)
        if (auto inverted = invertedImage(job.crop)) recognised = *inverted;

    OCRRunOptions options;
    options.scales = voteScales(job.scale);
    options.maxLines = 200;
    options.mergeSegments = true;
    options.fullWidth = true;
    options.tidy = true;
    options.stretch = job.dark;
    // Below scale 2 each line to reread is read at every scale.
    options.twoAgreeSkipsThird = job.scale >= 2;
    options.rereadOnly = [&](const QList<QRectF>& lines) {
        return ReadingLayout::linesToReread(lines, job.changed, job.touchWidth, job.imageHeight);
    };
    const OCRRun run = runOCR(recognised, options);

    // The band height is logged unscaled: a crop 301 pixels high at scale 2 gives 150.
    Log::event(QStringLiteral("watch_ocr"),
               {{QStringLiteral("band"), truncated(job.crop.height() / job.scale)},
                {QStringLiteral("lines"), QString::number(run.results.size())},
                {QStringLiteral("wholeMs"), truncated(run.wholeMs)},
                {QStringLiteral("passes"), QString::number(run.passMs.size())},
                {QStringLiteral("trusted"), QString::number(run.trustedLines)},
                {QStringLiteral("ms"), truncated((Platform::clock().monotonic() - job.startedAt) * 1000)}});

    // The paragraphs are measured on the band as it is, not inverted.
    const OlderFold fold = foldGroups(run.results, job.crop, job.knownWidestPx);
    return {fold.rects, run.results, fold.groups, fold.supportedWidth};
}

} // namespace ReadingOCR
