#pragma once

#include <QImage>
#include <QSizeF>
#include <QWidget>

#include <functional>
#include <optional>

#include "Zephlet/CaptureView/CaptureImage.h"

// What the session needs of a capture's translation view: any widget that
// reads its capture, translates it and shows an image or a text page. It
// starts its work as soon as it is made.
class CaptureTranslationViewing : public QWidget {
public:
    using QWidget::QWidget;

    virtual CapturePage page() const = 0;
    // Setting the page already shown does nothing.
    virtual void setPage(CapturePage page) = 0;
    virtual CaptureTranslationPhase phase() const = 0;
    // Called once for every change of phase, after the view caught up.
    std::function<void(const CaptureTranslationPhase&)> onPhaseChange;
    virtual QSizeF preferredTextPageSize() const = 0;
    // The capture with the translation painted over it; none when that
    // fails. Meaningful only once done.
    virtual std::optional<QImage> translatedImage() const = 0;
};
