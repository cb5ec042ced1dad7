#pragma once

#include <QSizeF>

#include <optional>
#include <utility>

// Tells a window being resized from one that has settled at a new size:
// a size that differs from the reference by a point or more must hold
// (within a point) for 0.4 s.
struct WindowSizeWatch {
    enum class Verdict { sameSize, resizing, settled };

    // The window's size in points when the capture started.
    QSizeF reference;
    // A size that differs from the reference and when it was first seen
    // (seconds, monotonic).
    std::optional<std::pair<QSizeF, double>> pending;

    Verdict observe(const QSizeF& size, double now);
};
