#pragma once

#include <QImage>
#include <QList>
#include <QRectF>
#include <QSizeF>

#include <cstdint>
#include <functional>
#include <optional>

#include "Zephlet/Scene/Frame.h"
#include "Zephlet/Watch/BgraView.h"
#include "Zephlet/Watch/FrameDiff.h"
#include "Zephlet/Watch/ShiftEstimate.h"
#include "Zephlet/Watch/WindowSizeWatch.h"

// Turns the captured samples of one window into frames, only when the
// picture visibly changed: where it changed, whether it scrolled, where a
// text caret blinks. A caret blinking where one was seen before, and
// samples taken while the window is being resized, make no frame. Used on
// one thread at a time (the capture's queue); callbacks run there.
class FrameSink {
public:
    // `windowSize` reads the window's current size in points (nothing when
    // it cannot tell); without one the size is never watched.
    FrameSink(double scale, std::uint32_t windowID, const QSizeF& referenceSize,
              std::function<std::optional<QSizeF>(std::uint32_t)> windowSize = {});

    // Called once when a resize of the window has settled.
    std::function<void()> onResizeSettled;
    // True after the eighth unchanged sample in a row, false with the next
    // frame (before it is returned).
    std::function<void(bool quiet)> onQuiet;

    // One sample; `now` is monotonic seconds. The frame, or nothing.
    std::optional<Frame> process(const BgraView& pixels, double now);

    double scale() const { return m_scale; }
    int unchangedRun() const { return m_unchangedRun; }
    // Caret spots seen so far, at most three, oldest first.
    const QList<QRectF>& caretBoxes() const { return m_caretBoxes; }

private:
    bool caretOnly(QList<QRectF>& rects, const BgraView& pixels);
    void unchanged();

    double m_scale;
    std::uint32_t m_windowID;
    std::function<std::optional<QSizeF>(std::uint32_t)> m_windowSize;
    int m_unchangedRun = 0;
    FrameDiffState m_diff;
    std::optional<RowProfile> m_lastProfile;
    QImage m_lastImage;
    QList<QRectF> m_caretBoxes;
    WindowSizeWatch m_sizeWatch;
    bool m_resizeNotified = false;
};
