#pragma once

#include <QImage>
#include <QList>
#include <QRectF>
#include <QSet>
#include <QString>

#include <cstdint>
#include <optional>

// The geometry of the reader's first stages: which bands of an image to
// read, evening out the line rectangles recognition returned, which lines
// to read again, the width lines wrap at, and the chunks the detailed
// reading goes through from the bottom up. Rectangles are in pixels of the
// frame image, origin top left, y down, unless stated. Pure; any thread.
namespace ReadingLayout {

// A horizontal band of the image to read: the full image width.
struct Band {
    QRectF rect;
    // The changed rectangles inside the band, by their top edges.
    QList<QRectF> changed;
    bool operator==(const Band&) const = default;
};

// One recognised line as the paragraph fold sees it.
struct Line {
    QRectF rect;
    QString text;
    // Red, green, blue of the colour around the line (offset 2, width 3);
    // absent when not measured.
    std::optional<QList<std::uint8_t>> background;
    bool operator==(const Line&) const = default;
};

// The bands to read for changed rectangles given in points. Each rectangle
// is scaled to pixels, margined by `padPoints` above and below, and
// overlapping or touching intervals join; when they cover `wholeIfOver` of
// the image height or more, the whole image is one band.
QList<Band> bands(const QList<QRectF>& changed, double scale, int imageWidth, int imageHeight, double padPoints,
                  double wholeIfOver);

// Lines taller than 1.8 x the median height become median-high, centred.
QList<QRectF> normalizedRects(const QList<QRectF>& rects);

// Lines that came out too tall are cut to their ink, with the ratio of
// rectangle to ink height learned from lines of typical height.
QList<QRectF> inkCorrectedRects(const QList<QRectF>& rects, const QImage& image);

// The indices of the lines a change touches (or ends, as typing does),
// grown to the lines stacked closely above and below them.
QSet<int> linesToReread(const QList<QRectF>& lines, const QList<QRectF>& changed, double minOverlap,
                        double frameHeight);

// The width at least three lines share (within 15 %), among lines no wider
// than 85 % of the image.
std::optional<double> supportedWidth(const QList<Line>& lines, double imageWidth);

// The width lines wrap at: the supported width, else the widest line no
// wider than 85 % of the image, at least the known width; 0 when nothing
// is known.
double referenceWidth(const QList<Line>& lines, double imageWidth, std::optional<double> known);

// Line indices in chunks of at least `firstLines` (the bottom chunk) and
// `restLines` lines, cut only at breaks between lines; bottom chunk first,
// top to bottom inside each.
QList<QList<int>> chunksFromBottom(const QList<QRectF>& lines, int firstLines, int restLines);

} // namespace ReadingLayout
