#pragma once

#include <QImage>
#include <QList>
#include <QRectF>
#include <QStringList>
#include <QTextStream>

#include <optional>

// The reader for developers and scripts (the zephlet-read program):
//
//   zephlet-read [--whole] [--lang zh-Hans,en] IMAGE
//
// prints one line per text line in reading order, "x,y,w,h<TAB>text", the
// rectangle in image pixels with the origin at the top-left corner (y
// down). An image with a dark background is inverted first, as the
// readers do.
//
//   zephlet-read --bands [--f3a-old] [--scale S] [--watch] [--changed x,y,w,h]... IMAGE
//
// reads the image as the readers do (whole page, lines read again, votes,
// paragraphs) and prints one line per paragraph segment, top to bottom:
// "segment<TAB>x,y,w,h<TAB>confident|unsure<TAB>colours<TAB>text", the
// frame in points (pixels / S, S pixels per point, 1 unless given) and
// the colours "background r,g,b text r,g,b" ("-" when not measured); under
// it one line per kept piece, "kept<TAB>x,y,w,h<TAB>token<TAB>WxH" (the
// cut pixels' size, "-" when none could be cut); then the reader's log
// line of every band read, "log<TAB>name key=value ...". Without
// --changed the whole image is one band, as a capture is read, with the
// capture's tuning; --watch reads with the watch's tuning; each --changed
// rectangle (points) marks a change, and the bands are made from them as
// for a watched window. --f3a-old reads the lines by the older per-line
// path.
//
// Exits 0 after reading (also when nothing was found), 1 for a missing or
// unreadable image or no installed language, 2 for a usage error.
namespace ReadTool {

int run(const QStringList& arguments, QTextStream& out, QTextStream& err);

// What --bands reads with.
struct BandOptions {
    // Pixels per point, at least 1.
    double scale = 1;
    // The watch's tuning instead of the capture's.
    bool watch = false;
    // Changed rectangles, points; empty: the whole image is one change.
    QList<QRectF> changed;
};
// Reads `image` band by band and prints the segments and the log lines.
void printBands(const QImage& image, const BandOptions& options, QTextStream& out);

// A recognised text made safe for one output line: control characters
// (tabs and line breaks among them) become blanks.
QString printable(const QString& text);

// "x,y,w,h" with a positive width and height, or nothing.
std::optional<QRectF> rectArgument(const QString& text);

} // namespace ReadTool
