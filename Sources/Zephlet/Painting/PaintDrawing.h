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
// `pixel` is one device pixel in points.
void block(QPainter& painter, const PaintBlock& block, double pixel);
// The text alone, clipped to the block.
void text(QPainter& painter, const PaintBlock& block);

} // namespace PaintDrawing
