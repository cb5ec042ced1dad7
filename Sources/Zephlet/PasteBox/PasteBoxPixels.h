#pragma once

#include <QByteArray>
#include <QImage>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QStringList>

#include <cstdint>
#include <cstdlib>
#include <optional>

#include "Zephlet/PasteBox/PasteBox.h"
#include "Zephlet/Reading/ImagePreparation.h"

// The pixel tests that find a chat application's input box in a capture
// of its window and read what it holds. Bitmap coordinates: origin at the
// top-left pixel, y down. Stateless; any thread. Every index is checked
// against the bitmap, so any size (1 x 1 included) and any probe column
// is safe.
namespace PasteBox {

// A capture's pixels: premultiplied RGBA, rows top first, stride width x 4
// (the reading code's byte layout). One copy of the image, shared on copy.
class Pixels {
public:
    // Nothing for an empty image.
    static std::optional<Pixels> fromImage(const QImage& image);
    // Width x height pixels from raw bytes in that layout; nothing when
    // the sizes do not fit the bytes.
    static std::optional<Pixels> fromBytes(int width, int height, const QByteArray& rgba);

    int width() const { return m_width; }
    int height() const { return m_height; }
    QRect bounds() const { return QRect(0, 0, width(), height()); }
    // The first byte of row y (4 bytes a pixel); y must lie inside.
    const std::uint8_t* row(int y) const { return m_data + qsizetype(y) * m_width * 4; }
    // Every pixel of row y from column x0 up to x1 (excluded) is exactly
    // `color` (alpha ignored); the range must lie inside. The scans step
    // over rows of plain background with it, since a text area is mostly
    // that.
    bool rowIs(int y, int x0, int x1, RGB color) const {
        const std::uint8_t* p = row(y) + qsizetype(x0) * 4;
        const std::uint8_t* end = row(y) + qsizetype(x1) * 4;
        unsigned difference = 0;
        // No early exit, so that the loop runs over many pixels at once.
        for (; p < end; p += 4)
            difference |= unsigned(p[0] ^ color.r) | unsigned(p[1] ^ color.g) | unsigned(p[2] ^ color.b);
        return difference == 0;
    }
    // The pixel's colour (alpha ignored); (x, y) must lie inside.
    RGB at(int x, int y) const {
        const std::uint8_t* p = row(y) + qsizetype(x) * 4;
        return RGB{p[0], p[1], p[2]};
    }

private:
    // The scans read every pixel of a text area several times, so the
    // bytes' address and size are kept here rather than asked of the image
    // each time. Copies share the image's bytes, which are never written,
    // so the address stays good for every copy.
    explicit Pixels(ReadingOCR::RgbaBytes bytes)
        : m_bytes(std::move(bytes)), m_data(m_bytes.data()), m_width(m_bytes.width()), m_height(m_bytes.height()) {}
    ReadingOCR::RgbaBytes m_bytes;
    const std::uint8_t* m_data = nullptr;
    int m_width = 0;
    int m_height = 0;
};

// Every channel differs by at most `tolerance`.
inline bool matches(RGB p, RGB c, int t) {
    return std::abs(int(p.r) - c.r) <= t && std::abs(int(p.g) - c.g) <= t && std::abs(int(p.b) - c.b) <= t;
}
// The pixel is a mix of the background and the caret colour (an
// anti-aliased caret edge).
bool caretBlend(RGB pixel, RGB background, RGB caret, int tolerance);
// How far the pixel lies from the background towards `color`, 0 to 1, in
// the channel where the two differ most (0 when they do not differ).
double blendFactor(RGB pixel, RGB background, RGB color);
// Typed text rather than the box's own background or caret.
bool isInk(RGB pixel, const Profile& profile);

// The outlined input box (outer edge rectangle) drawn in `border`,
// searched along the probe column (7/10 of the width when absent).
std::optional<QRect> findBorder(const Pixels& pixels, RGB border, std::optional<int> probeX = std::nullopt);

// At most 3 ink pixels in the area (a stray dot is no draft). An area
// that misses the bitmap is not called empty.
bool isEmpty(const Pixels& pixels, const QRectF& area, const Profile& profile);

// The pixels that are neither background nor caret, and "(x,y)=r,g,b" of
// the first `limit` of them.
struct InkSample {
    int count = 0;
    QStringList first;
};
InkSample inkSample(const Pixels& pixels, const QRectF& area, const Profile& profile, int limit);

// Where the draft's last text line ends: the caret's column when one is
// seen right of the ink, else one point after the last ink; `top` and
// `bottom` are that line's rows.
struct DraftEnd {
    QPointF end;
    int top = 0;
    int bottom = 0;
    bool operator==(const DraftEnd&) const = default;
};
std::optional<DraftEnd> draftEnd(const Pixels& pixels, const QRectF& area, const Profile& profile, double scale);

} // namespace PasteBox
