/*
 * Moves the bar's window: it works out a frame for a target, puts the window there at once or in a
 * short slide, and turns mouse presses into drags. place() and follow() ask BarPlacement for a
 * placement and hand it to apply(); slides, drags and anchoring then go through setFrame(), which
 * adjusts the frame and reports it while the window is visible. The anchors, followTurn and
 * lastTarget are shared by these paths, so a new placement or drag first clears the anchors and
 * stops the running slide. Deferred work holds a weak token and does nothing once the object is
 * gone.
 */
#include "Zephlet/InputBar/PanelMotion.h"

#include <cmath>

#include "Platform/Platform.h"
#include "Zephlet/Core/Log.h"

namespace {

// The y axis points up, so y() is the bottom edge and y() plus the height is the top, the reverse
// of what QRectF's own top() and bottom() suggest.
double minY(const QRectF& r) { return r.y(); }
double maxY(const QRectF& r) { return r.y() + r.height(); }

// A smooth start and end, as the desktop's own window moves.
double eased(double t) { return t < 0.5 ? 2 * t * t : 1 - std::pow(-2 * t + 2, 2) / 2; }

} // namespace

PanelMotion::PanelMotion(PanelWindow& window) : m_window(window) {}

// The slide's timer callback captures this, so it is cancelled here; posted work has no handle and
// relies on its weak token expiring.
PanelMotion::~PanelMotion() { stopSlide(); }

std::optional<QRectF> PanelMotion::visibleFrame(const Filler::Target& target) {
    Platform::Screens& screens = Platform::screens();
    return BarPlacement::visibleFrame(target, screens.screens(), screens.pointerLocation());
}

BarPlacement::Placement PanelMotion::currentPlacement(const QSizeF& size, const Filler::Target& target,
                                                      const QRectF& visible) const {
    return BarPlacement::current(size, target, visible, BarPlacement::Rules{spot, decideHeight, followsCaret});
}

QSizeF PanelMotion::barSize() const {
    if (const auto size = m_window.fittingSize()) return *size;
    return m_window.windowFrame().size();
}

std::optional<BarPlacement::Placement> PanelMotion::place(const Filler::Target& target) {
    // Recorded before the screen lookup, so a later re-placement uses this target even when no
    // screen was found now.
    lastTarget = target;
    const auto visible = visibleFrame(target);
    if (!visible) return std::nullopt;
    const QSizeF size = barSize();
    const Placement placement = currentPlacement(size, target, *visible);
    apply(placement, size, false);
    return placement;
}

std::optional<BarPlacement::Placement> PanelMotion::follow(const Filler::Target& target) {
    // Must be worked out before lastTarget is overwritten. A window rectangle that disappeared
    // counts as moved; one that changed its size but kept its x and y does not.
    const bool windowMoved =
        lastTarget && lastTarget->windowRect &&
        (!target.windowRect || target.windowRect->topLeft() != lastTarget->windowRect->topLeft());
    lastTarget = target;
    // The target above is remembered even for a hidden or pressed bar, because finishDrag() and
    // the queued re-placements read it.
    if (!m_window.windowVisible() || dragPendingOrActive()) return std::nullopt;
    const auto visible = visibleFrame(target);
    if (!visible) return std::nullopt;
    const QSizeF size = barSize();
    const Placement candidate = currentPlacement(size, target, *visible);
    const QRectF now = m_window.windowFrame();
    // Compares the edge that stays put, so growth alone is no movement. With a top edge at 540, a
    // height going from 40 to 60 gives a candidate origin of 480: the top is still 540 and dy is
    // 0.
    const double dy = candidate.growsDown ? std::abs(candidate.origin.y() + size.height() - maxY(now))
                                          : std::abs(candidate.origin.y() - minY(now));
    // Typing along a line moves the caret sideways only: the bar stays.
    const bool keepX = BarPlacement::followsCaretSideways(candidate.by) && !windowMoved && dy < 2;
    const double x = keepX ? now.x() : candidate.origin.x();
    // Shifts under two points are ignored as jitter, unless the growth direction flipped: then the
    // other edge must become the anchor, so the placement is applied anyway.
    if (dy < 2 && std::abs(x - now.x()) < 2 && (!lastPlacement || lastPlacement->growsDown == candidate.growsDown))
        return std::nullopt;
    const Placement placement{QPointF(x, candidate.origin.y()), candidate.growsDown, candidate.by};
    apply(placement, size, true);
    return placement;
}

