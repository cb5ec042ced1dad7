// The debug launch switches, acted on at the end of the launch.
#include <QApplication>
#include <QFile>
#include <QImage>
#include <QMenu>
#include <QTextStream>

#include "Platform/Platform.h"
#include "Zephlet/App/AppDelegate.h"
#include "Zephlet/App/DebugSwitches.h"
#include "Zephlet/Settings/StatusMenu.h"
#include "Zephlet/Core/LaunchArguments.h"
#include "Zephlet/Core/Log.h"
#include "Zephlet/Reading/OCRReading.h"
#include "Zephlet/InputBar/BarPreview.h"
#include "Zephlet/InputBar/InputPanel.h"
#include "Zephlet/Online/UsageHistoryModel.h"
#include "Zephlet/Online/UsageWindow.h"
#include "Zephlet/Feedback/FeedbackWindow.h"
#include "Zephlet/Settings/Acknowledgements.h"
#include "Zephlet/Settings/GlossaryPage.h"
#include "Zephlet/Settings/SettingsDeps.h"
#include "Zephlet/Settings/LanguageGrid.h"
#include "Zephlet/Settings/LocalPackDebug.h"
#include "Zephlet/Settings/SettingsWindowController.h"
#include "Zephlet/Painting/PaintDemo.h"
#include "Zephlet/CaptureView/CaptureTranslateDemo.h"
#include "Zephlet/Views/Appearance.h"
#include "Zephlet/Views/Snapshot.h"

