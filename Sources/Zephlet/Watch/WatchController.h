#pragma once

#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "Foundation/Scheduler.h"
#include "Platform/Subscription.h"
#include "Zephlet/Watch/WatchContracts.h"
#include "Zephlet/Watch/WindowEntry.h"

class Prefs;
class WatchPipeline;

// The watch session: turns the user's choice of a window into a running
// capture, follows the window while it moves, resizes, scrolls, is
// covered or disappears, and ends the watch again. It owns the pipeline
// and decides, for every event of the frame source, the tracker and the
// cover watcher, which pipeline operation runs. Main thread only; every
// handler and delayed work holds it weakly.
class WatchController {
public:
    enum class State { idle, picking, watching, hidden, scrolling };

    // True exactly while the picker is open: the key tap stays off then.
    static bool pickerOpen;

    // A missing reader, painter or frame source is replaced by its null
    // object; a missing tracker by the window-list tracker, a missing cover
    // watcher by one that never reports; no settings store: the shared one.
    WatchController(std::unique_ptr<Reading> reading, std::unique_ptr<Painting> painting,
                    std::unique_ptr<Frames> frames, Prefs* prefs = nullptr,
                    std::unique_ptr<WindowTracking> tracking = nullptr,
                    std::unique_ptr<CoverWatching> covers = nullptr);
    ~WatchController();
    WatchController(const WatchController&) = delete;
    WatchController& operator=(const WatchController&) = delete;

    State state() const { return m_state; }
    bool isActive() const;
    const std::optional<WatchedWindow>& window() const { return m_window; }
    WatchPipeline& pipeline() const { return *m_pipeline; }
    Painting& painting() const { return *m_painting; }
    // Whether the badge uses its on-device wording.
    bool badgeLocalOnly() const { return m_badgeLocalOnly; }

    // The watch hot-key and menu action.
    void toggle();
    // Begins watching a window (ends a running watch first).
    void start(const WatchedWindow& window);
    // Ends an active watch (quiet: without a notice); nothing otherwise.
    void stop(const QString& reason, bool quiet);
    // Tells a running watch once that the online daily limit was reached.
    void watchLimitReached();
    // The picker's result: a window and its selection, or nothing (cancel).
    void picked(const std::optional<WindowPick>& pick);

    // Why a window may not be watched (a notice), or nothing: this
    // program's own windows, the desktop's settings, and the process whose
    // focused field is a password field.
    static std::optional<QString> rejectReason(std::int32_t pid, const std::optional<QString>& bundleID,
                                               std::optional<std::int32_t> securePid);
    // The window classes of the desktops' settings windows.
    static const QStringList& settingsWindowClasses();
    // A selection as log text: "window", "pane 0,52 640×720", "free …".
    static QString describe(const WatchSelection& selection);

    // ---- What the session needs from the user interface and the system ----
    // Opens the picker; the completion gets the choice or nothing.
    std::function<void(std::function<void(std::optional<WindowPick>)>)> pick;
    // Closes the picker without a report.
    std::function<void()> closePicker;
    // Shows the badge beside a window frame, or hides it.
    std::function<void(std::optional<QRectF>)> badge;
    // Switches the badge's wording (on-device only or not) at once, shown
    // or hidden.
    std::function<void(bool localOnly)> badgeWording;
    // Shows the selection outline, or hides it.
    std::function<void(std::optional<WatchedWindow>)> outline;
    std::function<void(const QString&)> notify;
    // Whether windows can be captured on this desktop.
    std::function<bool()> hasPermission;
    // Asks for capture access (nothing to ask on X11; records nothing).
    std::function<void()> askPermission;
    // The bundle id (or window class) and name of a process.
    std::function<std::pair<std::optional<QString>, QString>(std::int32_t)> describeApp;
    // The process whose focused field is a password field.
    std::function<std::optional<std::int32_t>()> securePid;

    // Timings (seconds).
    double scrollQuiet = 0.6;
    double blankConfirm = 0.8;
    double captureRetryDelay = 1.0;

private:
    friend class WatchControllerProbe;

    // Following the watched window (WatchController+Follow.cpp).
    void wire();
    void frameArrived(const Frame& frame);
    void captureFailed(const QString& message);
    void windowMoved(const QRectF& frame);
    void windowHidden();
    void moveEnded(const QRectF& frame);
    void hide();
    void comeBack();
    void covered(const WindowCover& cover);
    bool coveredAt(const QPointF& point) const;
    void scrolled();
    void watchScroll(bool on);
    void selectionChanged();
    void blankFired();
    void unconfirmHint();

    void openPicker();
    // The notice, and the log line, for a desktop whose windows cannot be captured.
    void refuseWithoutCapture();
    void endPicking();
    template <typename F>
    Platform::TimerHandle later(double seconds, F work);

    std::unique_ptr<Reading> m_reading;
    std::unique_ptr<Painting> m_painting;
    std::unique_ptr<Frames> m_frames;
    std::unique_ptr<WindowTracking> m_tracking;
    std::unique_ptr<CoverWatching> m_covers;
    Prefs* m_prefs;
    std::shared_ptr<WatchPipeline> m_pipeline;

    State m_state = State::idle;
    std::optional<WatchedWindow> m_window;
    int m_pickSession = 0;
    bool m_badgeLocalOnly = false;
    WindowCover m_cover;
    bool m_hiddenByCover = false;
    std::optional<QSizeF> m_shownSize;
    QString m_coverLogged = QStringLiteral("clear");
    bool m_hintUnconfirmed = false;
    Platform::Subscription m_scrollMonitor;
    bool m_firstFrame = false;
    bool m_blankNoticed = false;
    Platform::TimerHandle m_blankWork;
    int m_captureRetries = 0;
    Platform::TimerHandle m_retryWork;
    bool m_restartPending = false;
    bool m_quotaNoticed = false;
    int m_followSteps = 0;
    Platform::TimerHandle m_scrollWork;
    std::shared_ptr<WatchController*> m_self = std::make_shared<WatchController*>(this);
};

// Runs `work(controller)` after `seconds` on the main thread, unless the
// controller is gone by then.
template <typename F>
Platform::TimerHandle WatchController::later(double seconds, F work) {
    std::weak_ptr<WatchController*> weak = m_self;
    return Platform::scheduler().after(seconds, [weak, work = std::move(work)]() mutable {
        if (auto self = weak.lock(); self && *self) work(**self);
    });
}
