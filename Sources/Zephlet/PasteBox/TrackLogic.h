#pragma once

#include <QList>
#include <QPointF>
#include <QRectF>

#include <limits>
#include <optional>
#include <variant>

#include "Zephlet/PasteBox/PasteBox.h"

namespace PasteBox {

// The rules that follow a chat window: each observation, with the time
// (monotonic seconds), changes the state and yields outputs. A move begins
// with one moveBegan and ends, once the window has been quiet long enough
// with the button up, with one re-measure carrying the move's reason.
// Pure.
struct TrackLogic {
    struct Output {
        enum Kind { remeasure, moveBegan, gone };
        Kind kind = moveBegan;
        Remeasure why = Remeasure::windowMoved; // with remeasure
        bool operator==(const Output&) const = default;
        static Output again(Remeasure why) { return {remeasure, why}; }
    };
    using Outputs = QList<Output>;

    static constexpr double kNever = std::numeric_limits<double>::infinity();

    QRectF frame;
    // A press here starts a resize of the input area: 50 points above the
    // text area, 20 points wider on each side; moves with the window.
    QRectF dividerBand;
    std::optional<Remeasure> moving;
    double quietUntil = -kNever;
    bool offscreen = false;
    bool pressedOnDivider = false;
    std::optional<double> appearanceAt;

    static TrackLogic following(const Box& box, const QRectF& frame);

    bool busy() const { return moving || appearanceAt; }

    // The window's frame as listed, or nothing when it is not shown.
    Outputs seen(const std::optional<QRectF>& frame, double now);
    // The window is no longer listed at all.
    Outputs vanished() const;
    Outputs tick(double now, bool mouseHeld);
    Outputs mouseDown(const QPointF& location);
    Outputs dragged();
    Outputs mouseUp(double now, bool inWindow);
    Outputs spaceChanged(double now);
    Outputs activated() const;
    Outputs appearanceChanged(double now);

private:
    Outputs begin(Remeasure why, double quiet, double now);
};

} // namespace PasteBox
