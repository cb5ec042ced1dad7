/*
 * Chooses the bar's place by falling through rules from the most exact anchor to the least: the
 * field or input area, then the caret, the window, and last the middle of the screen. A spot the
 * user dragged to is tried after these and replaces their pick unless it covers the caret's line.
 * Everything is computed from the arguments alone, with y growing upwards, so "under" means
 * subtracting. The screen helpers supply the visible frame to place within, and anchored() keeps
 * later frame changes in line with the chosen edge.
 */
#include "Zephlet/InputBar/BarPlacement.h"

#include <algorithm>
#include <cmath>

#include "Foundation/Geometry.h"

namespace BarPlacement {

namespace {

// Edges in the program's y-up space: a QRectF's y is its bottom edge.
double minX(const QRectF& r) { return r.x(); }
double maxX(const QRectF& r) { return r.x() + r.width(); }
double minY(const QRectF& r) { return r.y(); }
double maxY(const QRectF& r) { return r.y() + r.height(); }
double midX(const QRectF& r) { return r.x() + r.width() * 0.5; }

// Rectangles that only touch, and zero-width carets, count as meeting.
bool meets(const QRectF& a, const QRectF& b) { return Geometry::intersection(a, b).has_value(); }

// Both the rule's logged name and the test in current() that lets a short field follow its caret.
const QString kField = QStringLiteral("field");

} // namespace

Placement current(const QSizeF& size, const Filler::Target& target, const QRectF& V, const Rules& rules) {
    const double w = size.width();
    const double h = size.height();
    // Room is judged for the larger of the bar and the reserved height; the
    // position always uses the bar's real height.
    const double H = std::max(h, rules.decideHeight.value_or(0));
    // The upper limits are applied last, so they win when the bar is larger than V: with V from 0
    // to 800 and a bar 900 high, y becomes -100 and the top edge stays on screen.
    auto clamped = [&](double x, double y) {
        x = std::min(std::max(x, minX(V)), maxX(V) - w);
        y = std::min(std::max(y, minY(V)), maxY(V) - h);
        return QPointF(x, y);
    };
    auto make = [&](double x, double y, bool down, const QString& by) {
        return Placement{clamped(x, y), down, by};
    };
    const std::optional<QRectF>& window = target.windowRect;
    const std::optional<QRectF>& caret = target.caretRect;

    // 1. The area and its name.
    std::optional<QRectF> area;
    QString name;
    bool tall = false;
    if (target.fieldRect) {
        area = *target.fieldRect;
        if (window) {
            // A field that only touches the window, or has no width or height inside it, keeps its
            // full rectangle, since a trimmed one would be empty.
            const auto inside = Geometry::intersection(*target.fieldRect, *window);
            if (inside && inside->width() > 0 && inside->height() > 0) area = *inside;
        }
        name = kField;
        // Measured after trimming to the window, so only the visible part counts: in a window 800
        // high a field is tall from 360. Without a window no field is tall.
        tall = window && area->height() >= 0.45 * window->height();
    } else if (window) {
        if (target.inputBox && meets(*target.inputBox, *window)) {
            area = *target.inputBox;
            name = QStringLiteral("input_box");
        } else if (target.inputTop) {
            // inputTop is a height counted from the window's bottom edge: with the window's bottom
            // at 100 and inputTop 120, the area spans y 100 to 220. It is capped at the window's
            // height.
            area = QRectF(minX(*window), minY(*window), window->width(), std::min(window->height(), *target.inputTop));
            name = QStringLiteral("input_area");
        }
    }
    // An area off the visible frame is dropped, so the caret and window rules below get their
    // turn.
    if (area && !meets(*area, V)) area.reset();

    Placement chosen;
    if (area) {
        const QRectF& a = *area;
        const double windowBottom = window ? minY(*window) : minY(a);
        // A tall field follows its caret even with followsCaret off; a short one needs it on.
        // Input boxes and input areas don't get here, as tall stays false for them.
        if (caret && meets(*caret, a) && (tall || (rules.followsCaret && name == kField))) {
            // 2. Under the caret's line, else at the window's bottom edge,
            // else over the caret.
            const double floor = std::max(minY(V), tall ? minY(a) : windowBottom);
            // A short field's limit is the window's bottom, so the bar may hang past the field but
            // not past the window. With the caret's bottom at 300 and H 100, the floor may be at
            // most 194.
            if (minY(*caret) - kGap - H >= floor) {
                chosen = make(minX(a), minY(*caret) - kGap - h, true, QStringLiteral("caret_line"));
            } else {
                // Under whichever is lower, the field or the window, so the bar covers neither.
                const double b = std::min(minY(a), windowBottom) - kGap;
                if (b - H >= minY(V))
                    chosen = make(minX(a), b - h, true, QStringLiteral("window_edge"));
                else
                    chosen = make(minX(a), maxY(*caret) + kGap, false, QStringLiteral("caret_above"));
            }
        } else if (minY(a) - kGap - H >= minY(V)) {
            // 3. Under the area, else over it.
            chosen = make(minX(a), minY(a) - kGap - h, true, name);
        } else {
            chosen = make(minX(a), maxY(a) + kGap, false, name + QStringLiteral("_above"));
        }
    } else if (caret && meets(*caret, V)) {
        // 4. At the caret.
        const double x = minX(*caret) - 8;
        // Taken when a bar under the caret would cross the window's bottom edge and there is room
        // beneath the window. Caret at 150, window bottom at 100, H 80: 150 - 6 - 80 = 64 is below
        // 100, and 100 - 6 - 80 = 14 still fits above 0.
        if (rules.followsCaret && window && std::max(minY(*window), minY(V)) > minY(*caret) - kGap - H &&
            minY(*window) - kGap - H >= minY(V))
            chosen = make(x, minY(*window) - kGap - h, true, QStringLiteral("caret_window_edge"));
        else if (minY(*caret) - kGap - H >= minY(V))
            chosen = make(x, minY(*caret) - kGap - h, true, QStringLiteral("caret"));
        else
            chosen = make(x, maxY(*caret) + kGap, false, QStringLiteral("caret_above"));
    } else if (window && meets(*window, V)) {
        // 5. At the window: under it, else inside it near its bottom.
        const double x = midX(*window) - w * 0.5;
        if (minY(*window) - kGap - H >= minY(V))
            chosen = make(x, minY(*window) - kGap - h, true, QStringLiteral("window_below"));
        else
            chosen = make(x, std::max(minY(*window), minY(V)) + 12, false, QStringLiteral("window"));
    } else {
        // 6. Nothing to go by: low in the middle of the screen, as is.
        chosen = Placement{QPointF(midX(V) - w * 0.5, minY(V) + 120), false, QStringLiteral("screen")};
    }

    // 7. The spot the user dragged the bar to, unless it would hide the
    // caret's line.
    if (rules.spot) {
        // The spot is kept as offsets from the window's top-left corner to the bar's, so the bar's
        // top stays put whatever its height. Window left 100 and top 700, dx 20, dy 50, h 60 give
        // (120, 590), with the top at 650.
        const QRectF base = window ? *window : V;
        const QPointF at = clamped(minX(base) + rules.spot->dx, maxY(base) - rules.spot->dy - h);
        if (!(caret && coversCaretLine(QRectF(at, size), *caret)))
            chosen = Placement{at, true, QStringLiteral("dragged")};
    }
    return chosen;
}

std::optional<QRectF> visibleFrame(const Filler::Target& target, const QList<Platform::Screen>& screens,
                                   const QPointF& pointer) {
    if (screens.isEmpty()) return std::nullopt;
    std::optional<QRectF> reference = target.caretRect;
    if (!reference) reference = target.fieldRect;
    if (!reference) reference = target.inputBox;
    if (!reference) reference = target.windowRect;
    // A reference that meets no screen falls through to the pointer.
    if (reference)
        for (const Platform::Screen& screen : screens)
            if (meets(screen.frame, *reference)) return screen.visibleFrame;
    for (const Platform::Screen& screen : screens)
        if (screen.frame.contains(pointer)) return screen.visibleFrame;
    return screens.first().visibleFrame;
}

std::optional<Platform::Screen> screenOf(const QRectF& frame, const QList<Platform::Screen>& screens) {
    if (screens.isEmpty()) return std::nullopt;
    std::optional<Platform::Screen> best;
    double bestArea = 0;
    for (const Platform::Screen& screen : screens) {
        const auto inside = Geometry::intersection(screen.frame, frame);
        const double area = inside ? inside->width() * inside->height() : 0;
        // The first screen met is taken even with zero overlap; after that only a strictly larger
        // area replaces it, so ties go to the earlier screen.
        if (inside && (!best || area > bestArea)) {
            best = screen;
            bestArea = area;
        }
    }
    return best ? best : screens.first();
}

QRectF anchored(QRectF frame, std::optional<double> anchoredTop, std::optional<double> anchoredBottom,
                const std::optional<QRectF>& screenVisible) {
    // The top wins when both are given. With the top at 500, a height of 80 puts y at 420 and a
    // height of 120 puts it at 380.
    if (anchoredTop)
        frame.moveTo(frame.x(), *anchoredTop - frame.height());
    else if (anchoredBottom)
        frame.moveTo(frame.x(), *anchoredBottom);
    if (screenVisible && maxX(frame) > maxX(*screenVisible))
        frame.moveTo(std::max(minX(*screenVisible), maxX(*screenVisible) - frame.width()), frame.y());
    return frame;
}

bool coversCaretLine(const QRectF& frame, const QRectF& caret) {
    // Only heights are compared, so a bar far to the side of the caret still counts. The
    // comparisons are strict: for a caret from 100 to 116, a bar whose top is exactly 98 is clear.
    return maxY(frame) > minY(caret) - 2 && minY(frame) < maxY(caret) + 2;
}

// These strings must match the names current() gives out. "caret_line" is left out because its x
// comes from the field's left edge.
bool followsCaretSideways(const QString& by) {
    return by == QLatin1String("caret") || by == QLatin1String("caret_above") ||
           by == QLatin1String("caret_window_edge");
}

} // namespace BarPlacement
