#pragma once

#include <QStringList>
#include <QTextStream>

#include "Zephlet/Watch/WatchReplay.h"

// The watch for developers (the zephlet-watch program):
//
//   zephlet-watch frames [--scale S] IMG...
//
// plays the pictures through the frame sink as samples 0.25 s apart and
// prints per sample whether it made a frame, its changed rectangles, its
// caret spots, its scroll shift and the quiet switches.
//
//   zephlet-watch panes [--scale S] [--read] IMG
//
// prints the picture's columns and bands; with --read it reads the text
// and prints the message area found from it.
//
//   zephlet-watch replay [--scale S] [--select pane|free:X,Y,W,H] IMG...
//
// plays the pictures through the sink and the pipeline with the real
// reader on a virtual clock and prints every hide, paint and log line.
// "--select pane" picks the pane under the middle of the first picture.
// With --translate it translates on the device into LANG (the native
// language of the settings without --to) and prints per sample only each
// new painted translation, its delay after recognition on the virtual
// clock (the on-device deadline) and the engine's own wall time. Each
// picture then stands 2 s before the next.
//
// "zephlet-watch capture" streams a real window on the desktop's own
// services instead (WatchCaptureTool).
//
// Rectangles are points (pixels / S; S is 1 unless given), "x,y,w,h".
// Exits 0, 1 for a missing or unreadable picture, 2 for a usage error.
namespace WatchTool {

struct Environment {
    // Virtual time for replay (required by it).
    WatchReplay::Clock clock;
    // Reads a whole picture (panes --read) and serves replay's reads.
    Reading* reader = nullptr;
};

int run(const QStringList& arguments, const Environment& environment, QTextStream& out, QTextStream& err);

} // namespace WatchTool
