#include "Zephlet/Reading/LineResults.h"

#include <algorithm>
#include <cmath>

#include "Foundation/Geometry.h"
#include "Zephlet/Reading/ParagraphFold.h"
#include "Zephlet/Reading/PasteTokens.h"
#include "Zephlet/Reading/ReadingText.h"
#include "Zephlet/Reading/ReadingVote.h"
#include "Zephlet/Text/Text.h"

namespace ReadingOCR {

namespace {

// Whether the vote over the masked passes (near pick allowed) found
// agreement, and how.
ReadingText::Vote maskedVote(const QStringList& masked) { return ReadingText::vote(masked, true); }

} // namespace

QStringList OCRLineResult::maskedPasses() const {
    QStringList out;
    if (aligned()) {
        for (const PastePass& p : paste)
            out.append(p.masked);
        return out;
    }
    for (const QString& text : passes)
        out.append(ReadingText::maskPasteTokens(text));
    return out;
}

bool OCRLineResult::pasteUsable(qsizetype i) const {
    const QStringList masked = maskedPasses();
    if (i < 0 || i >= masked.size()) return false;
    const int placeholders = ReadingText::placeholderCount(masked[i]);
    if (placeholders == 0) return true;
    return aligned() && paste[i].unusable == 0 && paste[i].blocks.size() == placeholders;
}

qsizetype OCRLineResult::coverPass(bool twoOfThree) const {
    const QStringList masked = maskedPasses();
    if (masked.isEmpty()) return 0;
    QString target = ReadingText::voteKey(masked.first());
    if (twoOfThree) {
        const ReadingText::Vote v = maskedVote(masked);
        if (v.kind != ReadingText::VoteKind::split) target = ReadingText::voteKey(v.text);
    }
    QList<qsizetype> candidates;
    for (qsizetype i = 0; i < masked.size(); ++i)
        if (ReadingText::voteKey(masked[i]) == target) candidates.append(i);
    for (const qsizetype i : candidates)
        if (pasteUsable(i)) return i;
    return candidates.isEmpty() ? 0 : candidates.first();
}

LineCover OCRLineResult::cover(bool twoOfThree) const {
    if (!parts.empty()) {
        LineCover out;
        QStringList texts;
        bool confident = true;
        int nearPicks = 0;
        for (const OCRLineResult& part : parts) {
            const LineCover c = part.cover(twoOfThree);
            texts.append(c.text);
            out.blocks.append(c.blocks);
            confident = confident && c.confident;
            if (twoOfThree && maskedVote(part.maskedPasses()).kind == ReadingText::VoteKind::near) ++nearPicks;
        }
        out.text = ReadingLayout::joinLines(texts);
        // One near pick in a paragraph is tolerable; two are a guess.
        out.confident = confident && (!twoOfThree || nearPicks < 2);
        return out;
    }
    if (passes.isEmpty()) return {};
    const QStringList masked = maskedPasses();
    const qsizetype i = coverPass(twoOfThree);
    const bool agree = twoOfThree ? maskedVote(masked).kind != ReadingText::VoteKind::split
                                  : ReadingText::allConsistent(masked);
    LineCover out;
    // The raw text: the placeholder never reaches a segment's text.
    out.text = passes[i];
    if (aligned()) out.blocks = paste[i].blocks;
    out.confident = agree && !engineUnsure && !ReadingText::meaning(out.text).isEmpty() && pasteUsable(i);
    return out;
}

OCRLineResult OCRLineResult::combined(const QList<OCRLineResult>& results) {
    if (results.isEmpty()) return {};
    if (results.size() == 1) return results.first();
    OCRLineResult out;
    qsizetype passCount = results.first().passes.size();
    for (const OCRLineResult& r : results)
        passCount = std::min(passCount, r.passes.size());
    for (qsizetype k = 0; k < passCount; ++k) {
        QStringList texts;
        for (const OCRLineResult& r : results)
            texts.append(r.passes[k]);
        out.passes.append(ReadingLayout::joinLines(texts));
    }
    QStringList firsts, seconds;
    bool anySecond = false;
    bool allBoxes = true;
    QList<QRectF> boxes;
    bool allAligned = true;
    for (const OCRLineResult& r : results) {
        firsts.append(r.first);
        seconds.append(r.second.value_or(r.first));
        anySecond = anySecond || r.second.has_value();
        if (r.box) boxes.append(*r.box);
        else allBoxes = false;
        allAligned = allAligned && r.aligned();
        out.raw.append(r.raw);
        out.pasteFallback = out.pasteFallback || r.pasteFallback;
    }
    out.first = ReadingLayout::joinLines(firsts);
    if (anySecond) out.second = ReadingLayout::joinLines(seconds);
    out.heightPx = results.first().heightPx;
    if (allBoxes) out.box = ReadingText::unionRect(boxes);
    if (allAligned && passCount > 0) {
        for (qsizetype k = 0; k < passCount; ++k) {
            PastePass pass;
            QStringList masked;
            QList<QRectF> extents;
            for (const OCRLineResult& r : results) {
                const PastePass& p = r.paste[k];
                masked.append(p.masked);
                pass.blocks.append(p.blocks);
                pass.unusable += p.unusable;
                if (p.extent) extents.append(*p.extent);
            }
            pass.masked = ReadingLayout::joinLines(masked);
            pass.extent = ReadingText::unionRect(extents);
            out.paste.append(pass);
        }
    }
    out.parts.assign(results.begin(), results.end());
    return out;
}

std::optional<QRectF> pasteBlockRect(const QRectF& token, const QRectF& line, const QSizeF& imageSize,
                                     int characters) {
    const double h = line.height();
    if (!(h > 0) || characters < 1) return std::nullopt;
    for (const double v : {token.x(), token.y(), token.width(), token.height(), line.y(), h})
        if (!std::isfinite(v)) return std::nullopt;
    if (!(token.width() > 0) || !(token.height() > 0)) return std::nullopt;
    const double perCharacter = token.width() / characters;
    if (perCharacter < 0.15 * h || perCharacter > 1.5 * h) return std::nullopt;
    if (token.height() < 0.4 * h || token.height() > 2 * h) return std::nullopt;
    const double middle = token.y() + token.height() / 2;
    if (middle < line.top() - 0.5 * h || middle > line.bottom() + 0.5 * h) return std::nullopt;

    // The token's columns over the line's rows, a little taller: a box the
    // recogniser drew around the glyphs alone would cut accents and tails.
    const QRectF candidate(token.x(), line.top() - 0.1 * h, token.width(), 1.2 * h);
    const QRectF bounds(QPointF(0, 0), imageSize);
    const auto clipped = Geometry::intersection(candidate, bounds);
    if (!clipped) return std::nullopt;
    if (clipped->width() * clipped->height() < 0.9 * candidate.width() * candidate.height()) return std::nullopt;
    const auto block = Geometry::intersection(Geometry::integral(*clipped), bounds);
    if (!block || block->isEmpty()) return std::nullopt;
    return *block;
}

PasteScan pasteScan(const StackedText& observation, const ReadingGlyphs::Fixed& fixed, const CropGeometry& geometry,
                    const QRectF& lineRect, const QSizeF& imageSize) {
    const QString& s = observation.candidate.text;
    const QList<Text::Range> sRanges = Text::characterRanges(s);
    const qsizetype fixedCount = Text::characterCount(fixed.text);
    const bool mapped = fixed.offsets.size() == fixedCount &&
                        std::all_of(fixed.offsets.begin(), fixed.offsets.end(),
                                    [&](qsizetype o) { return o >= 0 && o < sRanges.size(); });
    const QString t = mapped ? fixed.text : s;
    const QList<Text::Range> tokens = ReadingText::pasteTokenRanges(t);
    if (tokens.isEmpty()) return {t, {}, 0};

    const QList<Text::Range> tRanges = Text::characterRanges(t);
    PasteScan scan;
    for (const Text::Range& token : tokens) {
        // The token in characters of the checked text ...
        qsizetype k = 0;
        while (k < tRanges.size() && tRanges[k].location < token.location)
            ++k;
        qsizetype end = k;
        while (end < tRanges.size() && tRanges[end].location < token.end())
            ++end;
        const qsizetype n = end - k;
        // ... and of the recognised text the candidate has boxes for.
        const qsizetype from = mapped ? fixed.offsets[k] : k;
        const qsizetype to = mapped ? fixed.offsets[end - 1] + 1 : end;
        std::optional<QRectF> box;
        if (n > 0 && from < to && to <= sRanges.size()) {
            const qsizetype start = sRanges[from].location;
            box = observation.candidate.boundingBox(start, sRanges[to - 1].end() - start);
        }
        if (!box) {
            ++scan.unusable;
            continue;
        }
        const QRectF source = geometry.toSource(observation.toSlot(*box));
        const auto block = pasteBlockRect(source, lineRect, imageSize, int(n));
        if (!block) {
            ++scan.unusable;
            continue;
        }
        scan.blocks.append({*block, Text::substring(t, token)});
    }
    scan.masked = ReadingText::maskPasteTokens(t);
    return scan;
}

} // namespace ReadingOCR
