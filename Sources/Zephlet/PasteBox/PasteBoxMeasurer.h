#pragma once

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <memory>
#include <optional>

#include "Foundation/SerialQueue.h"
#include "Platform/Screens.h"
#include "Zephlet/PasteBox/PasteBoxSeams.h"

class Defaults;

// Measures a chat window's input box: captures the window's lower half
// without this program's windows, finds the outlined box in the pixels off
// the main thread ("zephlet.pastebox"), and keeps what the pixels teach of
// the caret and text colours in the settings ("pasteBoxCalibration").
//
// The key's version part is what the desktop tells of the application's
// installed build (on X11 its executable's size and time), so an update
// starts without calibration; "?" where it cannot tell, and then every
// build shares one record per appearance.
class PasteBoxMeasurer final : public PasteBox::Measuring {
public:
    explicit PasteBoxMeasurer(Defaults& defaults);
    ~PasteBoxMeasurer() override;

    std::optional<PasteBox::Calibration> calibration(const QString& bundleID, bool dark) override;
    Task<PasteBox::Measured> measure(qint32 pid, QRectF window, PasteBox::Profile profile,
                                     std::optional<QPointF> hint) override;

    // Removes the record; logs "pastebox_calibrated" with every value
    // absent when there was one. Main thread.
    void forget(const QString& bundleID, bool dark) override;

    static QString key(const QString& bundleID, bool dark);
    // Merges a learned calibration into the store; logs
    // "pastebox_calibrated" when the stored record changes. Main thread.
    void remember(const PasteBox::Calibration& learned, const QString& bundleID, bool dark);

private:
    // One screenshot of `rect` on `screen` without this program's windows,
    // taken once more after a failure.
    static Task<std::optional<QImage>> capture(QRectF rect, Platform::Screen screen);

    Defaults& m_defaults;
    std::shared_ptr<SerialQueue> m_queue;
    // A measure that resumes after the measurer is gone touches nothing of it.
    std::shared_ptr<int> m_life = std::make_shared<int>(0);
};