void PanelMotion::apply(const Placement& placement, const QSizeF& size, bool animated) {
    // The number this placement owns. A slide compares it at its end, and a later placement or
    // drag will have raised followTurn by then.
    const int turn = ++followTurn;
    lastPlacement = placement;
    anchoredTop.reset();
    anchoredBottom.reset();
    stopSlide();
    // The edge to keep: an origin of 700 with a height of 40 anchors the top at 740 when growing
    // down, else the bottom at 700.
    const double anchor = placement.growsDown ? placement.origin.y() + size.height() : placement.origin.y();
    const bool growsDown = placement.growsDown;
    const QRectF target(placement.origin, size);
    auto setAnchor = [this, anchor, growsDown] {
        if (growsDown) {
            anchoredTop = anchor;
            anchoredBottom.reset();
        } else {
            anchoredBottom = anchor;
            anchoredTop.reset();
        }
    };
    if (animated && m_window.windowVisible() && !m_window.reduceMotion()) {
        // Slides over kSlide seconds; only a slide not overtaken by a newer
        // placement or drag sets its anchor at the end.
        const QRectF from = m_window.windowFrame();
        const double start = Platform::clock().monotonic();
        auto weak = life();
        m_slide = Platform::scheduler().every(1.0 / 60, [this, weak, from, target, start, turn, setAnchor] {
            if (weak.expired()) return;
            // Progress comes from the clock, not from counting ticks, so a late tick skips ahead
            // instead of lengthening the slide. After 0.025 of 0.1 seconds t is 0.25, which eases
            // to 0.125 of the way.
            const double t = std::min(1.0, (Platform::clock().monotonic() - start) / kSlide);
            const double k = eased(t);
            setFrame(QRectF(from.x() + (target.x() - from.x()) * k, from.y() + (target.y() - from.y()) * k,
                            from.width() + (target.width() - from.width()) * k,
                            from.height() + (target.height() - from.height()) * k));
            if (t < 1) return;
            m_slide.cancel();
            if (followTurn != turn) return;
            setAnchor();
            // The slide ran without anchors; passing the frame through once more applies the new
            // anchor and the check for an overflow at the bottom.
            setFrame(m_window.windowFrame());
        });
        return;
    }
    setFrame(target);
    setAnchor();
}

void PanelMotion::setFrame(const QRectF& requested) {
    Platform::Screens& screens = Platform::screens();
    const auto screen = BarPlacement::screenOf(m_window.windowFrame(), screens.screens());
    const std::optional<QRectF> visible = screen ? std::optional<QRectF>(screen->visibleFrame) : std::nullopt;
    const QRectF frame = BarPlacement::anchored(requested, anchoredTop, anchoredBottom, visible);
    // Concerns a bar that keeps its top and has grown more than half a point below the visible
    // area. The re-placement is queued, since place() would lead straight back into setFrame().
    if (anchoredTop && visible && minY(frame) < minY(*visible) - 0.5 && m_window.windowVisible() && !dragging)
        placeAgainSoon();
    m_window.putFrame(frame);
    if (m_window.windowVisible()) onFrameChange(m_window.windowFrame());
}

void PanelMotion::placeAgainSoon() {
    if (placeAgainQueued) return;
    placeAgainQueued = true;
    auto weak = life();
    Platform::scheduler().post([this, weak] {
        if (weak.expired()) return;
        // Cleared before the checks below, so that returning early does not block later requests.
        placeAgainQueued = false;
        if (!m_window.windowVisible() || dragPendingOrActive() || !lastTarget) return;
        if (const auto placement = place(*lastTarget))
            Log::event(QStringLiteral("placed"), {{QStringLiteral("by"), placement->by},
                                                  {QStringLiteral("why"), QStringLiteral("grew")}});
    });
}

void PanelMotion::placeAgainIfResized() {
    const QSizeF taken = m_window.windowFrame().size();
    auto weak = life();
    Platform::scheduler().post([this, weak, taken] {
        if (weak.expired()) return;
        if (!m_window.windowVisible() || dragPendingOrActive()) return;
        // Without content the fitting size falls back to the size taken at the call, which
        // compares equal, so nothing moves.
        const QSizeF now = m_window.fittingSize().value_or(taken);
        if (now != taken && lastTarget) (void)place(*lastTarget);
    });
}

void PanelMotion::stopSlide() {
    m_slide.cancel();
    m_slide = {};
}

