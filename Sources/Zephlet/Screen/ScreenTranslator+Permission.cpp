#include <QApplication>
#include <QMessageBox>

#include "Platform/Platform.h"
#include "Platform/Workspace.h"
#include "Zephlet/Core/Defaults.h"
#include "Zephlet/Core/Localized.h"
#include "Zephlet/Core/Log.h"
#include "Zephlet/Screen/CaptureToast.h"
#include "Zephlet/Screen/ScreenTranslator.h"
#include "Zephlet/Screen/SelectionOverlay.h"
#include "Zephlet/Views/Snapshot.h"

// The screen-capture permission around a session, its resume after a
// relaunch, and the clipboard-image mode.

namespace {

const QString kAsked = QStringLiteral("screenPermissionAsked");
const QString kRequestedAt = QStringLiteral("screenPermissionRequestedAt");
const QString kResume = QStringLiteral("screenResumeAfterPermission");

constexpr double kResumeWindow = 600; // seconds from the request
constexpr double kSettingsWait = 120; // seconds at launch
constexpr double kResumeDelay = 0.5;

struct ScreenText {
    const char* key;
    const char* chinese;
};
// l10n-entries: ScreenTranslate -
const ScreenText kScreenTexts[] = {
    // The desktop's own words: its settings hold a screen-capture
    // permission only under some portals, and it is not a pane of a
    // system-wide privacy list.
    {"screen.permission.title.linux", "截图翻译要用截屏权限"},
    {"screen.permission.inputBar.title.linux", "给截屏权限，输入条位置更准"},
    {"screen.permission.body.linux",
     "点\"继续\"后桌面会问你是否允许 Zephlet 截屏：请选允许。截图在这台电脑上认字；开着联网翻译时，只把认出来的文字发去翻译，截图本身不传出去。"},
    {"screen.permission.body.settings.linux",
     "点\"继续\"会打开桌面的设置：在隐私设置的截屏一项里允许 Zephlet，再重开 "
     "Zephlet。截图在这台电脑上认字；开着联网翻译时，只把认出来的文字发去翻译，截图本身不传出去。"},
    {"screen.permission.inputBar.why",
     "%1不告诉别的软件它的输入框在哪。给了这个权限，输入条每次出来前会在你的电脑上看一眼窗口下半部分、摆进输入框里，不存、不传出去；"
     "不给也能用，输入条按窗口底部摆。截图翻译也用这个权限。"},
    {"screen.permission.continue", "继续"},
    {"screen.permission.cancel", "取消"},
    {"screen.permission.needsX11", "截图翻译要在 X11 会话里用：这个桌面不让程序截屏"},
};


} // namespace

QString ScreenTranslator::screenText(const QString& key, const std::optional<QString>& app) {
    // A key with a Linux wording is asked for by its base key.
    const QString linuxKey = key + QStringLiteral(".linux");
    for (const ScreenText& t : kScreenTexts) {
        const QLatin1String entry(t.key);
        if (key != entry && linuxKey != entry) continue;
        QString text = L10n::text(QStringLiteral("ScreenTranslate"), QString(entry), QString::fromUtf8(t.chinese));
        if (app) text = text.contains(QLatin1String("%1")) ? text.arg(*app) : *app + text;
        return text;
    }
    return key;
}

bool ScreenTranslator::isSettingsApplication(const QString& bundleID) {
    static const QStringList ids = {QStringLiteral("com.apple.systempreferences"),
                                    QStringLiteral("org.gnome.Settings"), QStringLiteral("gnome-control-center"),
                                    QStringLiteral("systemsettings")};
    return ids.contains(bundleID);
}

void ScreenTranslator::showPermissionAlert(const std::optional<QString>& inputBarApp) {
    Log::event(QStringLiteral("screen_permission_prompt"),
               {{QStringLiteral("from"), inputBarApp ? QStringLiteral("input_bar") : QStringLiteral("capture")}});
    if (!permissionGrantable()) {
        // Nothing to grant here: an alert could never be satisfied.
        CaptureToast::show(screenText(QStringLiteral("screen.permission.needsX11")), 3);
        return;
    }
    Defaults& defaults = Defaults::standard();
    const bool askedBefore = defaults.boolValue(kAsked).value_or(false);
    const QString title = screenText(inputBarApp ? QStringLiteral("screen.permission.inputBar.title")
                                                 : QStringLiteral("screen.permission.title"));
    const QString body = screenText(askedBefore ? QStringLiteral("screen.permission.body.settings")
                                                : QStringLiteral("screen.permission.body"));
    const QString informative =
        inputBarApp ? screenText(QStringLiteral("screen.permission.inputBar.why"), *inputBarApp) + QStringLiteral("\n\n") + body
                    : body;
    if (!runPermissionAlert(title, informative)) return;
    const double now = secondsSince1970();
    if (!inputBarApp) defaults.setDouble(kResume, now);
    defaults.setDouble(kRequestedAt, now);
    defaults.setBool(kAsked, true);
    // The desktop has no prompt of its own to raise; its settings, where
    // there are any, open from the second request on.
    if (askedBefore) Platform::screenCapture().openSettings();
    Log::event(QStringLiteral("screen_permission_requested"));
}

