#pragma once

#include <QImage>
#include <QList>
#include <QRectF>

#include <cstdint>
#include <optional>
#include <vector>

// The layout of a window picture: columns split by thin vertical lines,
// each column split into bands by thin horizontal lines, and the part of a
// chat window worth watching. Pure; any thread. Everything is in window
// points (the picture drawn at one gray pixel per point), origin top left,
// y down.
namespace MessageArea {

// One list of bands per column, left to right; bands top to bottom, each
// with its column's x and width.
using Columns = QList<QList<QRectF>>;

// The columns of a gray picture (one byte per pixel, rows from the top).
Columns columns(const std::vector<std::uint8_t>& gray, int width, int height);

// The picture drawn in gray at one pixel per point (smooth scaling):
// nothing below 16 x 16 points or when it cannot be drawn.
std::optional<std::vector<std::uint8_t>> grayPicture(const QImage& image, double scale, int& width, int& height);

// The columns of a window picture; nothing below 16 x 16 points.
std::optional<Columns> panes(const QImage& image, double scale);

// The message area: the column holding most of the text (the widest of
// those with at least a quarter of the most), without title and input
// bands near its top and bottom edges that hold no message text.
std::optional<QRectF> find(const QImage& image, double scale, const QList<QRectF>& textRects);

// The first value of each cluster of increasing values at most 3 apart.
QList<int> merged(const QList<int>& values);

} // namespace MessageArea
