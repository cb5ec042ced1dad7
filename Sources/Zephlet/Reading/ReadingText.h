#pragma once

#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

#include "Zephlet/Reading/WholeLine.h"

// Joining the pieces recognition returns into lines, and filtering the
// pieces of one line crop before their texts are joined. Boxes of whole-page
// observations and of crop pieces are normalised (0 to 1, origin bottom
// left, y up); sizes in pixels come from multiplying by the image's width
// and height. Pure; any thread.
namespace ReadingText {

struct Merged {
    QList<WholeLine> lines;
    // How many lines were joined from more than one observation.
    int merged = 0;
};

// Joins whole-page observations that stand on one row into lines, top
// line first. `apart`, when given, vetoes joining two observations (by
// index into `observations`).
Merged mergeSegments(const QList<WholeLine>& observations, double imageWidth, double imageHeight, double minOverlap,
                     double maxGapLineHeights, const std::function<bool(int, int)>& apart = {});

// Whether a text reads right to left: more of its letters belong to a
// right-to-left script (Arabic, Hebrew) than to a left-to-right one.
bool readsRightToLeft(const QString& text);

// The order a reader takes pieces in, as indices: rows from the top, and
// within a row in its reading direction (right to left when more of the
// row's pieces read so than the other way; in a row of as many each way,
// when more of all the pieces do, or as many with any at all; pieces
// without letters count neither way). Pieces share a row when their
// heights overlap by at least half the smaller one, so a label whose
// descenders reach lower than its shortcut, or a name taller than its
// time, stays before what stands beside it. Rectangles y down (an image's
// rows); equal places keep the given order.
QList<int> readingOrder(const QList<QRectF>& rects, const QStringList& texts);

// Whole-page observations in reading order (their boxes are y up).
QList<WholeLine> inReadingOrder(const QList<WholeLine>& lines);

// The indices of `among` that do not lie under a wider piece, left to right.
QList<int> dropContained(const QList<QRectF>& boxes, const QList<int>& among);

// The indices of the pieces left once lone symbols standing apart at either
// end of the line are dropped.
QList<int> dropIsolatedSymbols(const QStringList& texts, const QList<QRectF>& boxes, double imageWidth,
                               double imageHeight, double gapInChars);

// The texts with a ghost "I", "l" or "|" (the neighbour's last glyph read
// again) removed from the start of a piece overlapping its left neighbour by
// at least `minOverlapPx` pixels.
QStringList droppingGhostI(const QStringList& texts, const QList<QRectF>& boxes, double imageWidth,
                           double minOverlapPx);

// The pieces' texts joined into one line: one blank between two texts,
// except after an opening and before a closing punctuation mark.
QString joinSegmentTexts(const QStringList& texts);

// The median (the mean of the two middle values for an even count).
std::optional<double> median(QList<double> values);

// The union of the rectangles.
std::optional<QRectF> unionRect(const QList<QRectF>& rects);

// Whether a character (grapheme cluster) is CJK: CJK symbols, kana, Han or
// full-width forms; not Hangul. The one definition the text tools share.
bool isCJK(const QString& character);

// The text without blanks (spaces and tabs) at either end; line breaks stay.
QString trimmingBlanks(const QString& text);

// Whether any scalar of the text is a letter or a number (Unicode L* or N*).
bool holdsLetterOrNumber(const QString& text);

} // namespace ReadingText
