#pragma once

#include <QStringList>
#include <QTextStream>

// zephlet-pastebox: the paste box's measure on a picture, for developers.
//
//   zephlet-pastebox measure IMAGE [--dark|--light] [--scale S] [--hint X,Y]
//
// IMAGE is a capture of a chat window's lower half at S pixels a point
// (default 1); --hint is a click in image pixels. Prints the measured box
// (text area in pixels and in points with the origin at the image's bottom
// left, background, empty, the draft's last line end) or "lost <reason>",
// then the calibration the pixels teach, as JSON. Exits 0 after measuring
// (also when the box is lost), 1 for a missing or unreadable image, 2 for a
// usage error.
//
//   zephlet-pastebox measure --window CLASS [--dark|--light]
//
// measures the first shown window of the application CLASS (on X11 its
// WM_CLASS class) through the platform, in global points; exits 1 when no
// such window is on screen.
//
//   zephlet-pastebox track --window CLASS --seconds N
//
// follows that window for N seconds and prints each thing the tracker
// tells ("moveBegan", "remeasure <why>", "gone" when the window closed),
// one a line after the seconds since the start; exits 1 when no such
// window is on screen, 2 for a usage error.
namespace PasteBoxTool {

int run(const QStringList& arguments, QTextStream& out, QTextStream& err);

} // namespace PasteBoxTool