void PanelMotion::moveOrigin(const QPointF& origin) {
    const QRectF now = m_window.windowFrame();
    setFrame(QRectF(origin, now.size()));
}

bool PanelMotion::mouseDown(const QPointF& screenPoint, const QPointF& contentPoint, int clickCount) {
    const bool allowed = dragAllowed(contentPoint);
    // Remembered for the whole press: the drag and release that follow are passed on to the
    // controls as well, wherever the pointer goes.
    passingMouse = !allowed;
    if (!allowed) {
        dragStart.reset();
        return false;
    }
    if (clickCount < 2) {
        dragStart = DragStart{screenPoint, m_window.windowFrame()};
        return true;
    }
    // A double-click sends the bar back to where its rules put it.
    dragStart.reset();
    // The spot has to go first, because place() reads it through currentPlacement(). With no
    // dragStart, the rest of this press is consumed without moving the bar.
    spot.reset();
    if (lastTarget) (void)place(*lastTarget);
    Log::event(QStringLiteral("bar_position_reset"));
    onDragged(std::nullopt);
    return true;
}

bool PanelMotion::mouseDragged(const QPointF& screenPoint) {
    if (passingMouse) return false;
    if (!dragStart) return true;
    const QPointF movement = screenPoint - dragStart->mouse;
    if (!dragging) {
        // The straight-line distance counts: a movement of (2, 2) is about 2.8 and still a click,
        // (3, 0) starts the drag.
        if (std::hypot(movement.x(), movement.y()) < kDragThreshold) return true;
        dragging = true;
        ++followTurn;
        anchoredTop.reset();
        anchoredBottom.reset();
        stopSlide();
    }
    // Added to the starting frame, not to the current one, so the points moved below the threshold
    // are caught up and no error builds up.
    moveOrigin(dragStart->frame.topLeft() + movement);
    return true;
}

bool PanelMotion::mouseUp(const QPointF& screenPoint) {
    if (passingMouse) {
        passingMouse = false;
        return false;
    }
    if (!dragStart) return true;
    const DragStart start = *dragStart;
    dragStart.reset();
    if (!dragging) return true;
    dragging = false;
    moveOrigin(start.frame.topLeft() + (screenPoint - start.mouse));
    onFrameChange(m_window.windowFrame());
    finishDrag(start.frame);
    return true;
}

void PanelMotion::finishDrag(const QRectF& startFrame) {
    if (!lastPlacement || !lastTarget) return;
    std::optional<QRectF> base = lastTarget->windowRect;
    if (!base) base = visibleFrame(*lastTarget);
    if (!base) return;
    const QRectF frame = m_window.windowFrame();
    if (lastTarget->caretRect && BarPlacement::coversCaretLine(frame, *lastTarget->caretRect)) {
        // Dropped over the line being typed: back to where the drag began.
        const double y = lastPlacement->growsDown ? maxY(startFrame) - frame.height() : minY(startFrame);
        // Keeps the edge the bar grows from, in case its height changed during the drag: a start
        // top of 540 and a height of 60 now give y 480.
        apply(Placement{QPointF(startFrame.x(), y), lastPlacement->growsDown, lastPlacement->by}, frame.size(), true);
        Log::event(QStringLiteral("bar_drag"),
                   {{QStringLiteral("kept"), QStringLiteral("false")}, {QStringLiteral("why"), QStringLiteral("covers_caret")}});
        return;
    }
    // Measured between top left corners, with dy counted downwards. A base at x 100 with its top
    // at 900 and a bar at x 150 with its top at 780 give dx 50 and dy 120, whatever the two
    // heights are.
    const BarSpot kept{frame.x() - base->x(), maxY(*base) - maxY(frame)};
    spot = kept;
    lastPlacement = Placement{frame.topLeft(), true, QStringLiteral("dragged")};
    // The drag had cleared both anchors; from here on the dropped bar keeps its top edge and grows
    // down.
    anchoredTop = maxY(frame);
    anchoredBottom.reset();
    Log::event(QStringLiteral("bar_drag"), {{QStringLiteral("kept"), QStringLiteral("true")},
                                            {QStringLiteral("dx"), QString::number(qint64(kept.dx))},
                                            {QStringLiteral("dy"), QString::number(qint64(kept.dy))}});
    onDragged(kept);
}

void PanelMotion::endPress() {
    dragStart.reset();
    dragging = false;
}
