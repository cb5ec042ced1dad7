#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <functional>
#include <memory>
#include <optional>

#include "Foundation/Scheduler.h"
#include "Zephlet/InputBar/BarPlacement.h"

// What the bar's placement needs of its window, in the program's
// coordinates (origin bottom left, y up). The input panel answers for its
// Qt window; tests answer with a plain rectangle.
class PanelWindow {
public:
    virtual ~PanelWindow() = default;
    virtual QRectF windowFrame() const = 0;
    // Gives the window exactly this frame (already anchored by the caller).
    virtual void putFrame(const QRectF& frame) = 0;
    virtual bool windowVisible() const = 0;
    // The size the bar's content wants; none without content.
    virtual std::optional<QSizeF> fittingSize() const = 0;
    // The desktop asks for less motion: placements jump instead of sliding.
    virtual bool reduceMotion() const { return false; }
};

// The input panel's placement, following and dragging, without a window
// of its own: where the bar goes for a target, how it follows the caret and
// the window without jitter, which edge stays put while its content grows,
// and how a drag becomes the application's remembered spot. The panel
// (a view) owns one and feeds it its window's events; everything runs on
// the main thread, and deferred work runs on the platform scheduler.
class PanelMotion {
public:
    using Placement = BarPlacement::Placement;

    explicit PanelMotion(PanelWindow& window);
    virtual ~PanelMotion();
    PanelMotion(const PanelMotion&) = delete;
    PanelMotion& operator=(const PanelMotion&) = delete;

    // --- Callbacks (no-ops until set). ---

    // The frame after every visible change; none after ordering out.
    std::function<void(std::optional<QRectF>)> onFrameChange = [](std::optional<QRectF>) {};
    // A drag ended with a new spot, or the spot was reset (none).
    std::function<void(std::optional<BarSpot>)> onDragged = [](std::optional<BarSpot>) {};
    // Whether a mouse-down at this point of the content (origin top left)
    // may start a drag.
    std::function<bool(QPointF)> dragAllowed = [](QPointF) { return true; };

    // --- State. ---

    std::optional<double> anchoredTop;    // the top edge kept while the content grows
    std::optional<double> anchoredBottom; // else the bottom edge kept
    int followTurn = 0;                   // counts placements and drags
    std::optional<BarSpot> spot;          // the current application's remembered spot
    std::optional<double> decideHeight;   // the least height reserved when choosing below or above
    bool followsCaret = true;             // the bar follows the caret inside fields
    struct DragStart {
        QPointF mouse; // screen point of the mouse-down
        QRectF frame;  // the bar's frame then
    };
    std::optional<DragStart> dragStart;
    bool dragging = false;
    bool passingMouse = false; // the current press belongs to a control of the bar
    std::optional<Filler::Target> lastTarget;
    std::optional<Placement> lastPlacement;
    bool placeAgainQueued = false;

    // Movement after a mouse-down before it counts as a drag, in points.
    static constexpr double kDragThreshold = 3;
    // How long a placement slides, in seconds.
    static constexpr double kSlide = 0.1;

    // --- Placement (the coordinator's entry points go through the panel). ---

    // Places the bar for the target at once; none (nothing applied) when
    // no screen is known.
    std::optional<Placement> place(const Filler::Target& target);
    // Re-places a visible bar after the caret, field or window moved;
    // the placement applied, or none when nothing changed.
    std::optional<Placement> follow(const Filler::Target& target);
    // The rules with this panel's spot, reserved height and caret following.
    Placement currentPlacement(const QSizeF& size, const Filler::Target& target, const QRectF& visible) const;
    // The visible frame of the target's screen (Platform::screens()).
    static std::optional<QRectF> visibleFrame(const Filler::Target& target);
    // Moves the bar and records the placement and the edge to keep.
    void apply(const Placement& placement, const QSizeF& size, bool animated);
    // Every frame change passes here: anchors and the right-edge pull-back
    // apply, an overflow past the screen's bottom asks for a re-placement,
    // and a visible frame is reported.
    void setFrame(const QRectF& frame);
    // One re-placement on the next turn (at most one queued).
    void placeAgainSoon();
    // Re-places on the next turn when the content's size changed meanwhile.
    void placeAgainIfResized();
    // The content's fitting size, or the frame's size without content.
    QSizeF barSize() const;

    // --- Dragging (events in screen points; content points top-left). ---

    // Each answers whether it consumed the event; an event not consumed
    // goes on to the bar's controls.
    bool mouseDown(const QPointF& screenPoint, const QPointF& contentPoint, int clickCount);
    bool mouseDragged(const QPointF& screenPoint);
    bool mouseUp(const QPointF& screenPoint);
    // A drag ended: keep the spot, or undo a drop over the caret's line.
    void finishDrag(const QRectF& startFrame);
    // Ordering out ends any press or drag.
    void endPress();
    bool dragPendingOrActive() const { return dragging || dragStart.has_value(); }

protected:
    PanelWindow& m_window;

private:
    void moveOrigin(const QPointF& origin);
    void stopSlide();
    std::weak_ptr<int> life() const { return m_life; }

    std::shared_ptr<int> m_life = std::make_shared<int>(0);
    Platform::TimerHandle m_slide;
};
