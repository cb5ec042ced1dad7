#pragma once

#include <QStringList>
#include <QTextStream>

// zephlet-paint SEGMENTS.json [--size WxH] [--font-size N] [--image IN]
//               [--png OUT]
// Lays the file's segments and translations out as paint blocks and prints
// one line per block: id, x,y,w,h, font size, truncated (0/1) and the text
// (line breaks as "\n"). With --png the blocks are drawn over the given
// image (--image) or a white page of the size. A missing or malformed file
// ends with status 1, its name and line on standard error, and writes
// nothing.
namespace PaintTool {

int run(const QStringList& arguments, QTextStream& out, QTextStream& err);

} // namespace PaintTool