void ScreenTranslator::resumeAfterPermissionIfNeeded() {
    Defaults& defaults = Defaults::standard();
    const double requested = defaults.doubleValue(kResume).value_or(0);
    if (!(requested > 0)) return;
    defaults.remove(kResume);
    const double now = secondsSince1970();
    if (!Platform::permissions().canCaptureScreen() || now < requested || now - requested >= kResumeWindow) return;
    auto frontIsSettings = [] {
        const std::optional<Platform::RunningApplication> front = Platform::workspace().frontmostApplication();
        return front && isSettingsApplication(front->bundleID);
    };
    Log::event(QStringLiteral("screen_resume_pending"), {{QStringLiteral("front_settings"), Log::flag(frontIsSettings())}});
    std::weak_ptr<ScreenTranslator*> weak = m_self;
    if (frontIsSettings()) {
        const double deadline = Platform::clock().monotonic() + kSettingsWait;
        m_resumeObserver = Platform::workspace().onActivation([weak, deadline] {
            const std::optional<Platform::RunningApplication> front = Platform::workspace().frontmostApplication();
            if (front && (isSettingsApplication(front->bundleID) ||
                          front->pid == Platform::workspace().currentProcessID()))
                return; // still there, or only us: keep waiting
            // Ended on a later turn: this runs inside the observation.
            Platform::scheduler().post([weak, deadline] {
                auto live = weak.lock();
                if (!live || !*live) return;
                ScreenTranslator& self = **live;
                self.m_resumeObserver = {};
                if (Platform::clock().monotonic() >= deadline) return;
                Log::event(QStringLiteral("screen_resumed_after_permission"));
                self.begin();
            });
        });
        return;
    }
    Platform::scheduler().after(kResumeDelay, [weak] {
        auto live = weak.lock();
        if (!live || !*live) return;
        Log::event(QStringLiteral("screen_resumed_after_permission"));
        (*live)->begin();
    });
}

void ScreenTranslator::translateClipboardImage(Platform::Pasteboard& pasteboard) {
    end();
    const CaptureOutput::ClipboardCapture taken = CaptureOutput::clipboardCapture(pasteboard);
    if (!taken.capture) {
        // An image too large even to read scaled is there: saying there is
        // none would send the user looking for a fault in the copy.
        const bool tooLarge = taken.refusal == CaptureOutput::ClipboardRefusal::tooLarge;
        Log::event(QStringLiteral("screen_no_clipboard_image"),
                   {{QStringLiteral("reason"), tooLarge ? QStringLiteral("tooLarge") : QStringLiteral("none")}});
        CaptureToast::show(text(tooLarge ? QStringLiteral("capture.toast.clipboardImageTooLarge")
                                         : QStringLiteral("capture.toast.noClipboardImage")),
                           1.6);
        Snapshot::save(CaptureToast::current(), QStringLiteral("capture-toast"), 0.2);
        return;
    }
    const CaptureImage& capture = *taken.capture;
    Log::event(QStringLiteral("screen_clipboard_image"), {{QStringLiteral("w"), QString::number(capture.image.width())},
                                                          {QStringLiteral("h"), QString::number(capture.image.height())},
                                                          {QStringLiteral("scale"), QString::asprintf("%.2f", capture.scale)}});
    const QSizeF size(capture.image.width() / capture.scale, capture.image.height() / capture.scale);
    const std::optional<SelectionOverlay::Placement> placed = m_overlay->showFixed(capture.image, size, 48);
    if (!placed) return;
    m_clipboardMode = true;
    m_capture = capture;
    m_selection = placed->rect;
    m_screen = placed->screen;
    showToolbar();
    startTranslation(capture, CapturePage::image);
}

Platform::PermissionRequestStore ScreenTranslator::permissionRequestStore() {
    return {[] { return Defaults::standard().doubleValue(kRequestedAt).value_or(0); },
            [] { Defaults::standard().remove(kRequestedAt); }};
}

double ScreenTranslator::secondsSince1970() { return Platform::clock().now().toMSecsSinceEpoch() / 1000.0; }
