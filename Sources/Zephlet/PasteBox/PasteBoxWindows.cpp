/*
 * Looks up windows in the platform's list and turns a desktop rectangle into one image.
 * matchWindow() finds a process's window by its frame, and standsAt() checks that a known window
 * is still there. For a capture, captureTiles() cuts the area along the screens,
 * captureAcrossScreens() awaits the given capture function tile by tile, and stitch() joins the
 * pieces if there are several. No state is kept between calls.
 */
#include "PasteBoxWindows.h"

#include <QPainter>

#include <cmath>

#include "Foundation/Geometry.h"
#include "Platform/Platform.h"

namespace PasteBox {

QList<Platform::WindowInfo> windows(std::optional<quint32> only) {
    if (!only) return Platform::windowList().onScreenWindows();
    if (auto w = Platform::windowList().window(*only)) return {*w};
    return {};
}

// The limits are strict: an edge 1.9 points off still matches, one 2 points off does not.
bool sameFrame(const QRectF& a, const QRectF& b) {
    return std::abs(a.x() - b.x()) < 2 && std::abs(a.y() - b.y()) < 2 && std::abs(a.width() - b.width()) < 2 &&
           std::abs(a.height() - b.height()) < 2;
}

bool standsAt(quint32 window, const QRectF& frame) {
    const QList<Platform::WindowInfo> listed = windows(window);
    return !listed.isEmpty() && sameFrame(listed[0].frame, frame);
}

namespace {

double area(const std::optional<QRectF>& r) { return r ? r->width() * r->height() : 0; }

} // namespace

std::optional<quint32> matchWindow(const QList<Platform::WindowInfo>& list, qint32 pid, const QRectF& frame) {
    QList<const Platform::WindowInfo*> candidates;
    for (const Platform::WindowInfo& w : list)
        if (w.layer == 0 && w.ownerPid == pid && w.onScreen) candidates.append(&w);
    for (const Platform::WindowInfo* w : candidates)
        if (sameFrame(w->frame, frame)) return w->number;
    const Platform::WindowInfo* best = nullptr;
    double bestArea = 0;
    for (const Platform::WindowInfo* w : candidates) {
        const double a = area(Geometry::intersection(w->frame, frame));
        if (!best || a > bestArea) {
            best = w;
            bestArea = a;
        }
    }
    // The share is taken of `frame`, not of the window, so a much larger window can match. For a
    // 100 by 100 frame, an overlap of 50 by 100 gives 2 * 5000 = 10000 and fails; 51 by 100 gives
    // 10200 and passes.
    if (best && 2 * bestArea > frame.width() * frame.height()) return best->number;
    return std::nullopt;
}

QList<CaptureTile> captureTiles(const QRectF& area, const QList<QRectF>& screens) {
    QList<CaptureTile> tiles;
    for (int i = 0; i < screens.size(); ++i) {
        const auto part = Geometry::intersection(screens[i], area);
        // The tile keeps the screen's index in `screens`, as skipped screens make tile and screen
        // positions differ.
        if (part && part->width() >= 1 && part->height() >= 1) tiles.append({i, *part});
    }
    return tiles;
}

// The parameters are taken by value because the coroutine uses them after it has been suspended,
// when a caller's own objects may be gone.
Task<std::optional<Capture>> captureAcrossScreens(QRectF area, QList<ScreenScale> screens, TileCapture capture) {
    QList<QRectF> frames;
    for (const ScreenScale& s : screens) frames.append(s.frame);
    const QList<CaptureTile> tiles = captureTiles(area, frames);
    if (tiles.isEmpty()) co_return std::nullopt;
    QList<Part> parts;
    double scale = 0;
    for (const CaptureTile& tile : tiles) {
        std::optional<QImage> image = co_await capture(tile.rect, tile.screen);
        if (!image || image->isNull()) co_return std::nullopt;
        parts.append({*image, tile.rect});
        scale = std::max(scale, screens[tile.screen].scale);
    }
    // A single tile is returned as captured, without redrawing. Its rectangle is smaller than
    // `area` where that reaches beyond the screen.
    if (parts.size() == 1) co_return Capture{parts[0].image, tiles[0].rect, screens[tiles[0].screen].scale};
    co_return stitch(parts, scale > 0 ? scale : 1);
}

std::optional<Capture> stitch(const QList<Part>& parts, double scale) {
    if (parts.isEmpty() || !(scale > 0) || !std::isfinite(scale)) return std::nullopt;
    QRectF united = parts[0].rect;
    for (const Part& p : parts) united = Geometry::united(united, p.rect);
    const double w = Geometry::rounded(united.width() * scale);
    const double h = Geometry::rounded(united.height() * scale);
    // Written as a negation so that NaN fails too. The product is computed in doubles, and the
    // limit keeps both sides within int for the conversion below.
    if (!(w >= 1 && h >= 1) || w * h > 1e9) return std::nullopt;
    QImage out(int(w), int(h), QImage::Format_RGBA8888_Premultiplied);
    if (out.isNull()) return std::nullopt;
    // A new QImage holds undefined pixels, and parts of the union that no tile covers would show
    // them.
    out.fill(Qt::black);
    QPainter painter(&out);
    // Enlarged parts keep their pixels: no smoothing.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    // QRectF::bottom() is y plus height, here the upper edge. In a union from y 0 to 100 at scale
    // 2, a part from 0 to 60 starts at row (100 - 60) * 2 = 80.
    for (const Part& p : parts) {
        // Global y grows upwards; the bitmap's rows run down from the
        // union's top.
        const QRectF target(Geometry::rounded((p.rect.left() - united.left()) * scale),
                            Geometry::rounded((united.bottom() - p.rect.bottom()) * scale),
                            Geometry::rounded(p.rect.width() * scale), Geometry::rounded(p.rect.height() * scale));
        painter.drawImage(target, p.image);
    }
    // Ended by hand so that no painter is active on the image when it is copied into the result.
    painter.end();
    return Capture{out, united, scale};
}

} // namespace PasteBox
