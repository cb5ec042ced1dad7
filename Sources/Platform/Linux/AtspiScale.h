#pragma once

#include <QList>
#include <QRectF>

#include <optional>

// How the rectangles an application reports over AT-SPI relate to the
// program's coordinates. Toolkits differ: GTK 3 at GDK_SCALE 2 and Qt at
// QT_SCALE_FACTOR 2 report their own logical pixels (half the X server's),
// a toolkit that scales its own drawing reports the server's pixels. No
// toolkit says which, so it is learned from what the application reports
// for its own top-level window against the X server's frame of that
// window. Pure, so that the rule is tested without a desktop.
namespace Platform::Linux::AtspiScale {

// One of the application's windows in the window list, in Qt's
// coordinates (origin top left, the program's device-independent pixels):
// the client area and, when known, with the window manager's frame around
// it (toolkits differ in which of the two they report).
struct ListedWindow {
    QRectF frame;
    QRectF outerFrame; // empty: unknown
};

// Units the application reports per unit of Qt's coordinates (divide a
// reported rectangle by it to get Qt's), from the application's reported
// top-level windows (screen extents) and the window list's windows of the
// same process. Sizes must agree in both directions up to rounding; a pair
// whose places agree as well is preferred, and without one (the window
// moved between the two looks) the sizes decide if they name one ratio.
// Close to a multiple of 1/8 the ratio is that multiple (toolkits scale by
// such steps; a reported size is rounded). Empty when no pair agrees.
std::optional<double> reportedPerQtUnit(const QList<QRectF>& reported, const QList<ListedWindow>& listed);

} // namespace Platform::Linux::AtspiScale
