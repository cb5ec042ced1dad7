#pragma once

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>

#include "Platform/Screens.h"
#include "Zephlet/Core/Prefs.h"
#include "Zephlet/Keys/FillerTarget.h"

// Where the input bar goes: the rules that put it under (or over) the
// focused field, the application's input box or input area, the caret, the
// window or the screen, and the remembered spot the user dragged it to.
// Pure functions in the program's coordinates (origin bottom left of the
// main screen, y up: "below" means a smaller y); the panel converts at its
// window's edge.
namespace BarPlacement {

// A place for the bar, and the rule that chose it.
struct Placement {
    QPointF origin;        // the bar's bottom-left corner
    bool growsDown = true; // hangs from its top edge (else stands on its bottom edge)
    QString by;            // the rule's name, logged as is
    bool operator==(const Placement&) const = default;
};

// What the rules read besides the target: the remembered spot of the
// application, the least height to reserve when deciding between below and
// above, and whether the bar follows the caret inside fields.
struct Rules {
    std::optional<BarSpot> spot;
    std::optional<double> decideHeight;
    bool followsCaret = true;
};

// The gap between the bar and the rectangle it hangs under or stands on.
inline constexpr double kGap = 6;

// The placement rules for a bar of `size` at `target` on a screen whose
// visible frame is `visible`.
Placement current(const QSizeF& size, const Filler::Target& target, const QRectF& visible, const Rules& rules);

// The visible frame of the screen the target is on: the first screen whose
// frame meets the target's caret (else field, input box, window), else the
// one under the pointer, else the main screen; none without screens.
std::optional<QRectF> visibleFrame(const Filler::Target& target, const QList<Platform::Screen>& screens,
                                   const QPointF& pointer);

// The screen a window frame is on: the one it overlaps most, else the main
// screen; none without screens.
std::optional<Platform::Screen> screenOf(const QRectF& frame, const QList<Platform::Screen>& screens);

// Every frame change of the bar passes here: the anchored edge stays put
// (the top, else the bottom) whatever the new height, and a frame past the
// screen's visible right edge is pulled back to end there, never left of
// the visible left edge.
QRectF anchored(QRectF frame, std::optional<double> anchoredTop, std::optional<double> anchoredBottom,
                const std::optional<QRectF>& screenVisible);

// Whether a bar frame lies across the caret's line (the caret widened by
// 2 points above and below): it would hide what the user is typing.
bool coversCaretLine(const QRectF& frame, const QRectF& caret);

// The rules that follow the caret sideways; a bar placed by them keeps its
// x while the caret moves along a line.
bool followsCaretSideways(const QString& by);

} // namespace BarPlacement
