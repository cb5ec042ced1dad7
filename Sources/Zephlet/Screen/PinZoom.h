#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>

// The zoom rules of a pinned image (pure). A pin's window is its image's
// size in points times the zoom. Zooming out stops where the shorter side
// reaches 24 points (a pin already under that cannot be zoomed out);
// zooming in stops at 8, and sooner where the window would pass twice the
// screen or X11's 32,767-pixel window limit (a full-screen pin at 8 would
// ask for a window and backing store far beyond either).
namespace PinZoom {

inline constexpr double kMaxZoom = 8;
inline constexpr double kMinSide = 24;
inline constexpr double kWindowPixelLimit = 32767;

struct Limits {
    double min = 1;
    double max = kMaxZoom;
};

// `screen`: the size in points of the screen the pin is on and its scale
// (pixels per point); an empty size leaves only the fixed limits.
Limits limits(const QSizeF& imageSize, const QSizeF& screen = {}, double screenScale = 1);

double clamp(double zoom, const Limits& limits);

// The zoom a new pin starts at: the frame's width over the image's.
double initial(const QRectF& frame, const QSizeF& imageSize, const Limits& limits);

// The window frame (y up) after zooming to `zoom` around `anchor` (the
// frame's centre when none): the point under the anchor stays put as far
// as the anchor lies inside the window; outside, the nearer edge lands on
// the anchor's coordinate. Sizes and origin are whole points, at least 1.
QRectF zoomed(const QRectF& frame, const QSizeF& imageSize, double zoom, std::optional<QPointF> anchor);

} // namespace PinZoom
