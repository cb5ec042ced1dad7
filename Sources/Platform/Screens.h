#pragma once

#include <QList>
#include <QPointF>
#include <QRect>
#include <QRectF>

#include <functional>
#include <optional>

#include "Platform/Subscription.h"

namespace Platform {

// One display, in the program's global coordinates (origin at the bottom
// left of the main screen, y up).
struct Screen {
    QRectF frame;        // the whole display
    QRectF visibleFrame; // without the desktop's panels and docks
    double scale = 1;    // device pixels per point

    bool operator==(const Screen&) const = default;
};

// The displays and the mouse pointer.
class Screens {
public:
    virtual ~Screens() = default;
    // Every display, in the system's order; the first is the main screen,
    // whose bottom-left corner is the origin of the global coordinates.
    virtual QList<Screen> screens() const = 0;
    // The pointer's position in global coordinates.
    virtual QPointF pointerLocation() const = 0;
    // Runs `handler` on the main thread for each press of the left mouse
    // button in another application's window, with where it happened
    // (global coordinates), until the subscription goes. A desktop that
    // cannot tell reports nothing (the default).
    virtual Subscription onLeftMouseDown(std::function<void(QPointF)> handler) {
        (void)handler;
        return {};
    }

    // Whether the left mouse button is down now (a window may be being
    // dragged). A desktop that cannot tell says no (the default).
    virtual bool leftButtonHeld() const { return false; }
    // Runs `handler` on the main thread for each turn of the scroll wheel
    // anywhere on the desktop, with the pointer's place (global
    // coordinates), until the subscription goes. None by default.
    virtual Subscription onScrollWheel(std::function<void(QPointF)> handler) {
        (void)handler;
        return {};
    }

    // The main screen, or nothing when there is no display at all.
    std::optional<Screen> mainScreen() const {
        const QList<Screen> all = screens();
        if (all.isEmpty()) return std::nullopt;
        return all.first();
    }
    // The first screen (in the system's order) whose frame holds the point.
    std::optional<Screen> screenContaining(const QPointF& point) const;
    // Where the main screen lies in Qt's coordinates (the simulated desktop
    // puts it at Qt's origin).
    virtual QRectF mainQtGeometry() const = 0;
    // The connection to the display server has broken (the X server died,
    // the session ended): nothing can be shown any more, and a copy
    // started again for this display could not show anything either.
    virtual bool displayLost() const = 0;
};

// Conversion between the program's coordinates and Qt's (origin at the top
// left of the primary screen's virtual desktop, y down), given the main
// screen's geometry in Qt's coordinates. The program's origin is that
// screen's bottom-left corner.
namespace Coordinates {
QRectF toQt(const QRectF& rect, const QRectF& mainQtGeometry);
QRectF fromQt(const QRectF& rect, const QRectF& mainQtGeometry);
QPointF toQt(const QPointF& point, const QRectF& mainQtGeometry);
QPointF fromQt(const QPointF& point, const QRectF& mainQtGeometry);
// Against the current screens (Platform::screens()), rounded to whole
// pixels for placing a window.
QRect toQt(const QRectF& rect);
QRectF fromQt(const QRect& rect);
QPointF fromQt(const QPoint& point);
} // namespace Coordinates

} // namespace Platform
