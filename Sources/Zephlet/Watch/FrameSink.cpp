/*
 * Turns captured pictures into frames, and yields none when nothing worth reading has changed.
 * process() runs from cheap to costly: a coarse luma grid, the window size, the changed
 * rectangles, the caret test, the scroll estimate, and last the full copy. The stored grid moves
 * on with each sample that passes the size test, while the last image and row profile move on only
 * past the caret test, so the two can stem from different samples.
 */
#include "Zephlet/Watch/FrameSink.h"

#include <algorithm>
#include <cmath>

#include "Foundation/Clock.h"
#include "Foundation/Geometry.h"
#include "Zephlet/Reading/ResizeCarry.h"
#include "Zephlet/Watch/CaretBlink.h"

namespace {

constexpr int kCols = 32;
constexpr int kRows = 24;

// Edges of caret boxes, in points, count as the same within 1.5.
bool near(double a, double b) { return std::fabs(a - b) <= 1.5; }

} // namespace

// A scale of zero or less becomes 1, as the scale is a divisor throughout.
FrameSink::FrameSink(double scale, std::uint32_t windowID, const QSizeF& referenceSize,
                     std::function<std::optional<QSizeF>(std::uint32_t)> windowSize)
    : m_scale(scale > 0 ? scale : 1), m_windowID(windowID), m_windowSize(std::move(windowSize)) {
    m_sizeWatch.reference = referenceSize;
}

// Tells of quiet once per run, at the eighth sample without news. The count goes on, and process()
// uses it to tell when the quiet ends.
void FrameSink::unchanged() {
    ++m_unchangedRun;
    if (m_unchangedRun == 8 && onQuiet) onQuiet(true);
}

// Removes from `rects` those without ink changes and those that show a caret at a known spot; true
// when none is left. A caret at a new spot keeps its rectangle and is noted, so its first change
// still makes a frame and later blinks there do not. Without a last image of the same size,
// `rects` stays untouched.
bool FrameSink::caretOnly(QList<QRectF>& rects, const BgraView& pixels) {
    const int w = pixels.width;
    const int h = pixels.height;
    if (m_lastImage.isNull() || m_lastImage.size() != QSize(w, h)) return false;
    const QSizeF cell(w / m_scale / kCols, h / m_scale / kRows);
    if (!CaretBlink::worthChecking(rects, cell)) return false;
    std::optional<QRectF> noted;
    QList<QRectF> kept;
    for (const QRectF& r : rects) {
        // Changed rectangles end at grid cells; the margin of 6 points takes in ink that reaches
        // over such an edge.
        const QRectF grown = r.adjusted(-6, -6, 6, 6);
        const auto crop = Geometry::pixelRegion(
            QRectF(grown.x() * m_scale, grown.y() * m_scale, grown.width() * m_scale, grown.height() * m_scale),
            m_lastImage.size());
        if (!crop || crop->width() < 2 || crop->height() < 2) {
            kept.append(r);
            continue;
        }
        const QImage old = m_lastImage.copy(*crop);
        const QImage now = pixels.copy(*crop);
        const auto oldGray = ResizeCarry::gray(old, 1);
        const auto newGray = ResizeCarry::gray(now, 1);
        if (old.isNull() || now.isNull() || !oldGray || !newGray) {
            kept.append(r);
            continue;
        }
        const CaretBlink::Ink ink = CaretBlink::ink(*oldGray, *newGray, 1 / m_scale,
                                                    QPointF(crop->x() / m_scale, crop->y() / m_scale));
        if (ink.kind == CaretBlink::Ink::Kind::noInk) continue;
        if (ink.kind == CaretBlink::Ink::Kind::otherInk) {
            kept.append(r);
            continue;
        }
        const QRectF& s = ink.spot;
        const bool known = std::any_of(m_caretBoxes.begin(), m_caretBoxes.end(), [&](const QRectF& b) {
            return near(b.left(), s.left()) && near(b.right(), s.right()) && near(b.top(), s.top()) &&
                   near(b.bottom(), s.bottom());
        });
        if (known) continue;
        kept.append(r);
        noted = s;
    }
    if (noted) {
        m_caretBoxes.append(*noted);
        while (m_caretBoxes.size() > 3)
            m_caretBoxes.removeFirst();
    }
    rects = kept;
    return rects.isEmpty();
}

