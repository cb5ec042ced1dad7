#pragma once

#include <QImage>
#include <QRectF>
#include <QString>

#include <optional>

#include "Zephlet/Reading/InkPieces.h"
#include "Zephlet/Reading/PixelRules.h"
#include "Zephlet/Reading/WholeLine.h"
#include "Zephlet/Scene/Segment.h"

// Small facts about the pixels under a recognised line: where its ink is,
// the colours around it and of its text, the colour of the gap between two
// lines, the size of its em. Rectangles are in pixels of the image, origin
// top left, y down. Each measure reads only its own region (one copy of
// that region's bytes), never the whole image. Pure; any thread.
namespace ReadingLayout {

using PixelRules::Color;

int colorDistance(const Color& a, const Color& b);

// The rectangle's rows that hold ink: its left edge and width, from the
// first to the last inked row. Nothing when the rectangle, made integral
// and clipped, is narrower than 1 or lower than 2 pixels, or holds no ink.
std::optional<QRectF> inkRows(const QImage& image, const QRectF& rect);

// The horizontal extent of the ink of `line`, searched within the columns
// of `within` and grown outward from the line's own columns across gaps of
// at most `maxGap` blank columns. The line's own range when the band cannot
// be read.
XRange inkExtent(const QImage& image, const QRectF& line, const XRange& within, double maxGap);

// The last separate blob of ink right of the recognised text's right edge
// (a full stop the recogniser dropped): its size and the height of its
// centre below the line's top, pixels.
struct InkBlob {
    double width = 0;
    double height = 0;
    double center = 0;
    bool operator==(const InkBlob&) const = default;
};
std::optional<InkBlob> lastInk(const QImage& image, const QRectF& lineRect, double textRightEdge);

// The colour of a ring `width` pixels wide, `offset` pixels outside the
// rectangle (the median of each channel). Nothing when no pixel of the ring
// lies in the image.
std::optional<Color> backgroundColor(const QImage& image, const QRectF& around, double offset, double width);

// The background and text colours of a segment; nothing when the text does
// not stand out from the background clearly.
std::optional<SegmentColors> colors(const QImage& image, const QRectF& rect);

// The colour between an upper and a lower line, over their common columns.
std::optional<Color> gapColor(const QImage& image, const QRectF& upper, const QRectF& lower);

// Whether two whole-page observations, one of them at most two characters
// long, stand on clearly different backgrounds.
bool onOtherBackground(const ReadingText::WholeLine& a, const ReadingText::WholeLine& b, const QImage& image);

// The width of one em of a line of at least six characters (a CJK or Hangul
// character counts one em, anything else half).
std::optional<double> emSize(const QString& text, double width);

} // namespace ReadingLayout
