#pragma once

#include <QColor>

#include "Zephlet/Painting/PaintBlock.h"

class QPainter;

// How every painter draws a block: the patch (grown by one device pixel,
// so no seam of the source text shows at its edge) in the colour of the
// text's background, then the text clipped to the block, laid out at the
// block's width less its inset and drawn `textShift` above its top.
namespace PaintDrawing {

// The patch colour: the block's background bytes, else the window colour.
QColor patchColor(const PaintBlock& block);
// Where the patch of a block at `rect` lies: grown by `pixel`, one device
// pixel in points. With `wholePoints`, rounded outward to whole points:
// a window cut to its drawing (no compositor) is cut on whole points, and
// a pixel of the cut left unpainted shows black.
QRectF patchRect(const QRectF& rect, double pixel, bool wholePoints);
void block(QPainter& painter, const PaintBlock& block, double pixel, bool wholePoints = false);
// The text alone, clipped to the block.
void text(QPainter& painter, const PaintBlock& block);

} // namespace PaintDrawing
