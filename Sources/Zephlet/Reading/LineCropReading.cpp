/*
 * Reads one line of an image by cutting a crop around it, preparing the crop and handing it to the
 * recognition engine. The observations that come back are renormalised to the unpadded crop,
 * filtered to the line's rows, ordered from left to right and joined, with a masked copy of the
 * text built in parallel. A full-width reading may then call itself once with tight options and
 * take over that result, and finally looks for a lost full stop in the pixels. The record returned
 * beside the text is filled along the way, so an early exit hands back what was known by then.
 */
#include "Zephlet/Reading/LineCropReading.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <numeric>

#include "Foundation/Geometry.h"
#include "Platform/Platform.h"
#include "Zephlet/Reading/ImagePreparation.h"
#include "Zephlet/Reading/InkMeasures.h"
#include "Zephlet/Reading/JunkJudgement.h"
#include "Zephlet/Reading/PasteTokens.h"
#include "Zephlet/Reading/ReadingText.h"
#include "Zephlet/Reading/TextRepair.h"
#include "Zephlet/Text/Text.h"

namespace ReadingOCR {

namespace {

// One observation of the crop while it is being read.
struct Seen {
    QString text;
    // Normalised to the crop without padding and scaling, origin bottom left.
    QRectF box;
    // Whether the box's middle lies on the line's rows; only such observations can enter the text.
    bool inBand = false;
    PasteScan scan;
};

// Where the crop stands and how it was drawn.
struct CropFrame {
    QRectF crop;    // source pixels, origin top left, whole pixels
    double top = 0; // the line's top edge, source pixels
    double lineH = 0;
    QRectF lineRect;   // source pixels
    double padded = 0; // width of the crop with its padding, before scaling
    double margin = 0; // padding on each side
    double recognisedHeight = 0;
};

// The paste scan of an in-band observation: each token's box asked of the
// candidate and carried back through the padding into source pixels.
PasteScan scanTokens(const Platform::RecognizedText& candidate, const CropFrame& frame, const QSizeF& imageSize) {
    const QString& text = candidate.text;
    const QList<Text::Range> tokens = ReadingText::pasteTokenRanges(text);
    // Without tokens the text serves as its own mask, so later joins can use the masks throughout.
    if (tokens.isEmpty()) return {text, {}, 0};
    PasteScan scan;
    scan.masked = ReadingText::maskPasteTokens(text);
    const double CH = frame.crop.height();
    for (const Text::Range& token : tokens) {
        const auto box = candidate.boundingBox(token.location, token.length);
        if (!box) {
            // The token is already masked in the text, so a missing block has to be counted or it
            // would go unnoticed.
            ++scan.unusable;
            continue;
        }
        // The padding widens the crop only sideways, so x is scaled by the padded width and loses
        // the margin, while y needs just the crop's height. In the bottom-up box, bottom() is the
        // upper edge.
        const QRectF source(frame.padded * box->left() + frame.crop.left() - frame.margin,
                            (1 - box->bottom()) * CH + frame.crop.top(), frame.padded * box->width(),
                            box->height() * CH);
        const QString piece = Text::substring(text, token);
        const auto block = pasteBlockRect(source, frame.lineRect, imageSize, int(Text::characterCount(piece)));
        if (!block) {
            ++scan.unusable;
            continue;
        }
        scan.blocks.append({*block, piece});
    }
    return scan;
}

// Whether two observations stand on one row close enough to be one line:
// they share half the lower one's height and the gap between them is at
// most two of the taller one's heights (recognised pixels).
bool chained(const QRectF& k, const QRectF& d, double pixelHeight, double pixelWidth) {
    const double hk = k.height() * pixelHeight;
    const double hd = d.height() * pixelHeight;
    if (!(hk > 0) || !(hd > 0)) return false;
    // With heights of 20 and 30 pixels, the boxes must share at least 10 rows and stand at most 60
    // columns apart. Boxes that overlap sideways have a negative gap and pass.
    const double overlap = (std::min(k.bottom(), d.bottom()) - std::max(k.top(), d.top())) * pixelHeight;
    if (overlap < 0.5 * std::min(hk, hd)) return false;
    const double gap = (std::max(k.left(), d.left()) - std::min(k.right(), d.right())) * pixelWidth;
    return gap <= 2 * std::max(hk, hd);
}

} // namespace

// Not full width, which is what ends the recursion: a tight reading returns before it could start
// another. The tail gets more room than the start; at a line height of 20 that is 240 pixels
// against 60.
CropReadingOptions tightOptions(bool stretch) { return {false, 3.0, 12.0, true, stretch}; }

std::pair<QString, CropRaw> recognizeCropDetailed(const QImage& image, const QRectF& line, double factor,
                                                  const CropReadingOptions& options) {
    return recognizeCropDetailed(image, line, factor, options, Platform::textRecognition());
}

std::pair<QString, CropRaw> recognizeCropDetailed(const QImage& image, const QRectF& line, double factor,
                                                  const CropReadingOptions& options,
                                                  Platform::TextRecognitionEngine& engine) {
    const double W = image.width();
    const double H = image.height();
    const double lineH = line.height() * H;
    // In the bottom-up box, bottom() is the top edge.
    const double top = (1 - line.bottom()) * H;
    const double vPad = std::max(0.35 * lineH, 3.0);

    double x = 0;
    double width = W;
    if (!options.fullWidth) {
        const double left = std::max(options.sidePadLines * lineH, 4.0);
        // Without a tail padding of its own, the right side uses the same padding as the left.
        const double right = std::max(options.tailPadLines.value_or(options.sidePadLines) * lineH, 4.0);
        x = line.left() * W - left;
        width = line.width() * W + left + right;
    }

    CropRaw raw;
    raw.factor = factor;
    raw.imageWidth = W;
    const auto clipped = Geometry::intersection(QRectF(x, top - vPad, width, lineH + 2 * vPad), QRectF(0, 0, W, H));
    if (clipped) raw.crop = Geometry::integral(*clipped);
    // Checked against the image before copying, because QImage::copy fills whatever lies outside
    // instead of failing.
    const QRect region = raw.crop.toRect();
    if (!clipped || raw.crop.width() < 1 || raw.crop.height() < 1 || !QRect(0, 0, int(W), int(H)).contains(region))
        return {QString(), raw};
    QImage cut = image.copy(region);
    if (cut.isNull()) return {QString(), raw};

    CropFrame frame;
    frame.crop = raw.crop;
    frame.top = top;
    frame.lineH = lineH;
    frame.lineRect = QRectF(line.left() * W, top, line.width() * W, lineH);
    const double CW = raw.crop.width();
    const double CH = raw.crop.height();

    // Has to come before padding and scaling: the rectangle passed is the line in coordinates of
    // the bare crop, and the padding then takes its colour from the stretched edge.
    if (options.stretch)
        cut = grayStretched(
            cut, QRectF(line.left() * W - raw.crop.left(), top - raw.crop.top(), line.width() * W, lineH), 1, 99, 24);
    frame.padded = CW;
    if (options.fullWidth) {
        const int margin = std::max(int(Geometry::rounded(2 * lineH)), 8);
        if (auto padded = paddedWithEdgeColor(cut, margin)) {
            // Taken from the real widths, not from the request, so the way back stays exact. If
            // padding fails, the margin stays 0 and `padded` stays the crop's width.
            frame.margin = (padded->width() - cut.width()) / 2.0;
            frame.padded = padded->width();
            cut = *padded;
        }
    }
    if (factor != 1) {
        // A small factor could round a side to 0, hence the floor of one pixel.
        const int w = std::max(int(Geometry::rounded(factor * cut.width())), 1);
        const int h = std::max(int(Geometry::rounded(factor * cut.height())), 1);
        cut = cut.convertToFormat(QImage::Format_RGBA8888_Premultiplied)
                  .scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        if (cut.isNull()) return {QString(), raw};
    }
    frame.recognisedHeight = cut.height();
    // The width leaves out the padding, because the boxes are renormalised to the bare crop below.
    raw.size = QSizeF(factor * CW, cut.height());

    Platform::RecognitionRequest request;
    request.languageCorrection = true;
    request.maxCandidates = 1;
    // A failed request still hands on what it found.
    const Platform::RecognitionResult result = engine.recognize(cut, request);

    const double lineTop = 1 - (top - raw.crop.top()) / CH;
    const double lineBottom = 1 - (top + lineH - raw.crop.top()) / CH;
    const QSizeF imageSize(W, H);
    QList<Seen> seen;
    for (const Platform::TextObservation& o : result.observations) {
        if (o.candidates.isEmpty()) continue;
        Seen s;
        s.text = o.candidates.first().text;
        s.box = o.box;
        // Undoes the padding. With a crop of 300 and margins of 40, the padded width is 380, so a
        // left edge of 0.2 becomes (76 - 40) / 300 = 0.12. Boxes inside the margin fall outside 0
        // to 1.
        if (frame.margin > 0)
            s.box = QRectF((o.box.left() * frame.padded - frame.margin) / CW, o.box.y(),
                           o.box.width() * frame.padded / CW, o.box.height());
        const double middle = s.box.center().y();
        // Judged by the middle with 5 % of the crop's height as tolerance, so that tall or
        // slightly shifted boxes still count.
        s.inBand = middle >= lineBottom - 0.05 && middle <= lineTop + 0.05;
        s.scan = s.inBand ? scanTokens(o.candidates.first(), frame, imageSize) : PasteScan{s.text, {}, 0};
        seen.append(s);
    }

    QList<QRectF> boxes;
    QList<int> inBand;
    for (int k = 0; k < seen.size(); ++k) {
        boxes.append(seen[k].box);
        if (seen[k].inBand) inBand.append(k);
    }
    const double pixelWidth = factor * CW;
    const double pixelHeight = frame.recognisedHeight;

    QList<int> kept;
    if (!options.fullWidth) {
        kept = options.smartJoin ? ReadingText::dropContained(boxes, inBand) : inBand;
    } else {
        // What overlaps the line's own columns, then whatever stands on its
        // row close to what was taken: another column or a time stamp far
        // to the side stays out.
        QList<bool> member(seen.size(), false);
        // Crop and image coordinates can be compared directly here because a full-width crop spans
        // all the image's columns.
        for (const int k : inBand)
            member[k] = boxes[k].right() > line.left() && boxes[k].left() < line.right();
        // Repeats until a round adds nothing, since a box may be close only to one that was just
        // added: the line reaches A, A reaches B, B reaches C. Each further round needs a new
        // member, so the loop ends.
        for (bool grew = true; grew;) {
            grew = false;
            for (const int k : inBand) {
                if (member[k]) continue;
                if (std::any_of(inBand.begin(), inBand.end(), [&](int d) {
                        return member[d] && chained(boxes[k], boxes[d], pixelHeight, pixelWidth);
                    })) {
                    member[k] = true;
                    grew = true;
                }
            }
        }
        QList<int> chainedSet;
        for (const int k : inBand)
            if (member[k]) chainedSet.append(k);
        kept = ReadingText::dropContained(boxes, chainedSet);
        // Sorted before the texts are collected, so that the symbol filter sees them in reading
        // order.
        std::stable_sort(kept.begin(), kept.end(), [&](int a, int b) { return boxes[a].left() < boxes[b].left(); });
        QStringList texts;
        QList<QRectF> keptBoxes;
        for (const int k : kept) {
            texts.append(seen[k].text);
            keptBoxes.append(boxes[k]);
        }
        QList<int> survivors;
        // The filter returns positions in `kept`, which are translated back to indices into
        // `seen`.
        for (const int s : ReadingText::dropIsolatedSymbols(texts, keptBoxes, pixelWidth, pixelHeight, 0.5))
            survivors.append(kept[s]);
        kept = survivors;
    }
    // The tight path has not been sorted yet, and the joins below rely on the order.
    std::stable_sort(kept.begin(), kept.end(), [&](int a, int b) { return boxes[a].left() < boxes[b].left(); });

    // Rejected observations are recorded too, each with its two flags.
    for (int k = 0; k < seen.size(); ++k)
        raw.segments.append({seen[k].text, seen[k].box, seen[k].inBand, kept.contains(k)});

    QStringList texts;
    QStringList masks;
    QList<QRectF> keptBoxes;
    QList<QRectF> extents;
    PastePass paste;
    for (const int k : kept) {
        texts.append(seen[k].text);
        // Kept in step with `texts` and joined by the same rules, so that the masked text matches
        // the plain one.
        masks.append(seen[k].scan.masked);
        keptBoxes.append(boxes[k]);
        paste.blocks.append(seen[k].scan.blocks);
        paste.unusable += seen[k].scan.unusable;
        // Columns come from the observation, rows from the line itself, so uneven box heights do
        // not change the extent's height.
        extents.append(QRectF(raw.crop.left() + boxes[k].left() * CW, top, boxes[k].width() * CW, lineH));
    }
    const auto joined = [&](const QStringList& pieces) {
        if (options.fullWidth)
            return ReadingText::joinSegmentTexts(
                ReadingText::droppingGhostI(pieces, keptBoxes, pixelWidth, 2 * factor));
        return options.smartJoin ? ReadingText::joinSegmentTexts(pieces) : pieces.join(QLatin1Char(' '));
    };
    QString text = ReadingText::stripLeadingJunk(joined(texts));
    paste.masked = ReadingText::stripLeadingJunk(joined(masks));
    paste.extent = ReadingText::unionRect(extents);
    raw.paste = paste;

    // Tight readings end here, so the second reading and the full stop search run once, in the
    // outer call.
    if (!options.fullWidth) return {text, raw};

    // The kept span read again tightly: a full-width crop often stops where
    // padding and neighbours confuse the recogniser.
    if (!kept.isEmpty()) {
        // The span can serve as a line box of the image because the crop is full width; the rows
        // are still those of the original line.
        const QRectF span = *ReadingText::unionRect(keptBoxes);
        const auto [tightText, tight] =
            recognizeCropDetailed(image, QRectF(span.left(), line.top(), span.width(), line.height()), factor,
                                  tightOptions(options.stretch), engine);
        raw.tightText = tightText;
        if (ReadingText::extendsTail(text, tightText)) {
            text = tightText;
            raw.tightUsed = true;
            // The tight reading brings its own masks and blocks, which belong to its text, but the
            // extent has to cover what either reading saw.
            QList<QRectF> both;
            if (raw.paste.extent) both.append(*raw.paste.extent);
            if (tight.paste.extent) both.append(*tight.paste.extent);
            raw.paste = tight.paste;
            raw.paste.extent = ReadingText::unionRect(both);
        }
    } else if (inBand.isEmpty()) {
        // Nothing at all on the line's rows: its own box, tightly.
        const auto [tightText, tight] =
            recognizeCropDetailed(image, line, factor, tightOptions(options.stretch), engine);
        // Recorded even when it is empty or not used; `tightUsed` tells whether it became the
        // text. When the rows held observations but none was kept, no tight reading is made.
        raw.tightText = tightText;
        if (!tightText.isEmpty()) {
            text = tightText;
            raw.tightUsed = true;
            raw.paste = tight.paste;
        }
    }

    // A full stop the recogniser dropped: a small blob low on the line,
    // right of the text.
    if (raw.paste.extent && ReadingText::mightMissTerminalPeriod(text)) {
        if (const auto blob = ReadingLayout::lastInk(image, frame.lineRect, raw.paste.extent->right())) {
            // At a line height of 20, the blob may be at most 4.6 pixels wide and high, with its
            // centre 13.6 to 22 below the line's top. A 3 by 3 dot centred at 16.5 passes, a dash
            // at mid-height does not.
            const double limit = 1 + 0.18 * lineH;
            if (blob->width <= limit && blob->height <= limit && blob->center >= 0.68 * lineH &&
                blob->center <= 1.1 * lineH) {
                text += QLatin1Char('.');
                // Added to both texts, or the masked one would no longer match the plain one.
                raw.paste.masked += QLatin1Char('.');
                raw.periodRestored = true;
            }
        }
    }
    return {text, raw};
}

} // namespace ReadingOCR
