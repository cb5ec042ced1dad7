#pragma once

#include <QColor>
#include <QPalette>

// The colours the program's own views share, for light and dark panels.
// Views only.
namespace Appearance {

// Whether the palette is a dark one.
bool isDark(const QPalette& palette);
// The palette's text colour ("primary").
QColor primary(const QPalette& palette);
// Text that steps back: the primary colour at about half strength.
QColor secondary(const QPalette& palette);
// The primary colour at the given opacity.
QColor primary(const QPalette& palette, double opacity);
// The system accent (blue).
QColor accent(const QPalette& palette);
QColor orange(const QPalette& palette);
QColor pink(const QPalette& palette);

} // namespace Appearance
