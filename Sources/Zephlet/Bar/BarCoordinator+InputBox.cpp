// Measuring a chat window's input box from a picture of the window's lower
// half, so that the bar can sit over a field Accessibility cannot see.
#include <QGuiApplication>

#include "Foundation/Async.h"
#include "Platform/Platform.h"
#include "Platform/ScreenCapture.h"
#include "Zephlet/Bar/BarCoordinator.h"
#include "Zephlet/Core/Log.h"
#include "Zephlet/InputBar/InputModel.h"
#include "Zephlet/PasteBox/PasteBox.h"
#include "Zephlet/PasteBox/PasteBoxPixels.h"
#include "Zephlet/Views/Appearance.h"

using Filler::FocusKind;

void BarCoordinator::measureInputBox() {
    // Only for the chat applications the paste box has a profile of, and
    // only with screen recording.
    if (!Platform::permissions().canCaptureScreen() || m_target.focus != FocusKind::opaque || !m_target.app ||
        !m_target.app->bundleID || !m_target.windowRect)
        return;
    const QString bundleID = *m_target.app->bundleID;
    if (!m_hooks.hasPasteBoxProfile(bundleID)) return;
    const bool dark = Appearance::isDark(QGuiApplication::palette());
    const std::optional<PasteBox::Profile> profile = PasteBox::profile(bundleID, dark);
    if (!profile) return;
    const QRectF window = *m_target.windowRect;
    std::optional<Platform::Screen> screen;
    // The first listed screen that touches the window wins, even if another holds more of it.
    for (const Platform::Screen& s : Platform::screens().screens())
        if (s.frame.intersects(window)) {
            screen = s;
            break;
        }
    if (!screen) return;
    // y grows upward here, so the half starting at window.y() is the lower one. Clipping to the
    // screen can move its edges, so the box is later placed from region, not from window.
    const QRectF region =
        QRectF(window.x(), window.y(), window.width(), window.height() * 0.5).intersected(screen->frame);
    if (region.isEmpty()) return;
    const qint32 pid = m_target.app->pid;
    const double started = Platform::clock().monotonic();

    // Values go in as parameters because the coroutine's frame keeps its own copies; captures
    // would die with the temporary lambda at the first suspension.
    detach([](std::weak_ptr<BarCoordinator*> weak, QRectF window, QRectF region, Platform::Screen screen,
              PasteBox::Profile profile, qint32 pid, double started) -> Task<void> {
        const Platform::CaptureResult capture = co_await Platform::screenCapture().capture(region, screen, false);
        // The coordinator may have been destroyed during the capture.
        auto self = weak.lock();
        if (!self || !*self) co_return;
        BarCoordinator& bar = **self;
        // The target moved on meanwhile: the picture is of something else.
        if (!bar.m_target.app || bar.m_target.app->pid != pid || bar.m_target.windowRect != window) co_return;
        const std::optional<QRectF> old = bar.m_target.inputBox;
        std::optional<QRectF> box;
        // A failed capture leaves box empty and is then handled like a picture without a border.
        if (capture.ok()) {
            const auto pixels = PasteBox::Pixels::fromImage(capture.image);
            // Border pixels count down from the picture's top, hence the flip below. With a region
            // spanning y 200 to 500 at scale 2, a border at y 300, 200 high, gives a box at y 500
            // - 500 / 2 = 250, 100 high.
            const double s = screen.scale > 0 ? screen.scale : 1;
            if (pixels && profile.border)
                if (const auto border = PasteBox::findBorder(*pixels, *profile.border))
                    box = QRectF(region.left() + border->x() / s, region.bottom() - (border->y() + border->height()) / s,
                                 border->width() / s, border->height() / s);
        }
        const bool found = box.has_value();
        // A first find or a lost box counts as moved; finding the same rectangle again does not.
        const bool moved = found ? old != box : old.has_value();
        bar.m_target.inputBox = box;
        bar.syncKeyState();
        // armFresh compares this with the new window to decide whether the box can be reused, so a
        // miss clears it.
        bar.m_inputBoxWindow = found ? std::optional(window) : std::nullopt;
        Log::event(QStringLiteral("input_box"), {{QStringLiteral("found"), Log::flag(found)},
                                                 {QStringLiteral("moved"), Log::flag(moved)},
                                                 {QStringLiteral("ms"), Log::ms(started)}});
        if (moved && bar.m_panel && bar.m_panel->isVisible() && !bar.m_model.singleLayer)
            if (const auto placement = bar.m_panel->place(bar.m_target))
                Log::event(QStringLiteral("placed"), {{QStringLiteral("by"), placement->by}});
    }(m_self, window, region, *screen, *profile, pid, started));
}
