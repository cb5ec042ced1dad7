// The debug launch switches, acted on at the end of the launch.
#include <QFile>
#include <QImage>

#include "Platform/Platform.h"
#include "Zephlet/App/AppDelegate.h"
#include "Zephlet/App/DebugSwitches.h"
#include "Zephlet/Core/LaunchArguments.h"
#include "Zephlet/InputBar/BarPreview.h"
#include "Zephlet/InputBar/InputPanel.h"
#include "Zephlet/Online/UsageHistoryModel.h"
#include "Zephlet/Online/UsageWindow.h"
#include "Zephlet/Painting/PaintDemo.h"
#include "Zephlet/Views/Snapshot.h"

void AppDelegate::runDebugArguments() {
    const QStringList arguments = LaunchArguments::current();
    auto has = [&](const char* name) { return LaunchArguments::contains(arguments, QString::fromLatin1(name)); };
    QPointer<AppDelegate> weak = this;
    Platform::Scheduler& scheduler = Platform::scheduler();

    if (has("--screen")) {
        scheduler.after(DebugSwitches::kDelay, [weak] {
            if (!weak) return;
            if (weak->m_panel) weak->m_panel->orderOut();
            weak->m_hooks.beginScreenTranslation();
        });
    }
    if (has("--settings")) m_hooks.showSettings(DebugSwitches::settingsTab(arguments));
    if (has("--onboarding")) m_hooks.showOnboarding();
    if (has("--online-choice")) m_hooks.showOnlineChoice();
    if (has("--clipboard-image")) {
        Platform::Pasteboard* board = &Platform::pasteboards().general();
        if (const auto path = DebugSwitches::imagePath(arguments)) {
            const QImage image(*path);
            if (!image.isNull()) {
                board = &Platform::pasteboards().named(DebugSwitches::kDebugPasteboard);
                board->clearContents();
                board->setImage(image);
            }
        }
        scheduler.after(DebugSwitches::kDelay, [weak, board] {
            if (weak) weak->m_hooks.translateClipboardImage(*board);
        });
    }
    if (has("--tone-menu")) showToneMenuPreview();
    if (const auto path = LaunchArguments::valueAfter(arguments, QStringLiteral("--usage-reply"))) {
        // The figures come from a file instead of the relay.
        QFile file(*path);
        const std::optional<UsageReply> reply =
            file.open(QIODevice::ReadOnly) ? UsageReply::fromJson(file.readAll()) : std::nullopt;
        UsageHistoryModel::shared().setSource([reply]() -> Task<std::optional<UsageReply>> { co_return reply; },
                                              [] { return true; });
    }
    if (has("--usage-panel")) UsageWindow::open();
    if (has("--bar-states")) scheduler.after(DebugSwitches::kDelay, [] { BarPreview::run(); });
    if (has("--show")) {
        scheduler.after(DebugSwitches::kDelay, [weak] {
            if (weak) weak->toggle();
        });
    }
    if (const auto path = LaunchArguments::valueAfter(arguments, QStringLiteral("--paint-demo"))) {
        const std::optional<QString> folder = Snapshot::directory();
        scheduler.after(DebugSwitches::kDelay, [path = *path, folder] { PaintDemo::start(path, folder); });
    }
}
