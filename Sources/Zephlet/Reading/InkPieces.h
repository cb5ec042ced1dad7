#pragma once

#include <QImage>
#include <QList>
#include <QRectF>

#include <optional>

namespace ReadingLayout {

// A closed range of x positions in pixels.
struct XRange {
    double lower = 0;
    double upper = 0;
    bool operator==(const XRange&) const = default;
};

// The horizontal pieces of ink of a line (pixels, origin top left), left
// to right, split where at least `minGap` blank columns lie between them.
// Only the middle of the line is scanned (15 % to 85 % of its height), so
// descenders and accents do not bridge gaps; a column holds ink when one of
// its pixels differs from the band's median luma by more than 48. Nothing
// when the band is narrower than 2 or lower than 1 pixel, `minGap` is not
// positive, or fewer than two pieces are found.
std::optional<QList<XRange>> inkPieces(const QImage& image, const QRectF& line, double minGap);

} // namespace ReadingLayout
