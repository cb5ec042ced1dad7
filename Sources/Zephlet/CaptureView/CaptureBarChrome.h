#pragma once

class QWidget;

// The look the capture's floating bars share (the tool bar and the
// annotation style bar): a dark rounded plate with a faint light rim.
namespace CaptureBarChrome {
// Paints the plate over the whole widget; call from its paintEvent.
void paintBackground(QWidget& bar);
} // namespace CaptureBarChrome
