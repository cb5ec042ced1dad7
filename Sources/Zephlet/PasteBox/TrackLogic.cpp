/*
 * Turns observations of a window into the beginning and end of a move. An observation that starts
 * one sets `moving` to its reason and `quietUntil` to the earliest end; only tick() clears
 * `moving`, so it has to be called regularly and on the same clock. A changed look has its own
 * deadline, appearanceAt, which tick() serves as well.
 */
#include "TrackLogic.h"

#include <algorithm>
#include <cmath>

namespace PasteBox {

namespace {

constexpr double kSettle = 0.08;      // a move is over after this long without change
constexpr double kSpaceSettle = 0.15; // a desktop switch takes longer to draw
constexpr double kAppearanceDelay = 0.3;

} // namespace

TrackLogic TrackLogic::following(const Box& box, const QRectF& frame) {
    TrackLogic logic;
    logic.frame = frame;
    // A text area at x 100, y 50, sized 300 by 80, gives a band at x 80, y 130, sized 340 by 50.
    const QRectF& text = box.textArea;
    // Global y grows upwards: the band lies on the text area's top edge.
    logic.dividerBand = QRectF(text.left() - 20, text.bottom(), text.width() + 40, 50);
    return logic;
}

// During a move the first reason stands and the quiet time can only grow.
TrackLogic::Outputs TrackLogic::begin(Remeasure why, double quiet, double now) {
    quietUntil = std::max(quietUntil, now + quiet);
    if (moving) return {};
    moving = why;
    return {Output{Output::moveBegan}};
}

TrackLogic::Outputs TrackLogic::seen(const std::optional<QRectF>& seenFrame, double now) {
    if (!seenFrame) {
        offscreen = true;
        // No quiet time is needed: `offscreen` itself holds tick() back until the window shows
        // again.
        return begin(Remeasure::windowMoved, 0, now);
    }
    if (offscreen) {
        offscreen = false;
        frame = *seenFrame;
        return begin(Remeasure::windowMoved, kSettle, now);
    }
    const QRectF& f = *seenFrame;
    if (std::abs(f.x() - frame.x()) < 0.5 && std::abs(f.y() - frame.y()) < 0.5 &&
        std::abs(f.width() - frame.width()) < 0.5 && std::abs(f.height() - frame.height()) < 0.5)
        return {};
    // Must come before `frame` is replaced, as the shift is measured from the old one.
    dividerBand.translate(f.x() - frame.x(), f.y() - frame.y());
    frame = f;
    // Assigned outright because begin() only raises it; this also brings an endless wait from
    // dragged() down to 0.08 s.
    quietUntil = now + kSettle;
    return begin(Remeasure::windowMoved, kSettle, now);
}

TrackLogic::Outputs TrackLogic::vanished() const {
    Outputs out;
    if (!moving) out.append(Output{Output::moveBegan});
    out.append(Output::again(Remeasure::windowMoved));
    out.append(Output{Output::gone});
    return out;
}

TrackLogic::Outputs TrackLogic::tick(double now, bool mouseHeld) {
    Outputs out;
    if (moving) {
        // This return also holds back a due appearance re-measure until the move is over.
        if (mouseHeld || offscreen || now < quietUntil) return out;
        out.append(Output::again(*moving));
        moving.reset();
    }
    if (appearanceAt && *appearanceAt <= now) {
        appearanceAt.reset();
        out.append(Output::again(Remeasure::appearanceChanged));
    }
    return out;
}

TrackLogic::Outputs TrackLogic::mouseDown(const QPointF& location) {
    pressedOnDivider = dividerBand.contains(location);
    return {};
}

TrackLogic::Outputs TrackLogic::dragged() {
    if (!pressedOnDivider || moving) return {};
    moving = Remeasure::mouseUp;
    // Resizing the input area need not change the window's frame, so the button's release has to
    // set the end.
    quietUntil = kNever;
    return {Output{Output::moveBegan}};
}

TrackLogic::Outputs TrackLogic::mouseUp(double now, bool inWindow) {
    Outputs out;
    // Ending a divider drag starts a full settle time. Another move is never prolonged past 0.08
    // s: released at 10, a quiet time of 10.15 or infinity becomes 10.08, and one of 9.9 becomes
    // 10. A plain click in the window re-measures at once.
    if (moving == Remeasure::mouseUp && pressedOnDivider)
        quietUntil = now + kSettle;
    else if (moving)
        quietUntil = std::max(now, std::min(now + kSettle, quietUntil));
    else if (inWindow)
        out.append(Output::again(Remeasure::mouseUp));
    pressedOnDivider = false;
    return out;
}

TrackLogic::Outputs TrackLogic::spaceChanged(double now) {
    quietUntil = std::max(quietUntil, now + kSpaceSettle);
    if (moving) {
        // Unlike begin(), a desktop switch replaces the reason of a move under way.
        moving = Remeasure::spaceChanged;
        return {};
    }
    moving = Remeasure::spaceChanged;
    return {Output{Output::moveBegan}};
}

TrackLogic::Outputs TrackLogic::activated() const {
    // The re-measure that ends the move will serve for this too.
    if (moving) return {};
    return {Output::again(Remeasure::appActivated)};
}

TrackLogic::Outputs TrackLogic::appearanceChanged(double now) {
    // Each change restarts the delay: changes at 1.0 and 1.2 give one re-measure, due at 1.5.
    appearanceAt = now + kAppearanceDelay;
    return {};
}

} // namespace PasteBox
