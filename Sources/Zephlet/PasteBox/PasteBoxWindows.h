#pragma once

#include <QImage>
#include <QList>
#include <QRectF>

#include <functional>
#include <optional>

#include "Foundation/Async.h"
#include "Platform/WindowList.h"

// Finding the chat window in the window list and capturing an area that
// may lie across several screens. Rectangles in global points (origin
// bottom left, y up).
namespace PasteBox {

// The windows front to back: all shown ones, or the one numbered `only`
// (shown or not).
QList<Platform::WindowInfo> windows(std::optional<quint32> only = std::nullopt);

// Two frames within 2 points of each other in every edge and size: the
// same place, as the window list and a measurement see it.
bool sameFrame(const QRectF& a, const QRectF& b);
// The window numbered `window` is listed, still at `frame`.
bool standsAt(quint32 window, const QRectF& frame);

// The chat window among the process's ordinary shown windows: one within 2
// points of `frame` at once, else the one covering more than half of it
// (the earlier one on a tie).
std::optional<quint32> matchWindow(const QList<Platform::WindowInfo>& list, qint32 pid, const QRectF& frame);

struct CaptureTile {
    int screen = 0; // index into the screen list given
    QRectF rect;
    bool operator==(const CaptureTile&) const = default;
};
// The parts of `area` on each screen, at least a point wide and high.
QList<CaptureTile> captureTiles(const QRectF& area, const QList<QRectF>& screens);

struct ScreenScale {
    QRectF frame;
    double scale = 1;
};
struct Capture {
    QImage image;
    QRectF rect;
    double scale = 1;
};
// Captures one tile: its rectangle and screen index; nothing on failure.
using TileCapture = std::function<Task<std::optional<QImage>>(QRectF, int)>;

// Each tile in turn (never two at once); one failed tile fails the whole.
// Several tiles are stitched at the largest scale.
Task<std::optional<Capture>> captureAcrossScreens(QRectF area, QList<ScreenScale> screens, TileCapture capture);

struct Part {
    QImage image;
    QRectF rect;
};
// The parts drawn into one black bitmap of their union at `scale`, without
// smoothing; nothing without parts or for a bitmap under a pixel.
std::optional<Capture> stitch(const QList<Part>& parts, double scale);

} // namespace PasteBox
