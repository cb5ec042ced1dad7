#include "Zephlet/Watch/WatchController.h"

#include <cmath>

#include "Platform/Platform.h"
#include "Zephlet/Core/Localized.h"
#include "Zephlet/Core/Log.h"
#include "Zephlet/Core/Defaults.h"
#include "Zephlet/Core/Prefs.h"
#include "Zephlet/Watch/NullWatch.h"
#include "Zephlet/Watch/PollingWindowTracker.h"
#include "Zephlet/Watch/WatchPipeline.h"

bool WatchController::pickerOpen = false;

namespace {

std::pair<std::optional<QString>, QString> applicationOf(std::int32_t pid) {
    const auto app = Platform::workspace().application(pid);
    if (!app) return {std::nullopt, QString()};
    return {app->bundleID.isEmpty() ? std::nullopt : std::optional<QString>(app->bundleID), app->name};
}

} // namespace

WatchController::WatchController(std::unique_ptr<Reading> reading, std::unique_ptr<Painting> painting,
                                 std::unique_ptr<Frames> frames, Prefs* prefs,
                                 std::unique_ptr<WindowTracking> tracking, std::unique_ptr<CoverWatching> covers)
    : m_reading(reading ? std::move(reading) : std::make_unique<NoReading>()),
      m_painting(painting ? std::move(painting) : std::make_unique<NoPainting>()),
      m_frames(frames ? std::move(frames) : std::make_unique<NoFrames>()),
      m_tracking(tracking ? std::move(tracking) : std::make_unique<PollingWindowTracker>()),
      m_covers(covers ? std::move(covers) : std::make_unique<NoCovers>()), m_prefs(prefs ? prefs : &Prefs::shared()),
      m_pipeline(std::make_shared<WatchPipeline>(*m_reading, *m_painting)) {
    pick = [](std::function<void(std::optional<WindowPick>)> completion) { completion(std::nullopt); };
    closePicker = [] {};
    badge = [](std::optional<QRectF>) {};
    badgeWording = [](bool) {};
    outline = [](std::optional<WatchedWindow>) {};
    notify = [](const QString&) {};
    // X11 lets every client read other windows' pictures; without X11
    // (offscreen, Wayland) there is no way to capture them.
    hasPermission = [] { return Platform::permissions().canCaptureScreen(); };
    // Nothing to ask and nothing to record: writing the request time would
    // make screen translation expect a relaunch after a grant.
    askPermission = [] {};
    describeApp = applicationOf;
    securePid = [] { return std::optional<std::int32_t>(); };
    wire();
}

WatchController::~WatchController() {
    *m_self = nullptr;
    if (m_state == State::picking) pickerOpen = false;
    m_blankWork.cancel();
    m_retryWork.cancel();
    m_scrollWork.cancel();
    m_scrollMonitor.cancel();
    m_frames->stop();
    m_tracking->stop();
    m_covers->stop();
    m_frames->onFrame() = nullptr;
    m_frames->onFailure() = nullptr;
    m_tracking->onMoved() = nullptr;
    m_tracking->onMoveEnded() = nullptr;
    m_tracking->onHidden() = nullptr;
    m_tracking->onGone() = nullptr;
    m_covers->onChange() = nullptr;
    m_pipeline->selectionChanged = nullptr;
}

bool WatchController::isActive() const {
    return m_state == State::watching || m_state == State::hidden || m_state == State::scrolling;
}

void WatchController::toggle() {
    if (isActive()) {
        stop(QStringLiteral("hotkey"), false);
        return;
    }
    if (m_state == State::picking) {
        closePicker();
        if (m_state == State::picking) {
            endPicking();
            Log::event(QStringLiteral("watch_pick_cancel"));
        }
        return;
    }
    // Where other windows cannot be captured (offscreen, Wayland) nothing
    // picked could be watched: say so before the user picks anything.
    if (!hasPermission()) {
        refuseWithoutCapture();
        return;
    }
    m_state = State::picking;
    pickerOpen = true;
    Log::event(QStringLiteral("watch_pick"));
    openPicker();
}

void WatchController::refuseWithoutCapture() {
    notify(tr_("Watch", "watch.permission", "框住翻译要读取别的窗口的画面，只有 X11 会话可以；这个桌面不支持"));
    askPermission();
    Log::event(QStringLiteral("watch_no_permission"));
}

void WatchController::openPicker() {
    // Each opening is a session of its own: a result of an earlier one that
    // comes late is not this picker's answer.
    const int session = ++m_pickSession;
    std::weak_ptr<WatchController*> weak = m_self;
    pick([weak, session](std::optional<WindowPick> result) {
        auto self = weak.lock();
        if (!self || !*self || (*self)->m_pickSession != session) return;
        (*self)->picked(result);
    });
}

void WatchController::endPicking() {
    ++m_pickSession;
    m_state = State::idle;
    pickerOpen = false;
}

