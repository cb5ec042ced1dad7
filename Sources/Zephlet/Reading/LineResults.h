#pragma once

#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

#include "Zephlet/Reading/GlyphCheck.h"
#include "Zephlet/Reading/LineStacks.h"

// One recognised line as the readers hand it on: its text as each pass read
// it, its whole-page reading, and for every pass its paste data: the text
// with paste tokens masked and the tokens' pixel blocks, which the painted
// translation shows unchanged. Rectangles in source pixels, origin top
// left, unless stated. Pure values; any thread.
namespace ReadingOCR {

// One paste token kept as pixels.
struct PixelBlock {
    // Whole pixels inside the source image.
    QRectF rect;
    // The token as read (after the glyph check).
    QString text;
    bool operator==(const PixelBlock&) const = default;
};

// The paste scan of one recognised observation.
struct PasteScan {
    // The observation's text with every paste token replaced by "◆".
    QString masked;
    QList<PixelBlock> blocks;
    // Tokens for which no acceptable block was found.
    int unusable = 0;
    bool operator==(const PasteScan&) const = default;
};

// The paste data of one whole line in one pass.
struct PastePass {
    QString masked;
    // All blocks of the line, observations left to right.
    QList<PixelBlock> blocks;
    int unusable = 0;
    // The union of the kept observations' rectangles; nothing when the line
    // kept none.
    std::optional<QRectF> extent;
    bool operator==(const PastePass&) const = default;
};

// One observation of a line crop read on its own.
struct CropSegment {
    QString text;
    // Normalised to the crop without its padding and scaling, origin bottom
    // left.
    QRectF box;
    // Its vertical middle lies within the line's rows.
    bool inBand = false;
    // It went into the line's text.
    bool kept = false;
    bool operator==(const CropSegment&) const = default;
};

// What one reading of a line crop saw, kept for looking into a reading
// after the fact.
struct CropRaw {
    double factor = 1;
    // The crop in source pixels, origin top left, whole pixels.
    QRectF crop;
    // The crop's width times the factor, and the height of the image that
    // was recognised; 0 x 0 when the reading stopped before recognition.
    QSizeF size{0, 0};
    // Every observation with a candidate, in the recogniser's order.
    QList<CropSegment> segments;
    double imageWidth = 0;
    // The text of the tight re-read, when one was made.
    std::optional<QString> tightText;
    // The tight re-read's text replaced the crop's own.
    bool tightUsed = false;
    PastePass paste;
    // A final full stop was put back from the pixels.
    bool periodRestored = false;
    bool operator==(const CropRaw&) const = default;
};

// A line's text, its kept blocks and whether it can be trusted.
struct LineCover {
    QString text;
    QList<PixelBlock> blocks;
    bool confident = false;
    bool operator==(const LineCover&) const = default;
};

struct OCRLineResult {
    // The line's text as each pass read it, in pass order.
    QStringList passes;
    // The whole-page reading and its second candidate.
    QString first;
    std::optional<QString> second;
    double heightPx = 0;
    // The whole-page box, normalised to the band image, origin bottom left.
    std::optional<QRectF> box;
    // The crop records of a line read crop by crop, one per pass read;
    // empty from the stacked reader.
    QList<CropRaw> raw;
    // One paste pass per pass; paste data counts only when aligned.
    QList<PastePass> paste;
    bool pasteFallback = false;
    // The results a combined result was made of.
    std::vector<OCRLineResult> parts;
    // Taken as the whole page read it, its passes are that one reading
    // repeated, so they agree whatever was read: the engine's own
    // confidence in it was below its sure level.
    bool engineUnsure = false;

    bool operator==(const OCRLineResult&) const = default;

    // Whether the paste data has one entry per pass.
    bool aligned() const { return paste.size() == passes.size(); }
    // The passes with their tokens masked: the paste passes' texts when
    // aligned, else the raw texts masked.
    QStringList maskedPasses() const;
    // Whether pass i's pixels can stand in for all its tokens.
    bool pasteUsable(qsizetype i) const;
    // The pass whose raw text and blocks are used: one that reads like the
    // vote (or pass 0) and has usable paste data, when there is one.
    qsizetype coverPass(bool twoOfThree) const;
    // The line's text, blocks and confidence; a combined result covers its
    // parts and joins them.
    LineCover cover(bool twoOfThree) const;

    // The lines of one paragraph joined, in order.
    static OCRLineResult combined(const QList<OCRLineResult>& results);
};

// The pixel block for a token box in a line: the token's columns over the
// line's rows widened by a tenth of the line height each way, rounded out to
// whole pixels; nothing when the box is implausible for `characters`
// characters of that line or lies too far outside the image.
std::optional<QRectF> pasteBlockRect(const QRectF& token, const QRectF& line, const QSizeF& imageSize,
                                     int characters);

// The paste scan of one observation of a stack slot, with its glyph-check
// result: tokens found in the checked text, their boxes asked of the
// candidate and carried through the slot and the crop into the source
// image.
PasteScan pasteScan(const StackedText& observation, const ReadingGlyphs::Fixed& fixed, const CropGeometry& geometry,
                    const QRectF& lineRect, const QSizeF& imageSize);

} // namespace ReadingOCR
