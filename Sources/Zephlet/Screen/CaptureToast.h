#pragma once

#include <QRectF>
#include <QString>

class QWidget;

// A short message in a small dark panel centred on the pointer's screen,
// gone by itself after a while: frameless, click-through, never focused.
// At most one shows; a new one replaces the last at once.
namespace CaptureToast {

void show(const QString& text, double seconds);
// The toast on screen, or null (tests).
QWidget* current();
// Where a toast of `size` goes: centred on the visible frame of the
// pointer's screen (else the main screen; else 800 × 600), global points.
QRectF frame(const QSizeF& size);

} // namespace CaptureToast
