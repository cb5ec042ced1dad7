#pragma once

#include <QColor>
#include <QRectF>
#include <QString>

class QPainter;

// The small line symbols of the tone menu and badge, drawn as paths so
// they need no icon font: "bubble.left", "briefcase", "heart",
// "laptopcomputer", "chevron.down" and "checkmark".
namespace ToneSymbol {

// Draws the symbol centred in `box` (a square fits it best). `weight`
// scales the line width (1: regular, about 1/12 of the box).
void paint(QPainter& painter, const QString& name, const QRectF& box, const QColor& color, double weight = 1);

// Whether the name is one of the symbols above.
bool known(const QString& name);

} // namespace ToneSymbol
