/*
 * Captures the chat's text area and judges its pixels, once for a single reading or repeatedly
 * while waiting for text to appear or disappear. Both waits capture, test, sleep for kPoll and
 * only then look at the clock. So at least one capture is tried however short the limit, and a
 * wait can overrun it by about one capture and one sleep.
 */
#include "PasteBoxLanding.h"

#include "Platform/Platform.h"
#include "Platform/ScreenCapture.h"
#include "Platform/WindowWatch.h"
#include "Zephlet/Core/Log.h"
#include "Zephlet/PasteBox/PasteBoxWindows.h"

namespace PasteBox {

namespace {

Task<std::optional<QImage>> captureTile(QRectF rect, Platform::Screen screen) {
    const Platform::CaptureResult result = co_await Platform::screenCapture().capture(rect, screen, false);
    if (result.ok() && !result.image.isNull()) co_return result.image;
    co_return std::nullopt;
}

// The capture is already cut to the text area, so the pixel tests run over the full bitmap.
QRectF whole(const Pixels& pixels) { return QRectF(0, 0, pixels.width(), pixels.height()); }

// A count missing on either side leaves the decision to the pixels alone. With both known it must
// have risen: after 3, another 3 keeps the wait going and 4 satisfies it.
bool fetched(std::optional<qint64> before, qint32 pid) {
    if (!before) return true;
    const std::optional<qint64> now = fetchesBy(pid);
    return !now || *now > *before;
}

} // namespace

// A frame that matches no window of the process reads as light.
bool chatLooksDark(const QRectF& frame, qint32 pid) {
    const std::optional<quint32> window = matchWindow(windows(), pid, frame);
    return window && Platform::windowWatch().isDark(*window);
}

bool frontIs(std::optional<qint32> pid) {
    const auto front = Platform::workspace().frontmostApplication();
    if (!front) return !pid.has_value();
    return pid && *pid == front->pid;
}

bool windowStands(const Box& box) { return standsAt(box.windowID, box.windowFrame); }

std::optional<qint64> fetchesBy(qint32 pid) { return Platform::pasteboards().general().fetchCountBy(pid); }

Task<std::optional<QImage>> appBoxImage(QRectF area) {
    const QList<Platform::Screen> screens = Platform::screens().screens();
    QList<ScreenScale> scales;
    for (const Platform::Screen& s : screens)
        scales.append({s.frame, s.scale});
    // The scales are listed in the order of the screens, so an index into one picks the same
    // screen in the other.
    auto tile = [screens](QRectF rect, int index) { return captureTile(rect, screens.value(index)); };
    const std::optional<Capture> captured = co_await captureAcrossScreens(area, scales, tile);
    if (!captured) co_return std::nullopt;
    co_return captured->image;
}

Task<std::optional<Pixels>> appBoxPixels(QRectF area) {
    const std::optional<QImage> image = co_await appBoxImage(area);
    if (!image) co_return std::nullopt;
    co_return Pixels::fromImage(*image);
}

Task<std::optional<int>> appBoxInk(QRectF area, Profile profile) {
    const std::optional<Pixels> pixels = co_await appBoxPixels(area);
    if (!pixels) co_return std::nullopt;
    co_return inkSample(*pixels, whole(*pixels), profile, 0).count;
}

Task<std::optional<QString>> waitLanded(Box box, Profile profile, std::optional<int> before, double within,
                                        std::optional<qint64> fetchedBefore) {
    const double t0 = Platform::clock().monotonic();
    if (!box.empty && !before) co_return std::nullopt;
    for (;;) {
        const std::optional<Pixels> pixels = co_await appBoxPixels(box.textArea);
        // Asked after the capture, because the window can move while the coroutine is suspended in
        // it, and those pixels would then show something else.
        if (!windowStands(box)) co_return std::nullopt;
        if (pixels && fetched(fetchedBefore, box.pid)) {
            // A draft has its baseline here, since the check before the loop returned without one.
            // With 500 ink pixels before, 540 do not count as landed and 541 do.
            const bool shows = box.empty ? !isEmpty(*pixels, whole(*pixels), profile)
                                         : inkSample(*pixels, whole(*pixels), profile, 0).count > *before + kLandedInk;
            if (shows) co_return Log::ms(t0);
        }
        co_await sleepFor(kPoll);
        if (Platform::clock().monotonic() - t0 >= within) co_return std::nullopt;
    }
}

// Time already spent between `since` and the call uses up part of `within`. A failed capture is
// not taken as cleared; the loop tries again.
Task<std::optional<QString>> waitCleared(Box box, Profile profile, double since, double within) {
    for (;;) {
        const std::optional<Pixels> pixels = co_await appBoxPixels(box.textArea);
        if (pixels && isEmpty(*pixels, whole(*pixels), profile)) co_return Log::ms(since);
        co_await sleepFor(kPoll);
        if (Platform::clock().monotonic() - since >= within) co_return std::nullopt;
    }
}

Platform::KeyEvent escapeKey() {
    Platform::KeyEvent key;
    key.keyCode = Platform::KeyCode::escape;
    key.characters = Platform::KeyText::from(QString(QChar(0x1b)));
    key.charactersIgnoringModifiers = key.characters;
    return key;
}

} // namespace PasteBox
