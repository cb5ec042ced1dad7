#pragma once

#include <QImage>
#include <QRectF>

namespace ReadingOCR {

// One crop of one line at one scale, as handed to recognition.
struct LineCrop {
    // Cut from the source image, grey-stretched when asked, widened on both
    // sides by `margin`, then scaled by `factor`.
    QImage image;
    // The cut in the source image: whole pixels, origin top left, without
    // the margins.
    QRectF rect;
    // Padding added on each side before scaling, source pixels; 0 when
    // padding failed.
    int margin = 0;
    // The scale of this crop (one of the vote scales).
    double factor = 1;
    // The line in source pixels, origin top left, not rounded.
    QRectF lineRect;
};

} // namespace ReadingOCR
