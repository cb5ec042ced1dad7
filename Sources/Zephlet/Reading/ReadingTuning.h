#pragma once

#include <optional>

// How the reader reads one image. The watch reads with `watch()`; the
// capture reading builds its own value (see `capture()`).
struct ReadingTuning {
    // Largest gap, in line heights, between two whole-page observations that
    // still join into one line.
    double maxGapLineHeights = 2.0;
    // Side allowance, in line heights, of the detailed line reading.
    double sideGapLines = 2.0;
    // When set, whole-page observations split at empty stretches at least
    // this many line heights wide.
    std::optional<double> splitGapLines;
    // Keep two observations apart when they stand on different backgrounds.
    bool apartOnOtherBackground = false;
    // Smallest ratio of two em sizes for which the fold still joins lines.
    std::optional<double> minEmRatio;
    // The fold measures each upper line's wrap width against its container.
    bool foldByContainerWidth = false;
    // Line rectangles are evened out by their ink rather than by height alone.
    bool inkCorrected = false;

    bool operator==(const ReadingTuning&) const = default;

    // The watch's preset; made once, never changed.
    static const ReadingTuning& watch();
    // The numbers the capture reading reads a captured region with.
    static ReadingTuning capture();
};
