#pragma once

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QPainterPath>
#include <QPointF>

// The tray icon: a speech bubble with its tail at the lower right and a T
// inside, drawn from shapes in design units (the bubble centred at x 512,
// y downward) scaled into an 18-unit square.
//
// A Linux panel does not tint the icon for its own colours and says
// nothing about them, so every state carries both a light and a dark part
// and reads on a light panel as on a dark one:
// - enabled (the input bar is on): an accent bubble with a white T;
// - not enabled: a white bubble inside a dark outline, with a dark T;
// - red (Accessibility missing): the same in red;
// - badge (an update): an orange dot at the upper right, cut free of the
//   bubble by a clear ring.
namespace MenuBarIcon {

// The bubble's outline with its tail, closed, in design units.
QPainterPath bubblePath(int steps = 240);
// The T with rounded corners, closed, in design units.
QPainterPath tPath();
// The unit tangent of the bubble's superellipse at parameter t.
QPointF tangent(double t);

// The icon drawn at `pixels` × `pixels`.
QImage image(bool enabled, bool red, bool badge, int pixels);
// The icon at the sizes trays ask for.
QIcon icon(bool enabled, bool red, bool badge);

} // namespace MenuBarIcon
