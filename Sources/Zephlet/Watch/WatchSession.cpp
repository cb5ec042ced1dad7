#include "Zephlet/Watch/WatchSession.h"

#include <QPointer>

#include <vector>

#include "Platform/Platform.h"
#include "Zephlet/Core/LaunchArguments.h"
#include "Zephlet/Keys/Filler.h"
#include "Zephlet/Painting/OverlayPainting.h"
#include "Zephlet/Painting/SelectionOutline.h"
#include "Zephlet/Reading/OCRReading.h"
#include "Zephlet/Views/NoticeHUD.h"
#include "Zephlet/Watch/CoverWatcher.h"
#include "Zephlet/Watch/PrintedPainting.h"
#include "Zephlet/Watch/StreamFrames.h"
#include "Zephlet/Watch/WatchBadge.h"
#include "Zephlet/Watch/WatchController.h"
#include "Zephlet/Watch/WatchPipeline.h"
#include "Zephlet/Watch/WatchServices.h"
#include "Zephlet/Watch/WindowPicker.h"
#include "Zephlet/Watch/WindowPickerView.h"

namespace {

// What the controller's operations show on screen; lives as long as they.
struct Parts {
    WindowPicker picker;
    std::vector<QPointer<WindowPickerView>> views;
    std::unique_ptr<SelectionOutline> outline;
    WatchBadge badge;
    NoticeHUD hud;

    ~Parts() {
        // The picker goes last; it must not reach the views after them.
        picker.closeViews = [] {};
        picker.refreshViews = [] {};
        closeViews(true);
    }

    // `now` only when no view can be in its own event handler (the end).
    void closeViews(bool now = false) {
        for (QPointer<WindowPickerView>& view : views) {
            if (!view) continue;
            view->release();
            view->hide();
            if (now)
                delete view.data();
            else
                view->deleteLater();
        }
        views.clear();
    }
};

// The screen's picture as the picker's background, once it arrives.
Task<void> paintBehind(QPointer<WindowPickerView> view, Platform::Screen screen) {
    const Platform::CaptureResult result = co_await Platform::screenCapture().capture(screen.frame, screen, false);
    if (view && !result.failure && !result.image.isNull()) view->setPicture(result.image);
}

bool openViews(Parts& parts) {
    const QList<Platform::Screen> screens = Platform::screens().screens();
    if (screens.isEmpty()) return false;
    const QPointF pointer = Platform::screens().pointerLocation();
    int hintScreen = 0;
    for (int i = 0; i < screens.size(); ++i)
        if (screens[i].frame.contains(pointer)) {
            hintScreen = i;
            break;
        }
    for (int i = 0; i < screens.size(); ++i) {
        auto* view = new WindowPickerView(parts.picker, screens[i], i == hintScreen);
        parts.views.emplace_back(view);
        view->show();
        detach(paintBehind(view, screens[i]));
    }
    // The hint screen's view takes the keyboard (Esc) and the pointer.
    return parts.views[std::size_t(hintScreen)]->grab();
}

} // namespace

namespace WatchSession {

std::unique_ptr<WatchController> make(Prefs& prefs) {
    auto overlay = std::make_unique<OverlayPainting>(true);
    OverlayPainting* painter = overlay.get();
    std::unique_ptr<Painting> painting = std::move(overlay);
    if (LaunchArguments::contains(LaunchArguments::current(), QStringLiteral("--print-result")))
        painting = std::make_unique<PrintedPainting>(std::move(painting), PrintedPainting::toStandardOutput);
    auto controller = std::make_unique<WatchController>(std::make_unique<OCRReading>(), std::move(painting),
                                                        std::make_unique<StreamFrames>(), &prefs, nullptr,
                                                        std::make_unique<CoverWatcher>());
    WatchServices::install(controller->pipeline());
    WatchController* c = controller.get();

    auto parts = std::make_shared<Parts>();
    Parts* p = parts.get();
    parts->picker.openViews = [p] { return openViews(*p); };
    parts->picker.closeViews = [p] { p->closeViews(); };
    parts->picker.refreshViews = [p] {
        for (const QPointer<WindowPickerView>& view : p->views)
            if (view) view->refresh();
    };
    parts->picker.notify = [p](const QString& text) { p->hud.show(text); };

    controller->pick = [parts](std::function<void(std::optional<WindowPick>)> completion) {
        parts->picker.onPick = [completion](const WindowPick& pick) { completion(pick); };
        parts->picker.onCancel = [completion] { completion(std::nullopt); };
        parts->picker.show();
        // The reader is ready by the time the watch starts.
        OCRReading::warmUp();
    };
    controller->closePicker = [parts] { parts->picker.close(); };
    controller->notify = [parts](const QString& text) { parts->hud.show(text); };
    controller->outline = [parts, c, painter](std::optional<WatchedWindow> window) {
        if (!parts->outline) {
            parts->outline = std::make_unique<SelectionOutline>(true);
            // Above the overlay's panel while it shows, so the outline is
            // never under the painted translations.
            parts->outline->anchor = [c, painter]() -> std::optional<quint32> {
                if (!c->window()) return std::nullopt;
                QWidget* panel = painter->panel(c->window()->windowID);
                if (!panel || !panel->isVisible()) return std::nullopt;
                return Platform::windowNumber(panel->windowHandle());
            };
        }
        parts->outline->show(window);
    };
    parts->badge.onClick = [c] { c->stop(QStringLiteral("badge"), false); };
    parts->badge.wording = [c] { return c->badgeLocalOnly(); };
    controller->badgeWording = [parts](bool localOnly) { parts->badge.setLocalOnly(localOnly); };
    controller->badge = [parts](std::optional<QRectF> frame) {
        if (frame)
            parts->badge.show(*frame);
        else
            parts->badge.hide();
    };
    controller->securePid = []() -> std::optional<std::int32_t> {
        const Filler::Target target = Filler::captureTarget();
        if (target.focus == Filler::FocusKind::secure && target.app) return target.app->pid;
        return std::nullopt;
    };
    return controller;
}

} // namespace WatchSession
