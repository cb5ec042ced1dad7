#pragma once

#include <QImage>
#include <QtGlobal>

#include <cstdint>

// A read-only look at 32-bit pixels stored B, G, R, x per pixel, rows from
// the top: what an X11 Z-pixmap of depth 24 or 32 holds on a little-endian
// machine and what QImage::Format_RGB32 holds, so captured shared memory
// and decoded pictures go through one code path. The fourth byte is never
// read (X servers leave it undefined).
struct BgraView {
    const std::uint8_t* data = nullptr;
    int width = 0;
    int height = 0;
    // Bytes from one row to the next.
    qsizetype stride = 0;

    // Pixels to read: a buffer, a positive size and rows long enough.
    bool usable() const { return data && width > 0 && height > 0 && stride >= qsizetype(width) * 4; }
    const std::uint8_t* row(int y) const { return data + qsizetype(y) * stride; }
    // Integer luma of one pixel, (77 R + 150 G + 29 B) >> 8.
    int luma(int x, int y) const { return lumaAt(row(y) + qsizetype(x) * 4); }
    // The same of the pixel whose B, G, R, x bytes start at `p`.
    static int lumaAt(const std::uint8_t* p) { return (77 * p[2] + 150 * p[1] + 29 * p[0]) >> 8; }

    // A view of a picture: its own pixels when it is RGB32 or ARGB32 (which
    // `keep` then shares), otherwise of `keep` made an RGB32 copy of it.
    // The view lives as long as `keep`.
    static BgraView of(const QImage& image, QImage& keep);

    // An own RGB32 copy of the pixels inside `rect` (clipped to the view),
    // with the fourth byte set opaque; a null image when nothing is left.
    QImage copy(const QRect& rect) const;
    QImage copy() const { return copy(QRect(0, 0, width, height)); }
};