void AppDelegate::runDebugArguments() {
    const QStringList arguments = LaunchArguments::current();
    auto has = [&](const char* name) { return LaunchArguments::contains(arguments, QString::fromLatin1(name)); };
    QPointer<AppDelegate> weak = this;
    Platform::Scheduler& scheduler = Platform::scheduler();

    if (has("--screen")) {
        scheduler.after(DebugSwitches::kDelay, [weak] {
            if (weak) weak->beginScreenTranslation();
        });
    }
    // Previews in a chosen look, whatever the desktop's ("--appearance dark").
    if (const auto look = LaunchArguments::valueAfter(arguments, QStringLiteral("--appearance")))
        QApplication::setPalette(Appearance::previewPalette(*look == QLatin1String("dark")));
    // Recorders drawn in given states ("voice:recording,inputBar:taken").
    if (const auto states = LaunchArguments::valueAfter(arguments, QStringLiteral("--recorder-preview")))
        SettingsDeps::launchPreview() = SettingsDeps::parsePreview(*states);
    if (has("--settings")) m_hooks.showSettings(DebugSwitches::settingsTab(arguments));
    if (has("--acknowledgements")) Acknowledgements::show();
    if (has("--pack-download")) LocalPackDebug::follow(SettingsWindowController::shared().localPack());
    if (has("--glossary-sheet")) {
        m_hooks.showSettings(SettingsTab::glossary);
        GlossaryPage::previewSheet(SettingsWindowController::shared().window());
    }
    // Later, on the loop: without an endpoint the mail alert runs modally.
    if (has("--feedback")) scheduler.after(DebugSwitches::kDelay, [] { FeedbackWindow::shared().show(); });
    if (has("--onboarding")) m_hooks.showOnboarding();
    if (has("--online-choice")) m_hooks.showOnlineChoice();
    if (has("--clipboard-image")) {
        // The user's clipboard only when no file is named: a named file
        // that cannot be read ends the run, and the clipboard (perhaps
        // private text) is never read in its place.
        Platform::Pasteboard* board = &Platform::pasteboards().general();
        if (const auto path = DebugSwitches::imagePath(arguments)) {
            const DebugSwitches::ClipboardImageFile file = DebugSwitches::readClipboardImageFile(*path);
            if (!file.error.isEmpty()) {
                QTextStream(stderr) << "clipboard image: " << file.error << Qt::endl;
                board = nullptr;
                scheduler.after(DebugSwitches::kDelay, [] { QCoreApplication::exit(2); });
            } else {
                board = &Platform::pasteboards().named(DebugSwitches::kDebugPasteboard);
                board->setContents({{file.type, file.bytes}});
            }
        }
        if (board) {
            scheduler.after(DebugSwitches::kDelay, [weak, board] {
                if (weak) weak->m_hooks.translateClipboardImage(*board);
            });
        }
    }
    if (has("--tone-menu")) showToneMenuPreview();
    if (has("--status-menu") && m_statusMenu) {
        // The tray menu for the current state, popped up on its own at the
        // middle of the main screen (saved as "status-menu").
        QMenu* menu = m_statusMenu->menu();
        m_statusMenu->refresh();
        QPoint at;
        if (const auto screen = Platform::screens().mainScreen())
            at = Platform::Coordinates::toQt(screen->visibleFrame).center() - QPoint(menu->sizeHint().width() / 2, 0);
        menu->popup(at);
        Snapshot::save(menu, QStringLiteral("status-menu"), 1.0);
    }
    if (const auto path = LaunchArguments::valueAfter(arguments, QStringLiteral("--usage-reply"))) {
        // The figures come from a file instead of the relay.
        QFile file(*path);
        const std::optional<UsageReply> reply =
            file.open(QIODevice::ReadOnly) ? UsageReply::fromJson(file.readAll()) : std::nullopt;
        UsageHistoryModel::shared().setSource([reply]() -> Task<std::optional<UsageReply>> { co_return reply; },
                                              [] { return true; });
    }
    if (has("--usage-panel")) UsageWindow::open();
    if (has("--language-grid")) {
        const auto which = LaunchArguments::valueAfter(arguments, QStringLiteral("--language-grid"));
        LanguageGrid::preview(which != QStringLiteral("source"));
    }
    // A screen image read as a capture is, to measure the reader inside the
    // running program (bench/start_idle.sh): "debug_read" says when it
    // ended. Not a debug launch: the rest of the launch is the ordinary one.
    if (const auto path = LaunchArguments::valueAfter(arguments, QStringLiteral("--read-image"))) {
        scheduler.after(DebugSwitches::kDelay, [path = *path] {
            detach([](QString file) -> Task<void> {
                const double start = Platform::clock().monotonic();
                const QImage image(file);
                QList<Segment> segments;
                if (!image.isNull()) segments = co_await OCRReading::readCapture(image, 2);
                Log::event(QStringLiteral("debug_read"), {{QStringLiteral("ms"), Log::ms(start)},
                                                          {QStringLiteral("segments"), QString::number(segments.size())}});
            }(path));
        });
    }
    if (has("--bar-states")) scheduler.after(DebugSwitches::kDelay, [] { BarPreview::run(); });
    // The paste box needs the resident mode to follow the focus.
    if (has("--paste-box") && !has("--show")) {
        scheduler.after(DebugSwitches::kDelay, [weak] {
            if (weak && !weak->resident()) weak->toggle();
        });
    }
    if (has("--show")) {
        scheduler.after(DebugSwitches::kDelay, [weak] {
            if (weak) weak->toggle();
        });
    }
    if (const auto path = LaunchArguments::valueAfter(arguments, QStringLiteral("--paint-demo"))) {
        const std::optional<QString> folder = Snapshot::directory();
        scheduler.after(DebugSwitches::kDelay, [path = *path, folder] { PaintDemo::start(path, folder); });
    }
    if (const auto path = LaunchArguments::valueAfter(arguments, QStringLiteral("--capture-translate"))) {
        const QString scale = LaunchArguments::valueAfter(arguments, QStringLiteral("--scale")).value_or(QString());
        const std::optional<QString> folder = Snapshot::directory();
        scheduler.after(DebugSwitches::kDelay, [path = *path, scale, folder] {
            // A file that cannot be shown ends the run with a failure.
            if (!CaptureTranslateDemo::start(path, scale, folder)) QCoreApplication::exit(2);
        });
    } else if (has("--capture-translate")) {
        QTextStream(stderr) << "capture translate: no image file given" << Qt::endl;
        scheduler.after(DebugSwitches::kDelay, [] { QCoreApplication::exit(2); });
    }
}
