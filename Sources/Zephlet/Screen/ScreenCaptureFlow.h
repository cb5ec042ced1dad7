#pragma once

#include <QImage>
#include <QRectF>

#include <exception>
#include <optional>

#include "Foundation/Async.h"
#include "Platform/ScreenCapture.h"
#include "Zephlet/CaptureView/CaptureImage.h"

// A capture that gave no image, as the session logs it.
class CaptureError : public std::exception {
public:
    explicit CaptureError(Platform::CaptureFailure failure, QString detail = {})
        : m_failure(failure), m_detail(std::move(detail)) {}
    Platform::CaptureFailure failure() const { return m_failure; }
    // "ScreenCapture.<case>", with the detail after a colon when there is one.
    QString name() const;
    const char* what() const noexcept override { return "screen capture failed"; }

private:
    Platform::CaptureFailure m_failure;
    QString m_detail;
};

// The session's way to the platform's capture.
namespace ScreenCaptureFlow {

// The rectangle without this program's windows, as a CaptureImage at the
// screen's scale; throws CaptureError when there is no image.
Task<std::optional<CaptureImage>> capture(QRectF rect, Platform::Screen screen);
// In a "--snapshot DIR" run, saves the capture as DIR/capture-image.png.
void saveForSnapshot(const QImage& image);

} // namespace ScreenCaptureFlow
