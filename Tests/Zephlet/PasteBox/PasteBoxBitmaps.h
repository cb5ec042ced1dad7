/*
 * Builds small bitmaps with exact colours for the pixel tests and teaches GoogleTest to print the
 * types they compare. A test starts from a one-colour canvas, adds an outline and filled
 * rectangles, and passes the image on, directly or through pixels().
 */
#pragma once

// Synthetic captures of a chat window's input box for the pixel tests.
#include <QImage>
#include <QPainter>
#include <QRect>

#include <ostream>
#include <optional>

#include "Zephlet/PasteBox/PasteBox.h"
#include "Zephlet/PasteBox/PasteBoxPixels.h"

namespace PasteBox {
// GoogleTest finds PrintTo by the argument's namespace, so it has to stand in PasteBox. The casts
// to int print the channels as numbers rather than characters.
inline void PrintTo(const RGB& c, std::ostream* os) { *os << '(' << int(c.r) << ',' << int(c.g) << ',' << int(c.b) << ')'; }
} // namespace PasteBox

// Qt's types are in the global namespace here, so their printers are too.
inline void PrintTo(const QRect& r, std::ostream* os) {
    *os << '(' << r.x() << ", " << r.y() << ", " << r.width() << ", " << r.height() << ')';
}
inline void PrintTo(const QRectF& r, std::ostream* os) {
    *os << '(' << r.x() << ", " << r.y() << ", " << r.width() << ", " << r.height() << ')';
}
inline void PrintTo(const QPointF& p, std::ostream* os) { *os << '(' << p.x() << ", " << p.y() << ')'; }

namespace PasteBoxBitmaps {

inline QColor qcolor(PasteBox::RGB c) { return QColor(c.r, c.g, c.b); }

inline QImage canvas(int width, int height, PasteBox::RGB background) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(qcolor(background));
    return image;
}

inline void fill(QImage& image, const QRect& rect, PasteBox::RGB color) {
    QPainter painter(&image);
    painter.fillRect(rect, qcolor(color));
}

// An outline `thickness` pixels wide whose outer edge is `outer`; sides
// can be left out.
inline void outline(QImage& image, const QRect& outer, PasteBox::RGB color, int thickness, bool left = true,
                    bool right = true) {
    fill(image, QRect(outer.left(), outer.top(), outer.width(), thickness), color);
    // QRect::bottom() is the last row inside the rectangle, hence the + 1: top 100 and height 180
    // give bottom 279, and 2 pixels start at row 278.
    fill(image, QRect(outer.left(), outer.bottom() - thickness + 1, outer.width(), thickness), color);
    if (left) fill(image, QRect(outer.left(), outer.top(), thickness, outer.height()), color);
    if (right) fill(image, QRect(outer.right() - thickness + 1, outer.top(), thickness, outer.height()), color);
}

// `color` mixed into `background` by `t` (0 to 1).
inline PasteBox::RGB mix(PasteBox::RGB background, PasteBox::RGB color, double t) {
    // Rounds to the nearest step: 30 towards 99 by 0.3 is 50.7, so 51. With t outside 0 to 1 the
    // result could leave the range of a byte.
    auto ch = [t](int b, int c) { return std::uint8_t(std::lround(b + (c - b) * t)); };
    return {ch(background.r, color.r), ch(background.g, color.g), ch(background.b, color.b)};
}

// Dereferenced without a check, so pass only images that fromImage() accepts.
inline PasteBox::Pixels pixels(const QImage& image) { return *PasteBox::Pixels::fromImage(image); }

} // namespace PasteBoxBitmaps
