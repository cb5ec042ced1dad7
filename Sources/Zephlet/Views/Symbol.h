#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

// The small symbols the program's windows draw (check mark, chevron,
// warning triangle, the settings tool bar's four), shipped as SVGs under
// ":/icons/symbols/<name>.svg" and tinted at draw time, so one file serves
// light and dark palettes. Views only.
namespace Symbol {

// Whether a symbol of that name ships.
bool exists(const QString& name);
// The symbol in `colour`, `size` pixels square, at the device pixel ratio;
// an empty pixmap for an unknown name.
QPixmap pixmap(const QString& name, const QColor& colour, int size, qreal devicePixelRatio = 1.0);
// The same for an SVG at any resource path (the capture toolbar's symbols
// live under ":/icons/capture/").
QPixmap pixmapFromFile(const QString& path, const QColor& colour, int size, qreal devicePixelRatio = 1.0);
// An icon of the symbol for buttons: normal in `colour`, checked and
// active in `checked`.
QIcon icon(const QString& name, const QColor& colour, const QColor& checked, int size);

} // namespace Symbol
