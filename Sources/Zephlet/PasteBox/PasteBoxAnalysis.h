#pragma once

#include <QDateTime>
#include <QImage>
#include <QPointF>
#include <QRectF>

#include <optional>
#include <variant>

#include "Zephlet/PasteBox/PasteBox.h"
#include "Zephlet/PasteBox/PasteBoxCalibration.h"

// The pixel half of a measurement: from a capture of the chat window's
// lower half to the measured box (or why there is none) and what the
// pixels teach of the caret and text. Pure; runs off the main thread on
// its own copies.
namespace PasteBox {

using Measured = std::variant<Box, Lost>;

struct AnalysisInput {
    QImage image;
    QRectF rect;       // what the image shows, global points
    double scale = 1;  // pixels a point
    Profile profile;
    qint32 pid = 0;
    quint32 windowID = 0;
    QRectF windowFrame;
    std::optional<QPointF> hint; // where the user clicked, global points
    QDateTime now;
};

struct Analysis {
    Measured result = Lost::noCapture;
    Calibration learned; // blank unless a box was measured
};

Analysis analyse(const AnalysisInput& input);

} // namespace PasteBox
