#pragma once

#include <QPointer>
#include <QRectF>

#include <functional>
#include <memory>
#include <optional>

#include "Foundation/Async.h"
#include "Foundation/Scheduler.h"
#include "Foundation/SharedResult.h"
#include "Platform/ScreenCapture.h"
#include "Platform/Screens.h"
#include "Platform/Subscription.h"
#include "Zephlet/CaptureView/AnnotationCanvas.h"
#include "Zephlet/CaptureView/AnnotationStyleBar.h"
#include "Zephlet/CaptureView/CaptureImage.h"
#include "Zephlet/Screen/CaptureOutput.h"
#include "Zephlet/CaptureView/CaptureTranslationViewing.h"
#include "Zephlet/CaptureView/CaptureToolbar.h"
#include "Zephlet/Screen/TranslationSlot.h"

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
// The translate and text items open a translation view over the capture
// (kept hidden once finished and closed, see TranslationSlot); copy, save,
// pin and done wait for the capture, burn the annotations in and put out
// the translated image when a finished translation is shown. Output
// encoding runs off the main thread; a session that ended meanwhile drops
// the result (`session()` moves on with every end). Annotations are drawn
// on the canvas over the selection, with the style bar beside the tool.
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
    // session (default: the permission alert where the desktop can grant
    // it, else a notice that screen translation needs an X11 session).
    std::function<void()> askForPermission;
    // Whether this desktop has a screen-capture permission the user can
    // grant (default: no; X11 gates no capture, elsewhere none can be had).
    std::function<bool()> permissionGrantable = [] { return false; };
    // Runs the permission alert; true when the user chose to continue
    // (default: a modal message box).
    std::function<bool(const QString& title, const QString& informative)> runPermissionAlert;
    // Makes the translation view of a capture.
    std::function<CaptureTranslationViewing*(const CaptureImage&)> makeTranslationView;
    // Puts an output image on the clipboard (default: its PNG, encoded off
    // the main thread, onto the desktop's clipboard); false when it failed.
    std::function<Task<bool>(QImage image, double scale)> copyImage;
    // The save flow (default: the file dialog, then the PNG written).
    std::function<Task<CaptureOutput::SaveResult>(QImage image, double scale, QDateTime date)> savePanel;
    // Leaves the image pinned over a global rectangle (default: a pin window).
    std::function<void(const QImage& image, QSizeF imageSize, QRectF global)> pinImage;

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

    // Translation views and output.
    void startTranslation(const CaptureImage& capture, CapturePage page);
    void togglePage(CapturePage page);
    using OutputAction = std::function<void(const QImage& image, double scale, const CaptureImage& annotated)>;
    void withOutput(OutputAction action);
    void copyOutput();
    void save(const QImage& image, double scale);
    void pinOutput();
    void finish(const QImage& image, double scale);
    // The permission alert, in the input bar's wording when an application
    // name is given; records the request when the user continues.
    void showPermissionAlert(const std::optional<QString>& inputBarApp);
    // At launch: starts the selection again when the permission was
    // granted within ten minutes of the request, once the settings
    // application has left the front (within two minutes).
    void resumeAfterPermissionIfNeeded();
    // The stored time of the last capture-permission request, for
    // Platform::consumeJustGranted at launch.
    static Platform::PermissionRequestStore permissionRequestStore();
    // Now, in the seconds since 1970 the request times are stored in.
    static double secondsSince1970();
    // Translates the image on `pasteboard` in a session of its own (no
    // annotations, the image fixed on the pointer's screen); without a
    // usable image, a toast says so.
    void translateClipboardImage(Platform::Pasteboard& pasteboard);
    // The identifiers of desktop settings applications.
    static bool isSettingsApplication(const QString& bundleID);
    // Texts of the table "ScreenTranslate".
    static QString screenText(const QString& key, const std::optional<QString>& app = std::nullopt);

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
    CaptureTranslationViewing* shownView() const { return m_slot.shown(); }
    const TranslationSlot& slot() const { return m_slot; }
    // Whether the toolbar counts as below its anchor (or inside it).
    bool toolbarBelow() const { return m_toolbarBelow; }

    // Texts of the table "Capture".
    static QString text(const QString& key);

private:
    void showToolbar();
    void removeAnnotations();
    void discardViews();
    // `reopen`: the page a view showed when the selection was settled
    // again, opened once more over the new capture.
    Task<void> captureStep(QRectF global, Platform::Screen screen, int generation, double started,
                           std::optional<CapturePage> reopen, SharedResult<std::optional<CaptureImage>> result);
    void phaseChanged(CaptureTranslationViewing* view);
    QList<Annotation> currentAnnotations() const;
    static Task<std::optional<CaptureImage>> captureWait(std::weak_ptr<ScreenTranslator*> weak);
    static Task<void> pageTask(std::weak_ptr<ScreenTranslator*> weak, int session, CapturePage page);
    static Task<void> outputTask(std::weak_ptr<ScreenTranslator*> weak, int session, OutputAction action);
    static Task<void> copyTask(std::weak_ptr<ScreenTranslator*> weak, int session, QImage image, double scale,
                               bool fromDone);
    static Task<void> saveTask(std::weak_ptr<ScreenTranslator*> weak, int session, QImage image, double scale);

    std::unique_ptr<SelectionOverlay> m_overlay;
    QPointer<CaptureToolbar> m_toolbar;
    QPointer<CaptureTip> m_tip;
    QPointer<AnnotationCanvas> m_canvas;
    QPointer<AnnotationStyleBar> m_styleBar;
    TranslationSlot m_slot;
    std::optional<CaptureImage> m_capture;
    std::optional<SharedResult<std::optional<CaptureImage>>> m_captureTask;
    bool m_capturing = false;
    int m_generation = 0;
    int m_session = 0;
    std::optional<QRectF> m_selection;
    std::optional<Platform::Screen> m_screen;
    bool m_clipboardMode = false;
    // The application in front before the save dialog took the keyboard;
    // it gets the keyboard back when the session ends.
    std::optional<qint32> m_appToRestore;
    bool m_toolbarBelow = true;
    Platform::Subscription m_resumeObserver;
    Platform::TimerHandle m_statusClear;
    // Callbacks and late work find the controller through this; it
    // empties when the controller goes.
    std::shared_ptr<ScreenTranslator*> m_self;
};
