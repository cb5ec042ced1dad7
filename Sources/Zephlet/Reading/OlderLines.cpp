/*
 * Reads a band's lines twice, first all together from the whole page and then one by one from
 * crops, and folds the results into paragraphs. The whole-page lines fix the indices that the crop
 * jobs, the trusted set and the results share, so no line may be added, dropped or moved once the
 * reread list is built. Lines the whole page already settles leave that list before the crop
 * rounds start. Each round ends before its slots are read, and the results are then put together
 * on the calling thread.
 */
#include "Zephlet/Reading/OlderLines.h"

#include <algorithm>
#include <vector>

#include "Platform/Platform.h"
#include "Zephlet/Reading/BandReading.h"
#include "Zephlet/Reading/CropPool.h"
#include "Zephlet/Reading/InkMeasures.h"
#include "Zephlet/Reading/ParagraphFold.h"
#include "Zephlet/Reading/PasteTokens.h"
#include "Zephlet/Reading/ReadingSwitches.h"
#include "Zephlet/Reading/ReadingText.h"
#include "Zephlet/Reading/ReadingVote.h"
#include "Zephlet/Reading/StackedLines.h"
#include "Zephlet/Reading/TextRepair.h"
#include "Zephlet/Reading/WholePage.h"

namespace ReadingOCR {

namespace {

using ReadingText::WholeLine;
using Reading = std::pair<QString, CropRaw>;

double now() { return Platform::clock().monotonic(); }

struct Job {
    int line = 0;
    int scale = 0;
};

} // namespace

OCRRun runOCR(const QImage& image, const OCRRunOptions& options) {
    const QList<double>& scales = options.scales;
    const CropReader readCrop =
        options.readCrop
            ? options.readCrop
            : CropReader([](const QImage& image, const QRectF& line, double factor, const CropReadingOptions& crop) {
                  return recognizeCropDetailed(image, line, factor, crop);
              });
    const double W = image.width();
    const double H = image.height();
    OCRRun run;

    const double t0 = now();
    const QList<WholeLine> observations = recognizeWhole(image);
    run.wholeSegments = int(observations.size());
    QList<WholeLine> lines = observations;
    if (options.mergeSegments) {
        const ReadingText::Merged merged = ReadingText::mergeSegments(observations, W, H, 0.5, 2.0);
        lines = merged.lines;
        run.mergedRows = merged.merged;
    }
    run.wholeMs = (now() - t0) * 1000;
    run.wholeLines = int(lines.size());
    // A negative limit counts as zero. The cut comes before the reread choice, so chosen indices
    // refer to the shortened list.
    if (lines.size() > std::max(options.maxLines, 0)) lines.resize(std::max(options.maxLines, 0));

    QList<int> reread;
    if (options.rereadOnly) {
        QList<QRectF> rects;
        for (const WholeLine& line : lines)
            rects.append(linePixels(line.box, image.size()));
        const QSet<int> chosen = options.rereadOnly(rects);
        // The choice comes from a callback, so an index outside the list is dropped here before it
        // can reach the slots.
        for (const int i : chosen)
            if (i >= 0 && i < lines.size()) reread.append(i);
        // A set has no fixed order; sorting makes the job order, and with it the order of the pass
        // times, repeatable.
        std::sort(reread.begin(), reread.end());
    } else {
        for (int i = 0; i < lines.size(); ++i)
            reread.append(i);
    }

    // A time stamp, check marks, a line without a real letter, or one the
    // engine read surely (without a code to keep as pixels), reads as well
    // from the whole page as from any crop.
    const std::optional<float> settledAt = Platform::textRecognition().settledConfidence();
    QSet<int> trusted;
    // The predicate also records each line it removes, so a line is either trusted or read from
    // crops, not both.
    reread.removeIf([&](int i) {
        if (!ReadingText::notWorthTranslating(lines[i].first) && !settledAsRead(lines[i], settledAt)) return false;
        trusted.insert(i);
        return true;
    });
    run.trustedLines = int(trusted.size());

    const int N = int(scales.size());
    // Any other number of scales is read in full, whatever the option says.
    const bool skipThird = options.twoAgreeSkipsThird && N == 3;
    // One slot per line and scale; each job writes only its own.
    std::vector<std::optional<Reading>> slots(size_t(lines.size()) * size_t(N));
    const CropReadingOptions cropOptions{options.fullWidth, 0.5, std::nullopt, false, options.stretch};

    // Read from several threads at once: only through a const view, which
    // never detaches the list's shared data.
    const QList<WholeLine>& readOnlyLines = lines;
    // Runs one batch of crops. The slots and times are sized beforehand and every job has its own
    // element, so the threads need no lock; the times join the run only after the batch is done.
    const auto round = [&](const QList<Job>& jobs) {
        std::vector<double> times(size_t(jobs.size()), 0.0);
        concurrentPerform(jobs.size(), [&](qsizetype j) {
            const Job& job = jobs[j];
            const double start = now();
            slots[size_t(job.line) * N + job.scale] =
                readCrop(image, readOnlyLines[job.line].box, scales[job.scale], cropOptions);
            times[size_t(j)] = (now() - start) * 1000;
        });
        run.passMs.append(QList<double>(times.begin(), times.end()));
    };

    // Repairs a crop's text with the whole-page text of the same line as the reference. The same
    // steps are used for comparing passes and for storing them, so two passes that agreed are also
    // stored in the form in which they were compared.
    const auto normalised = [&](int line, const QString& text) {
        QString out = text;
        if (options.fullWidth)
            out = ReadingText::strippingTrailingTime(out, lines[line].first, ReadingText::sideTime(line, lines));
        if (options.tidy) out = ReadingText::tidyAtSigns(ReadingText::fixingOneAsI(out, lines[line].first));
        return out;
    };

    QList<Job> first;
    for (const int i : reread)
        for (int s = 0; s < (skipThird ? 2 : N); ++s)
            first.append({i, s});
    round(first);

    QSet<int> agreed;
    if (skipThird) {
        QList<Job> third;
        for (const int i : reread) {
            const auto& a = slots[size_t(i) * N];
            const auto& b = slots[size_t(i) * N + 1];
            // The masked texts have to agree as well as the plain ones; a difference in either
            // sends the line to the third scale.
            const bool same =
                a && b &&
                ReadingText::meaning(normalised(i, a->first)) == ReadingText::meaning(normalised(i, b->first)) &&
                ReadingText::meaning(normalised(i, a->second.paste.masked)) ==
                    ReadingText::meaning(normalised(i, b->second.paste.masked));
            if (same)
                agreed.insert(i);
            else
                third.append({i, 2});
        }
        if (!third.isEmpty()) round(third);
    }

    for (int X = 0; X < lines.size(); ++X) {
        const WholeLine& L = lines[X];
        OCRLineResult result;
        if (trusted.contains(X)) {
            const QString base = options.tidy ? ReadingText::tidyAtSigns(L.first) : L.first;
            PastePass paste;
            paste.masked = ReadingText::maskPasteTokens(base);
            // The whole-page text stands in for every scale, so a trusted line carries as many
            // passes as a line read at all N scales.
            result.passes = QStringList(QList<QString>(N, base));
            result.paste = QList<PastePass>(N, paste);
            result.engineUnsure = unsureAsRead(L, settledAt);
        } else {
            for (int s = 0; s < N; ++s) {
                std::optional<Reading> reading = slots[size_t(X) * N + s];
                // An agreed line has no third reading, so its first one is used again: passes a
                // and b become a, b, a.
                if (!reading && agreed.contains(X)) reading = slots[size_t(X) * N];
                // A line that was neither trusted nor chosen for rereading has only empty slots.
                // It ends up without passes but keeps its whole-page text and box below.
                if (!reading) continue;
                result.passes.append(normalised(X, reading->first));
                PastePass paste = reading->second.paste;
                paste.masked = normalised(X, paste.masked);
                result.paste.append(paste);
                // Appended in step with the passes, the repeated first reading included, so equal
                // indices mean the same reading.
                if (options.fullWidth) result.raw.append(reading->second);
            }
        }
        result.first = options.tidy ? ReadingText::tidyAtSigns(L.first) : L.first;
        if (L.second) result.second = options.tidy ? ReadingText::tidyAtSigns(*L.second) : *L.second;
        // The box is a fraction of the image: a height of 0.05 in a band 400 pixels high gives 20.
        result.heightPx = L.box.height() * H;
        result.box = L.box;
        run.results.append(result);
    }
    return run;
}

OlderFold foldGroups(const QList<OCRLineResult>& results, const QImage& image, std::optional<double> knownWidest) {
    QList<QRectF> pixels;
    // A result without a box still adds a rectangle, which keeps rectangle, line and result
    // indices equal.
    for (const OCRLineResult& r : results)
        pixels.append(r.box ? linePixels(*r.box, image.size()) : QRectF());
    OlderFold fold;
    fold.rects = ReadingLayout::normalizedRects(pixels);
    QList<ReadingLayout::Line> lines;
    for (qsizetype i = 0; i < results.size(); ++i)
        lines.append(layoutLine(results[i], fold.rects.value(i), image));
    fold.referenceWidth = ReadingLayout::referenceWidth(lines, image.width(), knownWidest);
    const auto gapColor = [&](const QRectF& upper, const QRectF& lower) {
        return ReadingLayout::gapColor(image, upper, lower);
    };
    // No em ratio and no wrap width function are passed, so letter size does not separate lines
    // here and every pair is tested against the one reference width.
    fold.groups = ReadingLayout::foldGroups(lines, fold.referenceWidth, std::nullopt, {}, gapColor);
    fold.supportedWidth = ReadingLayout::supportedWidth(lines, image.width());
    return fold;
}

} // namespace ReadingOCR