void WatchController::picked(const std::optional<WindowPick>& result) {
    if (m_state != State::picking) return;
    if (!result) {
        endPicking();
        Log::event(QStringLiteral("watch_pick_cancel"));
        return;
    }
    const WindowEntry& entry = result->entry;
    const std::pair<std::optional<QString>, QString> described = describeApp(entry.pid);
    const QString& name = described.second;
    if (const auto reason = rejectReason(entry.pid, described.first, securePid())) {
        notify(*reason);
        Log::event(QStringLiteral("watch_pick_rejected"), {{QStringLiteral("app"), name}});
        openPicker();
        return;
    }
    if (!entry.sharable) {
        notify(tr_("Watch", "watch.unreadable", "这个窗口不让读取，没法翻"));
        Log::event(QStringLiteral("watch_pick_unreadable"), {{QStringLiteral("app"), name}});
        openPicker();
        return;
    }
    endPicking();
    start(WatchedWindow{entry.pid, entry.windowID, entry.frame, described.first, name, result->selection});
}

const QStringList& WatchController::settingsWindowClasses() {
    // The desktops' own settings and control centres (window classes,
    // compared without case).
    static const QStringList classes = {
        QStringLiteral("gnome-control-center"),   QStringLiteral("org.gnome.Settings"),
        QStringLiteral("org.gnome.ControlCenter"), QStringLiteral("systemsettings"),
        QStringLiteral("systemsettings5"),         QStringLiteral("org.kde.systemsettings"),
        QStringLiteral("xfce4-settings-manager"),  QStringLiteral("cinnamon-settings"),
        QStringLiteral("mate-control-center"),     QStringLiteral("lxqt-config"),
        QStringLiteral("unity-control-center"),    QStringLiteral("budgie-control-center"),
    };
    return classes;
}

std::optional<QString> WatchController::rejectReason(std::int32_t pid, const std::optional<QString>& bundleID,
                                                     std::optional<std::int32_t> securePid) {
    const bool own = pid == Platform::workspace().currentProcessID();
    const bool settings = settingsWindowClasses().contains(bundleID.value_or(QString()), Qt::CaseInsensitive);
    const bool secure = securePid && *securePid == pid;
    if (own || settings || secure) return tr_("Watch", "watch.pick.rejected", "这个窗口不能框，换一个");
    return std::nullopt;
}

QString WatchController::describe(const WatchSelection& selection) {
    const auto rect = selection.rect();
    if (!rect) return QStringLiteral("window");
    const auto whole = [](double v) { return QString::number(static_cast<long long>(std::trunc(v))); };
    const QString text = whole(rect->x()) + u',' + whole(rect->y()) + u' ' + whole(rect->width()) + QChar(0x00D7) +
                         whole(rect->height());
    return (selection.kind() == WatchSelection::Kind::pane ? QStringLiteral("pane ") : QStringLiteral("free ")) + text;
}

void WatchController::start(const WatchedWindow& window) {
    if (isActive()) stop(QStringLiteral("replaced"), true);
    if (m_state == State::picking) {
        closePicker();
        endPicking();
    }
    if (!hasPermission()) {
        refuseWithoutCapture();
        return;
    }
    m_window = window;
    m_state = State::watching;
    m_firstFrame = true;
    m_blankNoticed = false;
    m_blankWork.cancel();
    m_blankWork = {};
    m_captureRetries = 0;
    m_retryWork.cancel();
    m_restartPending = false;
    m_quotaNoticed = false;
    m_cover = WindowCover();
    m_coverLogged = QStringLiteral("clear");
    m_hiddenByCover = false;
    m_shownSize.reset();
    m_hintUnconfirmed = false;
    if (std::exchange(m_badgeLocalOnly, false)) badgeWording(false);

    m_pipeline->reset(window);
    watchScroll(true);
    badge(window.frame);
    outline(window);
    m_tracking->start(window);
    m_covers->start(window);
    m_frames->start(window);

    Defaults& defaults = m_prefs->defaults();
    if (!defaults.boolValue(QStringLiteral("watchHintShown")).value_or(false)) {
        defaults.setBool(QStringLiteral("watchHintShown"), true);
        m_hintUnconfirmed = true;
        notify(tr_("Watch", "watch.hint.option", "按住 Alt 看原文"));
    }
    Log::event(QStringLiteral("watch_start"),
               {{QStringLiteral("app"), window.appName}, {QStringLiteral("selection"), describe(window.selection)}});
}

void WatchController::stop(const QString& reason, bool quiet) {
    if (!isActive()) return;
    m_frames->stop();
    m_blankWork.cancel();
    m_blankWork = {};
    m_retryWork.cancel();
    watchScroll(false);
    m_scrollWork.cancel();
    m_pipeline->reset(std::nullopt);
    m_tracking->stop();
    m_covers->stop();
    m_cover = WindowCover();
    m_hiddenByCover = false;
    m_painting->stop();
    badge(std::nullopt);
    outline(std::nullopt);
    const QString app = m_window ? m_window->appName : QString();
    m_window.reset();
    m_state = State::idle;
    if (!quiet) notify(tr_("Watch", "watch.stopped", "已停止翻译"));
    Log::event(QStringLiteral("watch_stop"), {{QStringLiteral("why"), reason}, {QStringLiteral("app"), app}});
}

void WatchController::watchLimitReached() {
    if (!isActive() || m_quotaNoticed) return;
    m_quotaNoticed = true;
    m_badgeLocalOnly = true;
    // The user learns it from the badge now, not with the next progress
    // change, which a still window may not bring for a long time.
    badgeWording(true);
    notify(tr_("Watch", "watch.quota", "今天框住翻译的联网额度用完了，改用本机翻译"));
    Log::event(QStringLiteral("watch_quota"));
}
