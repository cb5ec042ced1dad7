#include "Platform/Linux/XTestPointer.h"

#include <QGuiApplication>
#include <QScreen>

#include <cmath>
#include <cstdlib>
#include <optional>

#include <xcb/xtest.h>

#include "Platform/Linux/XcbSession.h"
#include "Platform/Platform.h"

namespace Platform::Linux {

namespace {

// The point in the root window's pixels, when X11 can post there.
struct Target {
    xcb_connection_t* c = nullptr;
    xcb_window_t root = 0;
    std::int16_t x = 0, y = 0;
};

std::optional<Target> target(QPointF point) {
    xcb_connection_t* c = qtXcbConnection();
    if (!c) return std::nullopt;
    const xcb_query_extension_reply_t* xtest = xcb_get_extension_data(c, &xcb_test_id);
    if (!xtest || !xtest->present) return std::nullopt;
    const double ratio =
        qGuiApp && QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->devicePixelRatio() : 1;
    const QPointF qt = Coordinates::toQt(point, Platform::screens().mainQtGeometry()) * ratio;
    if (!std::isfinite(qt.x()) || !std::isfinite(qt.y()) || std::abs(qt.x()) > 32767 || std::abs(qt.y()) > 32767)
        return std::nullopt;
    return Target{c, rootWindow(c), std::int16_t(std::lround(qt.x())), std::int16_t(std::lround(qt.y()))};
}

void move(const Target& t) {
    xcb_test_fake_input(t.c, XCB_MOTION_NOTIFY, 0 /* absolute */, XCB_CURRENT_TIME, t.root, t.x, t.y, 0);
}

} // namespace

bool XTestPointer::click(QPointF point) {
    const auto t = target(point);
    if (!t) return false;
    move(*t);
    xcb_test_fake_input(t->c, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_test_fake_input(t->c, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_flush(t->c);
    return true;
}

bool XTestPointer::warp(QPointF point) {
    const auto t = target(point);
    if (!t) return false;
    move(*t);
    xcb_flush(t->c);
    return true;
}

} // namespace Platform::Linux
