#pragma once

#include <QImage>
#include <QList>
#include <QRectF>

#include <cstdint>
#include <optional>
#include <vector>

// Finding read text again after a watched window was resized or its
// content moved, and what of a rectangle is left uncovered. Pure; any
// thread.
namespace ResizeCarry {

// A brightness image sampled every n-th pixel: width x height lumas, rows
// from the image's top, left to right.
struct Gray {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;
    bool operator==(const Gray&) const = default;
};

// The brightness of every `every`-th pixel (the top-left pixel of each
// cell; a step below 2 samples every pixel). Nothing when the image is
// smaller than one cell or cannot be read.
std::optional<Gray> gray(const QImage& image, int every);

// The rectangle of the old image (points, origin top left, y down) moved to
// where the same pixels lie in the new image, or nothing. Both grays are
// sampled every 2 pixels from images of `scale` pixels a point.
std::optional<QRectF> locate(const QRectF& rect, const Gray& old, const Gray& now, double scale);

// What is left of `rect` once `covers` are taken away: pieces grown band by
// band, in the order they stopped growing (one band's pieces left to right).
QList<QRectF> uncovered(const QRectF& rect, const QList<QRectF>& covers);

} // namespace ResizeCarry
