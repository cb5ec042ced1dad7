#pragma once

#include <QImage>
#include <QRectF>
#include <QSize>
#include <QString>

#include <optional>

#include "Foundation/Async.h"
#include "Platform/Screens.h"

namespace Platform {

// Why a capture gave no image.
enum class CaptureFailure {
    displayNotFound, // no display is that screen (it went away)
    unsupported,     // the desktop cannot capture (no X11)
    failed,          // the display server refused or the connection broke
};
QString captureFailureName(CaptureFailure failure);

// What a capture answers: the image, or why there is none.
struct CaptureResult {
    QImage image;
    std::optional<CaptureFailure> failure;
    QString detail; // for the log; never shown

    bool ok() const { return !failure; }
    static CaptureResult failedWith(CaptureFailure f, QString detail = {}) { return {QImage(), f, std::move(detail)}; }
};

// Single screenshots of a rectangle of one screen, the one capture of the
// program (screen translation, the paste box, the input bar's measure).
class ScreenCapture {
public:
    virtual ~ScreenCapture() = default;

    // Captures `rect` (global program coordinates: points, origin bottom
    // left, y up) of `screen` at the screen's scale, without the cursor.
    // Unless `includingOurselves`, none of this program's windows (the
    // selection overlay, its toolbar, panels) appear: what is beneath them
    // shows. Called on the main thread; the pixels are read off it and the
    // result arrives on the main thread. Never throws: failures are values.
    virtual Task<CaptureResult> capture(QRectF rect, Screen screen, bool includingOurselves) = 0;

    // Opens the desktop's screen-capture privacy settings, where there are
    // any (none on Linux: it does nothing).
    virtual void openSettings() {}
};

// The pure rules every implementation shares.
namespace CaptureRules {

// `rect` (global, y up) in the display's own coordinates: points, origin
// at the display's top-left corner, y down.
QRectF sourceRect(const QRectF& rect, const QRectF& screenFrame);
// The image size: each side times the scale, truncated toward zero.
QSize pixelSize(const QRectF& rect, double scale);
// The screen among `screens` that is `screen` (same frame), if any.
std::optional<Screen> find(const QList<Screen>& screens, const Screen& screen);

// Whether a permission request stored at `requestedAt` (seconds since
// 1970, 0 or less when none) was granted just now: granted, not in the
// future and less than ten minutes ago.
bool justGranted(double requestedAt, double now, bool granted);

} // namespace CaptureRules

// Reads and removes the time of the last permission request (the setting
// "screenPermissionRequestedAt") and answers whether the permission was
// granted shortly after it. The caller hands the settings access in, since
// the settings store lives above this layer.
struct PermissionRequestStore {
    std::function<double()> read;  // 0 when absent
    std::function<void()> remove;
};
bool consumeJustGranted(const PermissionRequestStore& store, double now, bool granted);

} // namespace Platform
