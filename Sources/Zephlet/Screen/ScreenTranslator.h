#pragma once

#include <QPointer>
#include <QRectF>

#include <functional>
#include <memory>
#include <optional>

#include "Foundation/Async.h"
#include "Foundation/Scheduler.h"
#include "Platform/Screens.h"
#include "Zephlet/Screen/AnnotationCanvas.h"
#include "Zephlet/Screen/AnnotationStyleBar.h"
#include "Zephlet/Screen/CaptureImage.h"
#include "Zephlet/Screen/CaptureTranslationViewing.h"
#include "Zephlet/Screen/CaptureToolbar.h"

namespace Platform {
class Pasteboard;
}
class SelectionOverlay;

// The controller of a screen translation, one session at a time, on the
// main thread. `begin()` shows the selection overlay on every screen; a
// settled selection shows the toolbar and is captured in the background;
// Escape or cancel ends the session. Work that finishes late is dropped:
// a capture records `generation()` when it starts and applies its image
// only while it is unchanged (a new selection, a reset and an end move it).
//
// Not here yet: translating the capture, copying, saving and pinning (the
// toolbar's items are logged and otherwise do nothing), annotating (the
// canvas is a stand-in), the pasteboard-image mode and asking for the
// screen-capture permission.
class ScreenTranslator {
public:
    static ScreenTranslator& shared();
    ScreenTranslator();
    ~ScreenTranslator();
    ScreenTranslator(const ScreenTranslator&) = delete;
    ScreenTranslator& operator=(const ScreenTranslator&) = delete;

    // Captures a global rectangle of a screen (default: the platform's
    // capture without this program's windows, as a CaptureImage at the
    // screen's scale).
    std::function<Task<std::optional<CaptureImage>>(QRectF, Platform::Screen)> captureScreen;
    // Whether screen capture is allowed (default: the platform's answer).
    std::function<bool()> hasScreenPermission;
    // Called on the next turn after a settle without permission ended the
    // session (the permission alert; default: nothing).
    std::function<void()> askForPermission = [] {};
    // Makes the translation view of a capture.
    std::function<CaptureTranslationViewing*(const CaptureImage&)> makeTranslationView;

    void begin();
    void settle(const QRectF& rect, const Platform::Screen& screen);
    void resetSelection();
    void end();
    void perform(CaptureToolbar::Item item);
    void selectTool(AnnotationTool tool);
    void undo();
    bool dropTool();
    void hover(std::optional<CaptureToolbar::Item> item);
    void showStatus(const QString& text, double seconds);
    void layoutAccessories();
    void updateToolbarState();
    void updateAdjustable();
    // Resumes a translation that waited for the screen-capture permission
    // (nothing waits for it on this desktop).
    void resumeAfterPermissionIfNeeded() {}
    // Translates the image on `pasteboard` (not built yet: does nothing).
    void translateClipboardImage(Platform::Pasteboard& pasteboard) { (void)pasteboard; }

    // State (tests and the next steps).
    int generation() const { return m_generation; }
    int session() const { return m_session; }
    const std::optional<QRectF>& selection() const { return m_selection; }
    const std::optional<Platform::Screen>& screen() const { return m_screen; }
    const std::optional<CaptureImage>& capture() const { return m_capture; }
    bool capturing() const { return m_capturing; }
    SelectionOverlay& overlay() { return *m_overlay; }
    CaptureToolbar* toolbar() const { return m_toolbar; }
    CaptureTip* tip() const { return m_tip; }
    AnnotationCanvas* canvas() const { return m_canvas; }
    AnnotationStyleBar* styleBar() const { return m_styleBar; }
    CaptureTranslationViewing* shownView() const { return m_shown; }
    // Whether the toolbar counts as below its anchor (or inside it).
    bool toolbarBelow() const { return m_toolbarBelow; }

    // Texts of the table "Capture".
    static QString text(const QString& key);

private:
    void showToolbar();
    void removeAnnotations();
    void discardViews();
    Task<void> captureStep(QRectF global, Platform::Screen screen, int generation, double started);

    std::unique_ptr<SelectionOverlay> m_overlay;
    QPointer<CaptureToolbar> m_toolbar;
    QPointer<CaptureTip> m_tip;
    QPointer<AnnotationCanvas> m_canvas;
    QPointer<AnnotationStyleBar> m_styleBar;
    QPointer<CaptureTranslationViewing> m_shown;
    std::optional<CaptureImage> m_capture;
    bool m_capturing = false;
    int m_generation = 0;
    int m_session = 0;
    std::optional<QRectF> m_selection;
    std::optional<Platform::Screen> m_screen;
    bool m_clipboardMode = false;
    bool m_toolbarBelow = true;
    Platform::TimerHandle m_statusClear;
    // Callbacks and late work find the controller through this; it
    // empties when the controller goes.
    std::shared_ptr<ScreenTranslator*> m_self;
};
