#pragma once

#include <QList>
#include <QRectF>

class QWidget;

// The Tab order of a dialog window as the user reads it: every focusable
// widget that is shown, row by row from the top, each row in the window's
// reading direction, the page's widgets before the window's own tool bar,
// wrapping at both ends. Gathered anew on every step, so it always follows
// what is on screen. Views only.
namespace KeyLoop {

// Widgets whose vertical centres are less than this far apart share a row.
inline constexpr qreal kRowTolerance = 6;

// The reading order of frames (window coordinates, y down): indexes into
// `frames`, top row first, each row left to right (right to left when
// `rightToLeft`); equal positions keep their given order.
QList<int> readingOrder(const QList<QRectF>& frames, bool rightToLeft);

// Whether the widget takes part: it takes the focus by Tab, is enabled and
// shown within its window, and is neither a label nor a scroll area, scroll
// bar or viewport around other widgets.
bool isStop(const QWidget* widget);

// The stops of `window` in loop order: those inside `content` (the page)
// first, then the others (the tool bar). Without `content` the whole window
// counts as the page.
QList<QWidget*> stops(QWidget* window, QWidget* content = nullptr);

// The widget Tab (forward) or Shift-Tab should focus after `current`;
// nothing when `current` is no stop of the window (the caller then lets
// Qt's own chain decide). A widget that is the focus proxy of a stop
// (the line edit inside an editable combo box) counts as that stop.
QWidget* step(QWidget* current, QWidget* window, QWidget* content, bool forward);

} // namespace KeyLoop
