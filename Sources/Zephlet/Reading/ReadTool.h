#pragma once

#include <QStringList>
#include <QTextStream>

// The reader for developers and scripts (the zephlet-read program):
//
//   zephlet-read [--whole|--bands] [--lang zh-Hans,en] IMAGE
//
// prints one line per text line in reading order, "x,y,w,h<TAB>text", the
// rectangle in image pixels with the origin at the top-left corner (y
// down). An image with a dark background is inverted first, as the
// readers do. Exits 0 after reading (also when nothing was found), 1 for a
// missing or unreadable image or no installed language, 2 for a usage
// error, 3 for a mode that is not available yet.
namespace ReadTool {

int run(const QStringList& arguments, QTextStream& out, QTextStream& err);

// A recognised text made safe for one output line: control characters
// (tabs and line breaks among them) become blanks.
QString printable(const QString& text);

} // namespace ReadTool
