/*
 * Reads chosen lines of an image again from cut-outs at several scales and gathers the readings of
 * each for a vote. recognizeLines first sets aside the lines whose whole-page text can stand, then
 * works out how far each other crop may reach (sideLimits, rowLimits, inkLeftEdge), cuts it with
 * cutCrop and has the crops recognised in stacked calls. Readings that differ just by junk are
 * merged by settled. Each reading carries a plain and a masked text, which go through the same
 * clean-up. A stacked call that gives nothing ends the whole reading without a result.
 */
#include "Zephlet/Reading/StackedLines.h"

#include <QSet>

#include <algorithm>
#include <cmath>

#include "Foundation/Geometry.h"
#include "Platform/Platform.h"
#include "Zephlet/Reading/ImagePreparation.h"
#include "Zephlet/Reading/InkMeasures.h"
#include "Zephlet/Reading/JunkJudgement.h"
#include "Zephlet/Reading/PasteTokens.h"
#include "Zephlet/Reading/ReadingSwitches.h"
#include "Zephlet/Reading/ReadingText.h"
#include "Zephlet/Reading/ReadingVote.h"
#include "Zephlet/Reading/TextRepair.h"

namespace ReadingOCR {

namespace {

using ReadingText::WholeLine;
using Passes = QHash<int, QList<LinePass>>;

// The rows a line's crop takes above and below the line, in line heights.
constexpr double kCropRowPadding = 0.35;

// A crop of one line at one scale; nothing when it cannot be cut or drawn.
std::optional<LineCrop> cutCrop(const QImage& image, const WholeLine& line, double factor, const Limits& side,
                                const Limits& rows, double inkLeft, bool stretch) {
    const double W = image.width();
    const QRectF lineRect = linePixels(line.box, image.size());
    const double lh = lineRect.height();
    const double vpad = std::max(kCropRowPadding * lh, 3.0);
    const double hpad = std::max(12 * lh, 4.0);
    // The rightmost of three bounds wins: the padding, the neighbour's limit, and 0.4 line heights
    // before the ink, which spares a long empty stretch.
    const double x = std::max({line.box.left() * W - hpad, side.lower * W, inkLeft - 0.4 * lh});
    const double y = std::max(lineRect.top() - vpad, rows.lower);
    const double right = std::min(side.upper * W, line.box.right() * W + hpad);
    const double bottom = std::min(rows.upper, lineRect.top() + lh + vpad);
    const auto region =
        Geometry::pixelRegion(QRectF(x, y, std::max(right - x, 1.0), std::max(bottom - y, 1.0)), image.size());
    if (!region || region->width() < 1 || region->height() < 1) return std::nullopt;
    QImage cut = image.copy(*region);
    if (cut.isNull()) return std::nullopt;
    // Goes before padding and scaling, because the line rectangle passed here is relative to the
    // bare cut.
    if (stretch) cut = grayStretched(cut, lineRect.translated(-region->x(), -region->y()), 1, 99, 24);

    LineCrop crop;
    crop.rect = QRectF(*region);
    crop.factor = factor;
    crop.lineRect = lineRect;
    const int m = std::max(int(Geometry::rounded(2 * lh)), 8);
    if (auto padded = paddedWithEdgeColor(cut, m)) {
        // Half of the width really added, in pixels before scaling. rect and lineRect are unscaled
        // too, so a position in the final image is divided by factor before margin is taken off.
        crop.margin = (padded->width() - cut.width()) / 2;
        cut = *padded;
    }
    if (factor != 1) {
        const int w = std::max(int(Geometry::rounded(cut.width() * factor)), 1);
        const int h = std::max(int(Geometry::rounded(cut.height() * factor)), 1);
        cut = cut.convertToFormat(QImage::Format_RGBA8888_Premultiplied)
                  .scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        if (cut.isNull()) return std::nullopt;
    }
    crop.image = cut;
    return crop;
}

// The two readings settled into one text and one masked text, when they
// agree or differ only by junk.
std::optional<LinePass> settled(const LinePass& a, const LinePass& b, bool allowWeak) {
    // Junk consensus is tried before the vote keys, so a merged text wins over the first reading's
    // own. The plain and the masked texts must both settle; one alone gives nothing.
    const auto settle = [&](const QString& x, const QString& y) -> std::optional<QString> {
        if (auto consensus = ReadingText::junkConsensus(x, y, allowWeak)) return consensus;
        if (ReadingText::voteKey(x) == ReadingText::voteKey(y)) return x;
        return std::nullopt;
    };
    const auto text = settle(a.first, b.first);
    if (!text) return std::nullopt;
    const auto masked = settle(a.second.masked, b.second.masked);
    if (!masked) return std::nullopt;
    // The blocks of a reading whose tokens all have pixels.
    const auto consistent = [](const PastePass& p) {
        return p.unusable == 0 && p.blocks.size() == ReadingText::placeholderCount(p.masked);
    };
    // a is taken unless b alone has a block for each placeholder. The settled masked text then
    // replaces the chosen one's, while its blocks stay.
    const PastePass& chosen = consistent(a.second) || !consistent(b.second) ? a.second : b.second;
    PastePass paste = chosen;
    paste.masked = *masked;
    return LinePass{*text, paste};
}

} // namespace

bool settledAsRead(const WholeLine& line, std::optional<float> settledAt) {
    return settledAt && line.confidence >= *settledAt &&
           ReadingText::placeholderCount(ReadingText::maskPasteTokens(line.first)) == 0;
}

// With a settled confidence of 0.80, a line at 0.83 is unsure and one at 0.90 is not, unless its
// words run together.
bool unsureAsRead(const WholeLine& line, std::optional<float> settledAt) {
    // A settled line has no second reading to agree with: its confidence
    // is the engine's. Measured with Tesseract on the benchmark's windows,
    // pages and screens: of the lines settled by less than this margin one
    // in six was misread (words run together, a stray character), of
    // those above it one in thirty. A line not sure is not translated, so
    // the mark is kept for the weakest.
    constexpr float kSureMargin = 0.05f;
    return settledAt && (line.confidence < *settledAt + kSureMargin || line.wordsRunTogether) &&
           !ReadingText::notWorthTranslating(line.first);
}

// The box counts y upwards, so its bottom() is the line's upper edge in the image. In an image
// 1000 high, a box from 0.90 to 0.95 starts at row 50 and is 50 rows high.
QRectF linePixels(const QRectF& box, const QSize& imageSize) {
    const double W = imageSize.width();
    const double H = imageSize.height();
    return QRectF(box.left() * W, (1.0 - box.bottom()) * H, box.width() * W, box.height() * H);
}

QList<Limits> sideLimits(const QList<WholeLine>& lines, const QSize& imageSize, double sideGapLines) {
    const double a = double(imageSize.height()) / std::max(imageSize.width(), 1);
    QList<Limits> out;
    out.reserve(lines.size());
    for (const WholeLine& L : lines) {
        // Box heights are shares of the image height, x positions shares of its width; a converts
        // between them. In a 2000 by 1000 image, a height of 0.02 is 20 pixels, so u is 0.01.
        const double u = L.box.height() * a;
        const double gap = sideGapLines * u;
        const double pad = 0.4 * u;
        double left = 0;
        double right = 1;
        // The rows the line's crop takes (cutCrop's padding above and
        // below): a line beside it that reaches into them at all, even one
        // on the row above or below, would be read in part with it, such
        // as a page's line half inside a menu's shortcut.
        const double reach = kCropRowPadding * L.box.height();
        for (const WholeLine& O : lines) {
            if (O.box == L.box) continue;
            const double overlap =
                std::min(L.box.bottom() + reach, O.box.bottom()) - std::max(L.box.top() - reach, O.box.top());
            if (overlap <= 0) continue;
            if (!ReadingText::holdsLetterOrNumber(O.first)) continue;
            // A neighbour nearer than gap sets no limit, as it may belong to the same line. With u
            // 0.01 and a gap of 2 lines, a line ending at 0.50 beside one starting at 0.60 gets
            // 0.596 as its right limit.
            if (O.box.left() - L.box.right() >= gap) right = std::min(right, O.box.left() - pad);
            if (L.box.left() - O.box.right() >= gap) left = std::max(left, O.box.right() + pad);
        }
        out.append({left, std::max(left, right)});
    }
    return out;
}

QList<Limits> rowLimits(const QList<WholeLine>& lines, int imageHeight) {
    const double H = imageHeight;
    QList<Limits> out;
    out.reserve(lines.size());
    for (const WholeLine& L : lines) {
        const double g = (1 - L.box.bottom()) * H;
        const double b = (1 - L.box.top()) * H;
        double up = 0;
        double down = H;
        for (const WholeLine& O : lines) {
            if (O.box == L.box) continue;
            const double overlap = std::min(L.box.right(), O.box.right()) - std::max(L.box.left(), O.box.left());
            if (!(overlap > 0.2 * std::min(L.box.width(), O.box.width()))) continue;
            const double og = (1 - O.box.bottom()) * H;
            const double ob = (1 - O.box.top()) * H;
            const double cO = (og + ob) / 2;
            const double cL = (g + b) / 2;
            // Centres this close mean that the two stand on one row, so neither bounds the other
            // from above or below; sideLimits handles such pairs.
            if (std::abs(cO - cL) < 0.5 * std::min(ob - og, b - g)) continue;
            // Where the lines overlap, the limit is the middle of the overlap: rows 100-120 below
            // a line on 80-104 give 102. Otherwise it is the neighbour's near edge.
            if (cL > cO)
                up = std::max(up, g < ob ? (g + ob) / 2 : ob);
            else
                down = std::min(down, og < b ? (b + og) / 2 : og);
        }
        // However close the neighbours, at most 15% is cut from either edge of the line itself:
        // for rows 100-120, the crop starts by 103 and ends no earlier than 117.
        const double m = 0.15 * (b - g);
        out.append({std::min(g + m, up), std::max(b - m, down)});
    }
    return out;
}

double inkLeftEdge(const QImage& image, const QRectF& box, const std::optional<Limits>& limits) {
    const double W = image.width();
    const QRectF line = linePixels(box, image.size());
    const double lh = line.height();
    // The same reach as hpad in cutCrop, so ink is not sought further left than a crop could
    // begin.
    double start = box.left() * W - std::max(12 * lh, 4.0);
    start = std::max(start, limits ? limits->lower * W : 0.0);
    const double end = std::max(start, box.right() * W);
    return ReadingLayout::inkExtent(image, line, {start, end}, 0.5 * lh).lower;
}

std::optional<StackedLines> recognizeLines(const QImage& image, const QList<WholeLine>& lines,
                                           const QList<int>& indices, double backingScale, bool stretch,
                                           bool trustStamps, double sideGapLines,
                                           const std::function<bool()>& cancelled, QList<double>& calls) {
    const QList<double> scales = voteScales(backingScale);

    QSet<int> trusted;
    QList<int> toRead;
    QSet<int> kana;
    const std::optional<float> settledAt = Platform::textRecognition().settledConfidence();
    for (const int i : indices) {
        // Time stamps, and lines the engine read as well as it would alone.
        if (trustStamps && (ReadingText::notWorthTranslating(lines[i].first) ||
                            settledAsRead(lines[i], settledAt))) {
            trusted.insert(i);
            continue;
        }
        toRead.append(i);
        if (hasKana(lines[i].first)) kana.insert(i);
    }

    // Indexed like lines, not like toRead, and worked out from every line, since one that is not
    // read again still bounds its neighbours.
    QList<Limits> sides;
    QList<Limits> rows;
    QHash<int, double> inkLeft;
    if (!toRead.isEmpty()) {
        sides = sideLimits(lines, image.size(), sideGapLines);
        rows = rowLimits(lines, image.height());
    }

    // One pass: every line at every factor, its crops neighbours in slot
    // order; kana lines in a Japanese group of their own.
    const auto pass = [&](const QList<int>& which, const QList<double>& factors) -> std::optional<Passes> {
        // A slot stays even when its crop is missing or its reading is dropped as lost to symbols;
        // pair is then empty. That keeps one entry per factor, in order, which the fixed positions
        // [0] and [1] below rely on.
        struct Slot {
            int line;
            std::optional<LineCrop> crop;
            LinePass pair;
        };
        QList<Slot> slots;
        for (const int i : which) {
            if (!inkLeft.contains(i)) inkLeft.insert(i, inkLeftEdge(image, lines[i].box, sides[i]));
            for (const double f : factors)
                slots.append({i, cutCrop(image, lines[i], f, sides[i], rows[i], inkLeft[i], stretch), {}});
        }
        for (const bool kanaGroup : {false, true}) {
            QList<qsizetype> members;
            QList<QImage> images;
            for (qsizetype s = 0; s < slots.size(); ++s)
                if (slots[s].crop && kana.contains(slots[s].line) == kanaGroup) {
                    // Leads from an image's place in the call back to its slot, as slots without a
                    // crop or of the other group are passed over.
                    members.append(s);
                    images.append(slots[s].crop->image);
                }
            if (members.isEmpty()) continue;
            const QStringList languages =
                kanaGroup ? QStringList{QStringLiteral("ja"), QStringLiteral("en")} : QStringList{};
            const auto found = recognizeStacked(images, languages, cancelled, calls);
            if (!found) return std::nullopt;
            for (qsizetype k = 0; k < members.size(); ++k) {
                Slot& slot = slots[members[k]];
                const WholeLine& L = lines[slot.line];
                auto [text, paste] = finishLine(*slot.crop, (*found)[k], image);
                if (kanaGroup) {
                    text = ReadingText::withoutSpacesNextToCJK(text);
                    paste.masked = ReadingText::withoutSpacesNextToCJK(paste.masked);
                }
                const auto side = ReadingText::sideTime(slot.line, lines);
                const auto tidy = [&](const QString& t) {
                    return ReadingText::tidyAtSigns(
                        ReadingText::fixingOneAsI(ReadingText::strippingTrailingTime(t, L.first, side), L.first));
                };
                text = tidy(text);
                paste.masked = tidy(paste.masked);
                if (ReadingText::lostToSymbols(text, L.first)) continue;
                slot.pair = {text, paste};
            }
        }
        Passes out;
        for (const Slot& slot : slots)
            out[slot.line].append(slot.pair);
        return out;
    };

    Passes entries;
    if (!toRead.isEmpty()) {
        if (backingScale >= 2) {
            // Two readings are enough for a line they agree on, so just the disputed ones pay for
            // a third.
            const auto r1 = pass(toRead, {scales[0], scales[1]});
            if (!r1) return std::nullopt;
            QList<int> third;
            for (const int i : toRead) {
                const LinePass& p0 = (*r1)[i][0];
                const LinePass& p1 = (*r1)[i][1];
                if (ReadingText::voteKey(p0.first) == ReadingText::voteKey(p1.first) &&
                    ReadingText::voteKey(p0.second.masked) == ReadingText::voteKey(p1.second.masked)) {
                    // p0 also fills the place of the scale that was not read. Two empty readings
                    // agree as well and get no third pass.
                    entries[i] = {p0, p0, p1};
                } else if (const auto s = settled(p0, p1, false)) {
                    // Weak agreement is not accepted yet, because a third reading can still
                    // decide; once that is in, the later call allows it.
                    entries[i] = {*s, *s, *s};
                } else {
                    third.append(i);
                }
            }
            if (!third.isEmpty()) {
                const auto r3 = pass(third, {scales[2]});
                if (!r3) return std::nullopt;
                for (const int i : third) {
                    const QList<LinePass> readings{(*r1)[i][0], (*r1)[i][1], (*r3)[i][0]};
                    entries[i] = readings;
                    const QStringList texts{readings[0].first, readings[1].first, readings[2].first};
                    // Two texts with the same key already carry the vote, so the readings stay as
                    // they are. The masked texts take no part in this test.
                    if (ReadingText::vote(texts, false).kind != ReadingText::VoteKind::split) continue;
                    // The first pair that settles stands twice, the odd one as read.
                    for (const auto& [a, b, odd] : {std::tuple{0, 2, 1}, std::tuple{1, 2, 0}, std::tuple{0, 1, 2}}) {
                        // Pairs with the new reading go first; 0 and 1 have already failed the
                        // stricter test.
                        if (const auto s = settled(readings[a], readings[b], true)) {
                            entries[i] = {*s, *s, readings[odd]};
                            break;
                        }
                    }
                }
            }
        } else {
            const auto r = pass(toRead, scales);
            if (!r) return std::nullopt;
            entries = *r;
        }
    }

    StackedLines out;
    out.trusted = int(trusted.size());
    const double T = image.height();
    for (const int i : indices) {
        const WholeLine& L = lines[i];
        const QString whole = ReadingText::tidyAtSigns(L.first);
        QList<LinePass> lineEntries;
        if (trusted.contains(i)) {
            PastePass paste;
            paste.masked = ReadingText::maskPasteTokens(whole);
            // The whole-page text fills every pass, so a trusted line looks like one read alike at
            // each scale.
            lineEntries = QList<LinePass>(scales.size(), LinePass{whole, paste});
        } else {
            lineEntries = entries.value(i);
            // The whole-page text is weighed against the crops: first as a tie-breaker, and only
            // if that yields nothing as a filler. Either outcome replaces every entry, so the
            // passes are then unanimous.
            if (const auto tie = wholeBreaksTie(lineEntries, whole))
                lineEntries.fill(*tie);
            else if (const auto fill = wholeFillsBlank(lineEntries, whole, L.confidence))
                lineEntries.fill(*fill);
        }
        OCRLineResult result;
        for (const LinePass& e : lineEntries) {
            result.passes.append(e.first);
            result.paste.append(e.second);
        }
        result.first = whole;
        if (L.second) result.second = ReadingText::tidyAtSigns(*L.second);
        result.heightPx = L.box.height() * T;
        result.box = L.box;
        // A line read again has further readings to be judged by, so only trusted ones can carry
        // the mark; unsureAsRead itself rules out the time stamps among them.
        result.engineUnsure = trusted.contains(i) && unsureAsRead(L, settledAt);
        out.results.insert(i, result);
    }
    return out;
}

} // namespace ReadingOCR
