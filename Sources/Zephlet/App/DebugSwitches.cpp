#include "Zephlet/App/DebugSwitches.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include "Zephlet/Core/LaunchArguments.h"
#include "Zephlet/Screen/CaptureOutput.h"

namespace DebugSwitches {

const QStringList& launchSwitches() {
    static const QStringList switches = {
        QStringLiteral("--show"),
        QStringLiteral("--screen"),
        QStringLiteral("--clipboard-image"),
        QStringLiteral("--settings"),
        QStringLiteral("--onboarding"),
        QStringLiteral("--online-choice"),
        QStringLiteral("--snapshot"),
        QStringLiteral("--drive"),
        QStringLiteral("--voice-eval"),
        // The previews of single views.
        QStringLiteral("--tone-menu"),
        QStringLiteral("--status-menu"),
        QStringLiteral("--usage-panel"),
        QStringLiteral("--bar-states"),
        QStringLiteral("--language-grid"),
        QStringLiteral("--pack-download"),
        QStringLiteral("--glossary-sheet"),
        QStringLiteral("--feedback"),
        QStringLiteral("--acknowledgements"),
        // Translations painted over the front window.
        QStringLiteral("--paint-demo"),
        // The capture translation view on an image file.
        QStringLiteral("--capture-translate"),
        // The paste box over a chat application's input.
        QStringLiteral("--paste-box"),
    };
    return switches;
}

bool isDebugLaunch(const QStringList& arguments) {
    for (const QString& argument : arguments)
        if (launchSwitches().contains(argument)) return true;
    return false;
}

std::optional<SettingsTab> settingsTab(const QStringList& arguments) {
    const auto value = LaunchArguments::valueAfter(arguments, QStringLiteral("--settings-tab"));
    return value ? SettingsTabs::fromRawValue(*value) : std::nullopt;
}

std::optional<QString> imagePath(const QStringList& arguments) {
    return LaunchArguments::valueAfter(arguments, QStringLiteral("--image"));
}

ClipboardImageFile readClipboardImageFile(const QString& path) {
    // No image file this switch could want is this large; reading more
    // would only cost memory before the refusal.
    constexpr qint64 kLargestFile = 512LL * 1024 * 1024;
    ClipboardImageFile out;
    const auto fail = [&](const QString& why) {
        out.error = path + QStringLiteral(": ") + why;
        return out;
    };
    const QFileInfo info(path);
    if (!info.exists()) return fail(QStringLiteral("no such file"));
    if (!info.isFile()) return fail(QStringLiteral("not a regular file"));
    if (info.size() > kLargestFile) return fail(QStringLiteral("too large to read"));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return fail(QStringLiteral("cannot be opened (%1)").arg(file.errorString()));
    const QByteArray bytes = file.read(kLargestFile + 1);
    if (bytes.isEmpty()) return fail(QStringLiteral("an empty file"));
    switch (CaptureOutput::readCapture(bytes).refusal) {
    case CaptureOutput::ClipboardRefusal::none: break;
    case CaptureOutput::ClipboardRefusal::empty: return fail(QStringLiteral("an image with no pixels"));
    case CaptureOutput::ClipboardRefusal::tooLarge: return fail(QStringLiteral("an image too large to read"));
    case CaptureOutput::ClipboardRefusal::undecodable: return fail(QStringLiteral("not an image that can be read"));
    }
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    out.type = QStringLiteral("image/") + QString::fromLatin1(QImageReader::imageFormat(&buffer));
    out.bytes = bytes;
    return out;
}

bool armsPasteBox(const QStringList& arguments) {
    return LaunchArguments::contains(arguments, QStringLiteral("--paste-box"));
}

} // namespace DebugSwitches
