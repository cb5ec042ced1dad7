#pragma once

#include <QStringList>
#include <QTextStream>

// The real window stream for developers (zephlet-watch capture), on the
// desktop's own services:
//
//   zephlet-watch capture (WINDOW | --title T) [--seconds N]
//
// streams one window (by number, decimal or 0x hex, or the first shown
// window whose title contains T) for N seconds (10 unless given) through
// the frame sink at the watch's rates, and prints each rate switch as it
// happens, then the samples, the frames, the sizes seen, what reading the
// picture and the change test cost per sample (median and most) and the
// program's processor time. A window that goes ends the run early.
// Exits 0, 1 when the window cannot be found or streamed, 2 for a usage
// error.
namespace WatchCaptureTool {

int run(const QStringList& arguments, QTextStream& out, QTextStream& err);

} // namespace WatchCaptureTool
