#pragma once

#include <QPointF>
#include <QRectF>
#include <QString>

#include <functional>
#include <optional>

#include "Foundation/Async.h"
#include "Zephlet/PasteBox/PasteBox.h"
#include "Zephlet/PasteBox/PasteBoxAnalysis.h"
#include "Zephlet/PasteBox/PasteBoxCalibration.h"

namespace PasteBox {

// How the session measures (PasteBoxMeasurer in the program, fakes in
// tests).
class Measuring {
public:
    virtual ~Measuring() = default;
    // What was learned earlier for the application's current version and
    // this appearance.
    virtual std::optional<Calibration> calibration(const QString& bundleID, bool dark) = 0;
    // Measures the input box of the window at `window` (global points);
    // `hint` is where the user clicked, when the measure follows a click.
    virtual Task<Measured> measure(qint32 pid, QRectF window, Profile profile, std::optional<QPointF> hint) = 0;
    // Drops what was learned for the application's current version and
    // this appearance, once it no longer matches what the application
    // draws; the next measurement learns afresh.
    virtual void forget(const QString& bundleID, bool dark) {
        (void)bundleID;
        (void)dark;
    }
};

// How the session follows the chat window (PasteBoxTracker).
class Tracking {
public:
    virtual ~Tracking() = default;
    std::function<void()> onMoveBegan;
    std::function<void(Remeasure)> onRemeasure;
    virtual void start(const Box& box) = 0;
    virtual void stop() = 0;
};

} // namespace PasteBox
