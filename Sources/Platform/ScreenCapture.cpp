/*
 * Holds the arithmetic that captures share and the check that turns a stored permission request
 * into a one-time answer: consumeJustGranted takes the stored time out of the settings and lets
 * justGranted judge it.
 */
#include "Platform/ScreenCapture.h"

#include <cmath>

namespace Platform {

QString captureFailureName(CaptureFailure failure) {
    switch (failure) {
    case CaptureFailure::displayNotFound: return QStringLiteral("displayNotFound");
    case CaptureFailure::unsupported: return QStringLiteral("unsupported");
    case CaptureFailure::failed: return QStringLiteral("failed");
    }
    return {};
}

namespace CaptureRules {

QRectF sourceRect(const QRectF& rect, const QRectF& screenFrame) {
    const double screenTop = screenFrame.y() + screenFrame.height();
    const double rectTop = rect.y() + rect.height();
    // On a screen at y 0 with height 900, a rect at y 100 with height 200 has its top at 300, so
    // it starts 600 below the screen's top edge.
    return {rect.x() - screenFrame.x(), screenTop - rectTop, rect.width(), rect.height()};
}

QSize pixelSize(const QRectF& rect, double scale) {
    return {int(std::trunc(rect.width() * scale)), int(std::trunc(rect.height() * scale))};
}

std::optional<Screen> find(const QList<Screen>& screens, const Screen& screen) {
    for (const Screen& s : screens)
        if (s.frame == screen.frame) return s;
    return std::nullopt;
}

bool justGranted(double requestedAt, double now, bool granted) {
    return granted && requestedAt <= now && now - requestedAt < 600;
}

} // namespace CaptureRules

bool consumeJustGranted(const PermissionRequestStore& store, double now, bool granted) {
    const double t = store.read ? store.read() : 0;
    if (!(t > 0)) return false;
    // Removed before the verdict, so a refused or stale request is used up as well and a later
    // call finds nothing.
    if (store.remove) store.remove();
    return CaptureRules::justGranted(t, now, granted);
}

} // namespace Platform