std::optional<Frame> FrameSink::process(const BgraView& pixels, double now) {
    // Two points between samples, but at least two pixels: 4 pixels at scale 2.
    const int step = std::max(2, int(Geometry::rounded(2 * m_scale)));
    const auto grid = FrameDiff::lumaGrid(pixels, kCols, kRows, step);
    if (!grid) return std::nullopt;
    const int w = pixels.width;
    const int h = pixels.height;
    const bool moved = m_diff.peek(*grid, w, h);

    // The size is asked for only after a visible change or while a verdict is pending. Both
    // returns below leave `m_diff` alone, so the next sample is still compared with the grid from
    // before the resize.
    if ((moved || m_sizeWatch.pending) && m_windowSize) {
        if (const auto size = m_windowSize(m_windowID)) {
            switch (m_sizeWatch.observe(*size, now)) {
            case WindowSizeWatch::Verdict::resizing: return std::nullopt;
            case WindowSizeWatch::Verdict::settled:
                // Told once in the life of the sink, though later samples may be judged settled
                // again.
                if (!m_resizeNotified) {
                    m_resizeNotified = true;
                    if (onResizeSettled) onResizeSettled();
                }
                return std::nullopt;
            case WindowSizeWatch::Verdict::sameSize: break;
            }
        }
    }

    // No previous grid of this pixel size makes the whole picture count as changed.
    const std::vector<float>* previous =
        (m_diff.previous && m_diff.size == QSize(w, h)) ? &*m_diff.previous : nullptr;
    QList<QRectF> rects = FrameDiff::changedRects(previous, *grid, w, h, m_scale, kCols, kRows, 2.0f);
    m_diff.previous = *grid;
    m_diff.size = QSize(w, h);
    if (rects.isEmpty()) {
        unchanged();
        return std::nullopt;
    }

    // Copied before caretOnly() can note a new spot, so the frame carries only those known before
    // it.
    const QList<QRectF> carets = m_caretBoxes;
    if (caretOnly(rects, pixels)) {
        unchanged();
        return std::nullopt;
    }

    std::optional<FrameShift> shift;
    const auto profile = RowProfile::of(pixels);
    if (profile && m_lastProfile) {
        if (const auto found = ShiftEstimate::estimate(*m_lastProfile, *profile)) {
            const long long wl = w;
            // Columns are eighths of the width. At 1600 pixels and scale 2, columns 1 to 6 span
            // pixels 200 to 1400, so points 100 to 700.
            const double left = double(found->firstColumn * wl / 8) / m_scale;
            const double right = double((found->lastColumn + 1) * wl / 8) / m_scale;
            shift = FrameShift{found->dy / m_scale, found->top / m_scale, found->bottom / m_scale, left, right, {}, {}};
            // Inside the shifted columns only the residual bands that meet a changed rectangle
            // remain; the shift accounts for the rest. Outside them, rectangles stay as they were.
            // The list may end up empty, and the frame still goes out with its shift.
            QList<QRectF> rebuilt;
            for (const auto& [lo, hi] : found->residual) {
                const QRectF band(left, lo / m_scale, right - left, (hi - lo) / m_scale);
                if (std::any_of(rects.begin(), rects.end(),
                                [&](const QRectF& r) { return Geometry::intersection(band, r).has_value(); }))
                    rebuilt.append(band);
            }
            for (const QRectF& r : rects)
                if (r.center().x() < left || r.center().x() >= right) rebuilt.append(r);
            rects = rebuilt;
        }
    }
    m_lastProfile = profile;

    QImage image = pixels.copy();
    // The new grid is already stored, so without this reset the change would be lost. Now the next
    // sample counts as wholly changed.
    if (image.isNull()) {
        m_diff = {};
        m_lastProfile.reset();
        m_lastImage = QImage();
        m_caretBoxes.clear();
        return std::nullopt;
    }
    // Checked before the count is cleared, so the end of quiet is told only after a run long
    // enough to have been told as quiet.
    if (m_unchangedRun >= 8 && onQuiet) onQuiet(false);
    m_unchangedRun = 0;
    m_lastImage = image;

    Frame frame;
    frame.image = std::move(image);
    frame.scale = m_scale;
    frame.changed = rects;
    frame.at = Platform::clock().now();
    frame.shift = shift;
    frame.caretSpots = carets;
    return frame;
}
