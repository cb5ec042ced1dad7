#pragma once

#include <QColor>
#include <QFont>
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

// The text styles of the program's own windows, in the sizes their
// layouts are made for (pixels): title 20 bold-capable, headline 13
// semibold, body 13, callout 12, subheadline 11, caption 10.
// A plain light or dark palette for previews (saved pictures of views in
// either look, whatever the desktop's).
QPalette previewPalette(bool dark);

enum class TextStyle { title3, headline, body, callout, subheadline, caption };
QFont font(TextStyle style, const QFont& base);

} // namespace Appearance
