#pragma once

#include <QColor>
#include <QHash>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QString>

#include <optional>

#include "Zephlet/Painting/PaintBlock.h"
#include "Zephlet/Reading/PixelView.h"
#include "Zephlet/Scene/Segment.h"

class QPainter;

// How translations look laid over a screen capture, and the capture with
// them baked in. Sizes and weights are measured from the capture's own
// pixels, so a translation is set about as large and as heavy as the line
// it covers. Pure; main thread (the painting needs no window, only an
// image). Rectangles are in points of the capture (pixels over `scale`),
// y down.
namespace CaptureTranslationLayout {

// One value of a weighted median.
struct Weighted {
    double value = 0;
    double weight = 0;
};

// Each line's font size and whether it is bold, from the confident
// segments: sizes near the common one get the common size (rounded to half
// a point), the rest are grouped by steps of at most 12 %.
PaintTypography typography(const QList<Segment>& segments, const QImage& image, double scale);
// The median horizontal width of the line's ink strokes over its line
// height; nothing without colours, contrast (60) or at least 8 strokes.
std::optional<double> strokeRatio(const Segment& segment, const QImage& image, double scale);
std::optional<double> strokeRatio(const Segment& segment, const ReadingOCR::PixelView& pixels, double scale);
// The value at which half the total weight is reached; nothing when there
// is no weight.
std::optional<double> weightedMedian(QList<Weighted> values);
// Strokes of at least 12 % of the line height (10 % for mostly Chinese,
// Japanese or Korean text), proportionally more under 14 points.
bool isBold(const Segment& segment, const QImage& image, double scale);
bool isBold(const Segment& segment, const ReadingOCR::PixelView& pixels, double scale);

// The paint blocks of the translated segments (by segment id), measured
// for the room around them in the capture.
QList<PaintBlock> blocks(const QList<Segment>& segments, const QHash<QString, QString>& translations,
                         const PaintTypography& typography, const QImage& image, double scale);
// What must be covered for a block: its rectangle grown by a pixel, and
// down and up over rows that still carry a little of the covered text's
// ink (descenders, ascenders), at most a fifth of a line height, never
// into another segment's rows nor over a rule (a row 30 % ink).
QRectF coverRect(const PaintBlock& block, const QList<Segment>& segments, const QImage& image, double scale);
// The same over one look at the capture's pixels, made once for all covers.
QRectF coverRect(const PaintBlock& block, const QList<Segment>& segments, const ReadingOCR::PixelView& pixels,
                 double scale);
// The cover's colour: the block's background, else the window colour.
QColor backgroundColor(const PaintBlock& block);
// Draws the block's text, clipped to it, into a painter in point units.
void drawText(QPainter& painter, const PaintBlock& block);
// The capture with covers filled and texts drawn (block and cover paired
// in order), premultiplied, in the capture's colour space (sRGB when it
// has none); nothing when it cannot be drawn.
std::optional<QImage> render(const QImage& image, double scale, const QList<PaintBlock>& blocks,
                             const QList<QRectF>& covers);

} // namespace CaptureTranslationLayout
