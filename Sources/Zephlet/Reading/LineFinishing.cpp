#include "Zephlet/Reading/LineFinishing.h"

#include <QRegularExpression>

#include <algorithm>

#include "Zephlet/Reading/InkMeasures.h"
#include "Zephlet/Reading/JunkJudgement.h"
#include "Zephlet/Reading/PasteTokens.h"
#include "Zephlet/Reading/ReadingSwitches.h"
#include "Zephlet/Reading/ReadingText.h"
#include "Zephlet/Reading/ReadingVote.h"
#include "Zephlet/Reading/TextRepair.h"
#include "Zephlet/Text/CharacterClass.h"
#include "Zephlet/Text/Text.h"

namespace ReadingOCR {

namespace {

// Blanks after an inverted question or exclamation mark.
const QRegularExpression& blanksAfterInverted() {
    static const QRegularExpression re(QStringLiteral("(?<=[¿¡])[ \\t]+"));
    return re;
}

// An "'ll" or "'ve" standing alone: the "I" before it was lost.
const QRegularExpression& lostCapitalI() {
    static const QRegularExpression re(QStringLiteral("(?<=^|\\s)(['’])(ll|ve)(?![\\p{L}\\p{N}'’])"));
    return re;
}

// The repairs every finished line text goes through, in order; the masked
// text takes the same road so both stay aligned.
QString repaired(const QStringList& texts, const QList<QRectF>& boxes, double imageWidth, double factor) {
    const QStringList cleaned = ReadingText::droppingGhostI(texts, boxes, imageWidth, 2 * factor);
    QString text = ReadingText::stripLeadingJunk(ReadingText::joinSegmentTexts(cleaned));
    text.replace(blanksAfterInverted(), QString());
    text = ReadingText::pairedQuotes(text);
    text.replace(lostCapitalI(), QStringLiteral("I\\1\\2"));
    return text;
}

QString compactKey(const QString& text) {
    QString key = ReadingText::voteKey(text);
    key.removeIf([](QChar c) { return c.isSpace(); });
    return key;
}

bool holdsHanOrHangul(const QString& text) {
    const QStringList characters = Text::characters(text);
    return std::any_of(characters.begin(), characters.end(), [](const QString& c) { return hanOrHangul(c); });
}

// A number or a negation turns the meaning; the whole-page reading is not
// trusted with either.
bool holdsNumberOrNegation(const QString& text) {
    if (Text::holdsNumber(text)) return true;
    const QStringList characters = Text::characters(text);
    return std::any_of(characters.begin(), characters.end(),
                       [](const QString& c) { return negations().contains(c); });
}

} // namespace

LinePass finishLine(const LineCrop& crop, const QList<StackedText>& found, const QImage& image) {
    const double W = crop.rect.width();
    const double H = crop.rect.height();
    const double M = crop.margin;
    const double F = crop.factor;
    const double fullWidth = W + 2 * M;
    const double cropHeightPx = crop.image.height();
    if (W <= 0 || H <= 0 || found.isEmpty()) return {};
    const double widthPx = W * F;

    // Boxes re-normalised to the cut without its margins; y stays
    // normalised to the crop's height, origin bottom left.
    QList<QRectF> boxes;
    boxes.reserve(found.size());
    for (const StackedText& o : found)
        boxes.append(QRectF((o.box.x() * fullWidth - M) / W, o.box.y(), o.box.width() * fullWidth / W,
                            o.box.height()));

    // The observations whose middle lies in the line's rows.
    const double lo = 1.0 - (crop.lineRect.bottom() - crop.rect.top()) / H - 0.05;
    const double hi = 1.0 - (crop.lineRect.top() - crop.rect.top()) / H + 0.05;
    QList<int> band;
    for (int k = 0; k < boxes.size(); ++k) {
        const double middle = boxes[k].center().y();
        if (middle >= lo && middle <= hi) band.append(k);
    }

    // Those that touch the line, then those standing close beside them.
    const double xlo = (crop.lineRect.left() - crop.rect.left()) / W;
    const double xhi = (crop.lineRect.right() - crop.rect.left()) / W;
    QList<bool> member(boxes.size(), false);
    for (const int k : band)
        member[k] = boxes[k].right() > xlo && boxes[k].left() < xhi;
    const auto near = [&](int a, int b) {
        const double ha = boxes[a].height() * cropHeightPx;
        const double hb = boxes[b].height() * cropHeightPx;
        if (ha <= 0 || hb <= 0) return false;
        const double overlap =
            (std::min(boxes[a].bottom(), boxes[b].bottom()) - std::max(boxes[a].top(), boxes[b].top())) *
            cropHeightPx;
        if (overlap < 0.5 * std::min(ha, hb)) return false;
        const double gap =
            (std::max(boxes[a].left(), boxes[b].left()) - std::min(boxes[a].right(), boxes[b].right())) * widthPx;
        return gap <= 2 * std::max(ha, hb);
    };
    for (bool grew = true; grew;) {
        grew = false;
        for (const int k : band) {
            if (member[k]) continue;
            if (std::any_of(band.begin(), band.end(), [&](int m) { return member[m] && near(k, m); })) {
                member[k] = true;
                grew = true;
            }
        }
    }
    QList<int> members;
    for (const int k : band)
        if (member[k]) members.append(k);

    // Pieces under wider ones go; the rest left to right.
    QList<int> kept = ReadingText::dropContained(boxes, members);
    std::stable_sort(kept.begin(), kept.end(), [&](int a, int b) { return boxes[a].left() < boxes[b].left(); });
    {
        QStringList texts;
        QList<QRectF> keptBoxes;
        for (const int k : kept) {
            texts.append(found[k].text);
            keptBoxes.append(boxes[k]);
        }
        const QList<int> survivors =
            ReadingText::dropIsolatedSymbols(texts, keptBoxes, widthPx, cropHeightPx, 0.5);
        QList<int> next;
        for (const int s : survivors)
            next.append(kept[s]);
        kept = next;
    }
    if (kept.isEmpty()) return {};

    const CropGeometry geometry{crop.rect.left(), crop.rect.top(), M, fullWidth, H};
    const QSizeF imageSize(image.width(), image.height());
    QStringList texts;
    QStringList masks;
    QList<QRectF> keptBoxes;
    PastePass paste;
    QList<QRectF> extents;
    for (const int k : kept) {
        const StackedText& o = found[k];
        const ReadingGlyphs::Fixed fixed =
            ReadingGlyphs::fixed(o.candidate, geometry, crop.rect, crop.lineRect.height(), image, o.toSlot);
        const PasteScan scan = pasteScan(o, fixed, geometry, crop.lineRect, imageSize);
        texts.append(fixed.text);
        masks.append(scan.masked);
        keptBoxes.append(boxes[k]);
        paste.blocks.append(scan.blocks);
        paste.unusable += scan.unusable;
        extents.append(QRectF(crop.rect.left() + boxes[k].left() * W, crop.lineRect.top(), boxes[k].width() * W,
                              crop.lineRect.height()));
    }
    QString text = repaired(texts, keptBoxes, widthPx, F);
    paste.masked = repaired(masks, keptBoxes, widthPx, F);
    paste.extent = ReadingText::unionRect(extents);

    // A full stop the recogniser dropped: a small blob low on the line,
    // right of the text.
    if (paste.extent && ReadingText::mightMissTerminalPeriod(text)) {
        if (const auto blob = ReadingLayout::lastInk(image, crop.lineRect, paste.extent->right())) {
            const double h = crop.lineRect.height();
            const double limit = 0.18 * h + 1;
            if (blob->width <= limit && blob->height <= limit && blob->center >= 0.68 * h &&
                blob->center <= 1.1 * h) {
                text += QLatin1Char('.');
                paste.masked += QLatin1Char('.');
            }
        }
    }
    return {text, paste};
}

std::optional<LinePass> wholeBreaksTie(const QList<LinePass>& passes, const QString& whole) {
    const QString key = ReadingText::voteKey(whole);
    QString compact = key;
    compact.removeIf([](QChar c) { return c.isSpace(); });
    if (compact.isEmpty() || Text::characterCount(compact) > 4) return std::nullopt;
    if (!holdsHanOrHangul(compact)) return std::nullopt;
    QStringList texts;
    for (const LinePass& p : passes)
        texts.append(p.first);
    const ReadingText::Vote vote = ReadingText::vote(texts, true);
    if (vote.kind != ReadingText::VoteKind::split && !ReadingText::meaning(vote.text).isEmpty()) return std::nullopt;
    if (holdsNumberOrNegation(compact)) return std::nullopt;
    for (const LinePass& p : passes)
        if (ReadingText::voteKey(p.first) == key) return p;
    return std::nullopt;
}

std::optional<LinePass> wholeFillsBlank(const QList<LinePass>& passes, const QString& whole, float confidence) {
    const QString compact = compactKey(whole);
    const QStringList characters = Text::characters(compact);
    const bool latin = [&] {
        if (characters.size() < 2) return false;
        if (!std::all_of(characters.begin(), characters.end(), [](const QString& c) { return Text::isAsciiLetter(c); }))
            return false;
        if (std::all_of(characters.begin(), characters.end(),
                        [](const QString& c) { return barOrRingLetters().contains(c); }))
            return false;
        const QString lower = compact.toLower();
        return std::any_of(lower.begin(), lower.end(), [&](QChar c) { return c != lower.front(); });
    }();
    if (confidence < 0.45f || compact.isEmpty()) return std::nullopt;
    if (characters.size() > 4) return std::nullopt;
    if (!holdsHanOrHangul(compact) && !latin) return std::nullopt;
    if (holdsNumberOrNegation(compact)) return std::nullopt;
    if (std::all_of(characters.begin(), characters.end(), [](const QString& c) { return iconLike().contains(c); }))
        return std::nullopt;
    for (const LinePass& p : passes)
        if (!ReadingText::meaning(p.first).isEmpty()) return std::nullopt;
    PastePass paste;
    paste.masked = ReadingText::maskPasteTokens(whole);
    return LinePass{whole, paste};
}

} // namespace ReadingOCR
