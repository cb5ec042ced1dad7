#include "Platform/TextRecognitionEngine.h"

namespace Platform {

namespace RecognitionBox {

QRectF fromPixels(const QRectF& pixels, const QSizeF& imageSize) {
    if (imageSize.width() <= 0 || imageSize.height() <= 0) return {};
    const QRectF p = pixels.normalized();
    // The flip: a top-left origin with y down becomes a bottom-left origin
    // with y up, so the pixel rectangle's bottom edge is the box's minimum y.
    return {p.x() / imageSize.width(), 1.0 - (p.y() + p.height()) / imageSize.height(),
            p.width() / imageSize.width(), p.height() / imageSize.height()};
}

QRectF toPixels(const QRectF& normalised, const QSizeF& imageSize) {
    const QRectF b = normalised.normalized();
    return {b.x() * imageSize.width(), (1.0 - (b.y() + b.height())) * imageSize.height(),
            b.width() * imageSize.width(), b.height() * imageSize.height()};
}

} // namespace RecognitionBox

std::optional<QRectF> RecognizedText::boundingBox(qsizetype start, qsizetype length) const {
    std::optional<QRectF> box;
    for (const Glyph& glyph : glyphs) {
        const bool touches = glyph.start < start + length && start < glyph.start + glyph.length;
        if (!touches) continue;
        box = box ? box->united(glyph.box) : glyph.box;
    }
    return box;
}

} // namespace Platform
