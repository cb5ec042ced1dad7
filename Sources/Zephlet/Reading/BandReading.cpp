#include "Zephlet/Reading/BandReading.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

#include "Foundation/Geometry.h"
#include "Platform/Platform.h"
#include "Zephlet/Core/Log.h"
#include "Zephlet/Reading/ImagePreparation.h"
#include "Zephlet/Reading/InkMeasures.h"
#include "Zephlet/Reading/LineRepeats.h"
#include "Zephlet/Reading/ParagraphFold.h"
#include "Zephlet/Reading/ReadingSwitches.h"
#include "Zephlet/Reading/ReadingText.h"
#include "Zephlet/Reading/ReadingVote.h"
#include "Zephlet/Reading/StackedLines.h"
#include "Zephlet/Reading/TextRepair.h"
#include "Zephlet/Reading/WholePage.h"

namespace ReadingOCR {

namespace {

using ReadingText::WholeLine;

constexpr int kMaxLinesPerBand = 200;

double now() { return Platform::clock().monotonic(); }

QString truncated(double value) { return QString::number(static_cast<long long>(std::trunc(value))); }

// What every band of one read shares.
struct ReadContext {
    const QImage& image;
    double scale;
    double touchWidth;
    double imageHeight;
};

// One paragraph of a band turned into a segment, or nothing when no change
// touched it, the band's edge cuts it or it reads as nothing.
std::optional<Segment> paragraphSegment(const ReadContext& read, const ReadingLayout::Band& band,
                                        const QList<QRectF>& localRects, const QList<OCRLineResult>& results) {
    const QPointF offset = band.rect.topLeft();
    QList<QRectF> rects;
    for (const QRectF& r : localRects)
        rects.append(r.translated(offset));

    const bool touched = std::any_of(rects.begin(), rects.end(), [&](const QRectF& line) {
        return std::any_of(band.changed.begin(), band.changed.end(), [&](const QRectF& change) {
            return touches(line, change, read.touchWidth, read.imageHeight);
        });
    });
    if (!touched) return std::nullopt;

    // A paragraph the band's edge cuts is read whole by the band beside it.
    if (band.rect.top() > 0 &&
        std::any_of(rects.begin(), rects.end(), [&](const QRectF& r) { return r.top() <= band.rect.top() + 2; }))
        return std::nullopt;
    if (band.rect.bottom() < read.imageHeight &&
        std::any_of(rects.begin(), rects.end(), [&](const QRectF& r) { return r.bottom() >= band.rect.bottom() - 2; }))
        return std::nullopt;

    const LineCover cover = OCRLineResult::combined(results).cover(read.scale >= 2);
    const auto united = ReadingText::unionRect(rects);
    if (ReadingText::meaning(cover.text).isEmpty() || !united) return std::nullopt;

    Segment segment;
    segment.frame = QRectF(united->x() / read.scale, united->y() / read.scale, united->width() / read.scale,
                           united->height() / read.scale);
    segment.text = cover.text;
    segment.id = Segment::makeID(segment.text, segment.frame);
    segment.source = Segment::Source::recognition;
    segment.confident = cover.confident;
    QList<double> heights;
    for (const QRectF& r : rects)
        heights.append(r.height());
    segment.lineHeight = ReadingText::median(heights).value_or(0) / read.scale;
    segment.colors = ReadingLayout::colors(read.image, *united);
    for (const PixelBlock& block : cover.blocks) {
        const QRectF moved = block.rect.translated(offset);
        KeptPiece piece;
        piece.text = block.text;
        piece.rect = QRectF(moved.x() / read.scale, moved.y() / read.scale, moved.width() / read.scale,
                            moved.height() / read.scale);
        if (const auto region = Geometry::pixelRegion(moved, read.image.size()))
            piece.image = ownCopy(read.image.copy(*region));
        segment.keep.append(piece);
    }
    return segment;
}

// The stacked path over one band: its segments, chunk by chunk, each
// chunk's handed to `deliver` as soon as it is read.
void readBandStacked(const ReadContext& read, const ReadingLayout::Band& band, const QImage& crop,
                     const QList<QRectF>& localChanges, bool dark, std::optional<double> knownWidestPx,
                     const ReadingTuning& tuning, const std::function<bool()>& cancelled, double t0,
                     bool lastIsHeldBack, const std::function<bool(const QList<Segment>&, bool early)>& deliver,
                     std::optional<double>& widestFound) {
    QImage recognised = crop;
    if (dark)
        if (auto inverted = invertedImage(crop)) recognised = *inverted;

    const QList<WholeLine> observations = recognizeWhole(recognised, tuning.splitGapLines);
    std::function<bool(int, int)> apart;
    if (tuning.apartOnOtherBackground)
        apart = [&](int i, int j) { return ReadingLayout::onOtherBackground(observations[i], observations[j], crop); };
    QList<WholeLine> lines = ReadingText::withoutRepeats(
        ReadingText::mergeSegments(observations, recognised.width(), recognised.height(), 0.5,
                                   tuning.maxGapLineHeights, apart)
            .lines);
    if (lines.size() > kMaxLinesPerBand) lines.resize(kMaxLinesPerBand);
    const double wholeMs = (now() - t0) * 1000;

    QList<QRectF> rawRects;
    for (const WholeLine& line : lines)
        rawRects.append(linePixels(line.box, crop.size()));
    const QList<QRectF> rects =
        tuning.inkCorrected ? ReadingLayout::inkCorrectedRects(rawRects, crop) : ReadingLayout::normalizedRects(rawRects);
    const QSet<int> reread =
        ReadingLayout::linesToReread(rawRects, localChanges, read.touchWidth, read.imageHeight);

    QList<ReadingLayout::Line> probes;
    for (const QRectF& r : rects)
        probes.append({r, QString(), std::nullopt});
    const double referenceWidth = ReadingLayout::referenceWidth(probes, read.image.width(), knownWidestPx);
    if (const auto supported = ReadingLayout::supportedWidth(probes, read.image.width()))
        widestFound = std::max(*supported, widestFound.value_or(0));

    const QList<QList<int>> chunks = ReadingLayout::chunksFromBottom(rects, 6, 14);
    QHash<int, OCRLineResult> results;
    QStringList timings;
    QList<double> calls;
    int trusted = 0;
    std::optional<double> first;

    for (qsizetype c = 0; c < chunks.size(); ++c) {
        const QList<int>& chunk = chunks[c];
        const double t1 = now();
        const auto timing = [&] { timings.append(QStringLiteral("%1:%2").arg(chunk.size()).arg(truncated((now() - t1) * 1000))); };

        QList<int> indices;
        for (const int i : chunk)
            if (reread.contains(i)) indices.append(i);
        const auto stacked = recognizeLines(recognised, lines, indices, read.scale, dark, true, tuning.sideGapLines,
                                            cancelled, calls);
        if (!stacked) {
            timing();
            break;
        }
        trusted += stacked->trusted;
        for (auto it = stacked->results.cbegin(); it != stacked->results.cend(); ++it)
            results.insert(it.key(), it.value());
        for (const int i : chunk) {
            if (results.contains(i)) continue;
            OCRLineResult whole;
            whole.first = ReadingText::tidyAtSigns(lines[i].first);
            if (lines[i].second) whole.second = ReadingText::tidyAtSigns(*lines[i].second);
            whole.heightPx = crop.height() * lines[i].box.height();
            whole.box = lines[i].box;
            results.insert(i, whole);
        }

        QList<int> ordered = chunk;
        std::stable_sort(ordered.begin(), ordered.end(), [&](int a, int b) {
            if (rects[a].top() != rects[b].top()) return rects[a].top() < rects[b].top();
            return rects[a].left() < rects[b].left();
        });
        QList<ReadingLayout::Line> mapped;
        for (const int i : ordered)
            mapped.append(layoutLine(results[i], rects[i], crop));
        ReadingLayout::WrapWidth wrapWidth;
        if (tuning.foldByContainerWidth)
            wrapWidth = [&](const ReadingLayout::Line& line) { return ReadingLayout::containerWidth(line, crop); };
        const auto gapColor = [&](const QRectF& upper, const QRectF& lower) {
            return ReadingLayout::gapColor(crop, upper, lower);
        };
        const QList<QList<int>> groups =
            ReadingLayout::foldGroups(mapped, referenceWidth, tuning.minEmRatio, wrapWidth, gapColor);

        QList<Segment> segments;
        for (const QList<int>& group : groups) {
            QList<QRectF> groupRects;
            QList<OCRLineResult> groupResults;
            for (const int position : group) {
                const int i = ordered[position];
                groupRects.append(rects[i]);
                groupResults.append(results[i]);
            }
            if (auto segment = paragraphSegment(read, band, groupRects, groupResults)) segments.append(*segment);
        }
        const bool early = !(lastIsHeldBack && c == chunks.size() - 1);
        if (deliver(segments, early) && !first) first = (now() - t0) * 1000;
        timing();
    }

    Log::event(QStringLiteral("watch_ocr"),
               {{QStringLiteral("band"), truncated(band.rect.height() / read.scale)},
                {QStringLiteral("lines"), QString::number(lines.size())},
                {QStringLiteral("wholeMs"), truncated(wholeMs)},
                {QStringLiteral("passes"), QString::number(calls.size())},
                {QStringLiteral("trusted"), QString::number(trusted)},
                {QStringLiteral("chunks"), timings.join(QLatin1Char(','))},
                {QStringLiteral("first"), first ? truncated(*first) : QStringLiteral("-")},
                {QStringLiteral("ms"), truncated((now() - t0) * 1000)},
                {QStringLiteral("cancelled"), cancelled() ? QStringLiteral("1") : QStringLiteral("0")}});
}

} // namespace

bool touches(const QRectF& line, const QRectF& change, double touchWidth, double imageHeight) {
    if (const auto common = Geometry::intersection(change, line);
        common && common->height() > 0 && common->width() >= std::min(line.width() / 2, touchWidth))
        return true;
    return std::min(change.bottom(), line.bottom()) > std::max(change.top(), line.top()) &&
           change.left() > line.left() && change.left() < line.right() && change.right() >= line.right() &&
           change.height() <= std::max(3 * line.height(), 2.5 * imageHeight / 24);
}

QList<ReadingLayout::Band> wholeImageBand(const QSize& size) {
    const QRectF all(0, 0, size.width(), size.height());
    return {{all, {all}}};
}

ReadingLayout::Line layoutLine(const OCRLineResult& result, const QRectF& rect, const QImage& band) {
    ReadingLayout::Line line;
    line.rect = rect;
    line.text = ReadingText::vote(result.passes, true).text;
    if (line.text.isEmpty()) line.text = result.first;
    if (const auto background = ReadingLayout::backgroundColor(band, rect, 2, 3))
        line.background = *background;
    return line;
}

BandRead readBands(const QImage& source, double scale, const QList<ReadingLayout::Band>& bands,
                   std::optional<double> knownWidest, const ReadingTuning& tuning,
                   const std::function<bool()>& cancelled, const PartialSegments& partial) {
    // Transparent pixels are judged, measured and read as the white they
    // are shown on, never as the black they are stored as.
    const QImage image = overWhite(source);
    const auto median = medianLuma(image);
    const bool dark = median && *median < 128;
    const std::optional<double> knownWidestPx =
        knownWidest ? std::optional<double>(*knownWidest * scale) : std::nullopt;
    const ReadContext read{image, scale, 12 * scale, double(image.height())};
    std::optional<double> widestFound;
    QList<Segment> all;

    for (qsizetype b = bands.size() - 1; b >= 0; --b) {
        if (cancelled()) break;
        const ReadingLayout::Band& band = bands[b];
        const auto region = Geometry::pixelRegion(band.rect, image.size());
        if (!region || region->isEmpty()) continue;
        // A band of the whole image is the image itself, shared, not a copy.
        const QImage crop = *region == image.rect() ? image : image.copy(*region);
        if (crop.isNull()) continue;
        QList<QRectF> localChanges;
        for (const QRectF& change : band.changed)
            localChanges.append(change.translated(-band.rect.left(), -band.rect.top()));
        const double t0 = now();

        if (!useStacked()) {
            const OlderBand older = readBandOlder(
                {crop, localChanges, scale, dark, knownWidestPx, read.touchWidth, read.imageHeight, t0});
            if (older.supportedWidth) widestFound = std::max(*older.supportedWidth, widestFound.value_or(0));
            for (const QList<int>& group : older.groups) {
                QList<QRectF> rects;
                QList<OCRLineResult> results;
                for (const int i : group) {
                    if (i < 0 || i >= older.rects.size()) continue;
                    rects.append(older.rects[i]);
                    if (i < older.results.size()) results.append(older.results[i]);
                }
                if (auto segment = paragraphSegment(read, band, rects, results)) all.append(*segment);
            }
            continue;
        }

        readBandStacked(
            read, band, crop, localChanges, dark, knownWidestPx, tuning, cancelled, t0, b == 0,
            [&](const QList<Segment>& segments, bool early) {
                all.append(segments);
                if (!early || segments.isEmpty() || !partial || cancelled()) return false;
                partial(segments);
                return true;
            },
            widestFound);
    }

    QList<QRectF> frames;
    QStringList texts;
    for (const Segment& segment : std::as_const(all)) {
        frames.append(segment.frame);
        texts.append(segment.text);
    }
    QList<Segment> ordered;
    ordered.reserve(all.size());
    for (const int k : ReadingText::readingOrder(frames, texts))
        ordered.append(std::move(all[k]));
    return {ordered, widestFound ? std::optional<double>(*widestFound / scale) : std::nullopt};
}

} // namespace ReadingOCR
