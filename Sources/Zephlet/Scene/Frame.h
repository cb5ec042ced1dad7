#pragma once

#include <QDateTime>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QSizeF>

#include <cstdint>
#include <optional>

// The scroll movement found between two frames of a watched window. All
// values are image space (origin top left, y down), points.
struct FrameShift {
    // How far the content moved up; negative when it moved down.
    double dy = 0;
    // Edges of the region that moved.
    double top = 0;
    double bottom = 0;
    double left = 0;
    double right = 0;
    // Edges of the watched area where it lies across the moved region.
    std::optional<double> areaTop;
    std::optional<double> areaBottom;

    bool operator==(const FrameShift&) const = default;

    // A copy with the watched area's edges filled in where the area lies
    // across the moved region (together with where it came from). Edges
    // within 8 points of the frame's top or bottom are not taken: there the
    // frame's own edge already bounds the movement. `frameSize` is the
    // image's size in points.
    FrameShift widened(const std::optional<QRectF>& area, const QSizeF& frameSize) const;

    // Where a rectangle of the previous frame is in this one, or nothing
    // when it scrolled out of view (beyond the moved region's edge by more
    // than `slack` points). A rectangle whose centre lies outside the moved
    // region did not move.
    std::optional<QRectF> moved(const QRectF& rect, double slack) const;
    // A rectangle moved by several shifts in turn, or nothing once one of
    // them took it out of view.
    static std::optional<QRectF> movedBy(const QList<FrameShift>& shifts, QRectF rect, double slack);
};

// One captured image of the watched window.
struct Frame {
    // The window's content, in pixels.
    QImage image;
    // Pixels per point of `image` (readers use at least 1).
    double scale = 1;
    // Image space, points: what changed since the previous frame.
    QList<QRectF> changed;
    // When the frame was captured (Platform::clock().now()).
    QDateTime at;
    // The scroll found between the previous frame and this one.
    std::optional<FrameShift> shift;
    // Image space, points: where a blinking text caret was found.
    QList<QRectF> caretSpots;

    // Whether a picture (RGBA bytes, rows from the top, no padding) shows
    // nothing: every sampled pixel near black or every one near white. The
    // outer tenth on each side is not looked at; a size of nothing or too
    // few bytes is blank.
    static bool isBlank(const std::uint8_t* rgba, qsizetype byteCount, int width, int height);
};
