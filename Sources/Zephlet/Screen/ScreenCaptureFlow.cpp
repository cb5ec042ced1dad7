#include "Zephlet/Screen/ScreenCaptureFlow.h"

#include <QDir>

#include "Platform/Platform.h"
#include "Zephlet/Views/Snapshot.h"

QString CaptureError::name() const {
    QString out = QStringLiteral("ScreenCapture.") + Platform::captureFailureName(m_failure);
    if (!m_detail.isEmpty()) out += QStringLiteral(": ") + m_detail;
    return out;
}

namespace ScreenCaptureFlow {

Task<std::optional<CaptureImage>> capture(QRectF rect, Platform::Screen screen) {
    const Platform::CaptureResult result = co_await Platform::screenCapture().capture(rect, screen, false);
    if (!result.ok()) throw CaptureError(*result.failure, result.detail);
    co_return CaptureImage{result.image, screen.scale, rect};
}

void saveForSnapshot(const QImage& image) {
    if (!Snapshot::isActive()) return;
    const std::optional<QString> folder = Snapshot::directory();
    if (!folder) return;
    image.save(QDir(*folder).filePath(QStringLiteral("capture-image.png")));
}

} // namespace ScreenCaptureFlow
