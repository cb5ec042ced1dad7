#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <initializer_list>

#include "Zephlet/Keys/Filler.h"

// The applications the typing side treats specially, by identifier. Each
// list holds the identifiers of the other desktop the program came from and
// those this desktop reports for the same applications: desktop-file ids,
// Flatpak ids and WM_CLASS names as the window manager spells them.
// Membership is an exact match.
namespace Filler {

namespace {

QSet<QString> setOf(std::initializer_list<const char*> ids) {
    QSet<QString> out;
    for (const char* id : ids)
        out.insert(QString::fromUtf8(id));
    return out;
}

} // namespace

QSet<QString>& pasteOnlyApps() {
    static QSet<QString> apps;
    return apps;
}

const QSet<QString>& alwaysPasteApps() {
    static const QSet<QString> set = setOf({
        "net.whatsapp.WhatsApp",
        // Linux
        "com.github.eneshecan.WhatsAppForLinux", "whatsapp-for-linux", "Whatsapp-for-linux",
    });
    return set;
}

const QSet<QString>& writeApps() {
    static const QSet<QString> set = setOf({
        "com.apple.TextEdit", "com.apple.Notes", "ru.keepcoder.Telegram",
        // Linux
        "org.gnome.gedit", "Gedit", "gedit", "org.gnome.TextEditor", "Gnome-text-editor", "org.kde.kate", "kate",
    });
    return set;
}

const QSet<QString>& returnSendsApps() {
    static const QSet<QString> set = setOf({
        "com.tencent.xinWeChat", "ru.keepcoder.Telegram", "com.tdesktop.Telegram", "com.tinyspeck.slackmacgap",
        "net.whatsapp.WhatsApp", "desktop.WhatsApp", "com.hnc.Discord", "com.microsoft.teams2", "com.microsoft.teams",
        "com.apple.MobileSMS", "com.tencent.qq", "jp.naver.line.mac", "org.whispersystems.signal-desktop",
        "com.facebook.archon.developerID", "com.skype.skype", "com.electron.lark", "com.larksuite.larkApp",
        "com.alibaba.DingTalkMac", "com.tencent.WeWorkMac",
        // Linux
        "org.telegram.desktop", "TelegramDesktop", "telegram-desktop", "com.slack.Slack", "Slack", "slack",
        "com.discordapp.Discord", "discord", "org.signal.Signal", "Signal", "signal-desktop", "im.riot.Riot",
        "Element", "com.github.eneshecan.WhatsAppForLinux", "whatsapp-for-linux", "Whatsapp-for-linux",
        "com.github.IsmaelMartinez.teams_for_linux", "teams-for-linux", "com.skype.Client", "Skype", "skypeforlinux",
        "com.tencent.WeChat", "wechat", "com.qq.QQ", "QQ", "com.alibabainc.dingtalk", "DingTalk", "com.ss.Lark",
        "bytedance-feishu", "com.tencent.wemeet", "org.gnome.Fractal", "Fractal",
    });
    return set;
}

const QSet<QString>& browsers() {
    static const QSet<QString> set = setOf({
        "com.google.Chrome", "com.google.Chrome.canary", "com.apple.Safari", "com.apple.SafariTechnologyPreview",
        "org.mozilla.firefox", "com.microsoft.edgemac", "company.thebrowser.Browser", "com.brave.Browser",
        "com.operasoftware.Opera", "com.vivaldi.Vivaldi", "org.chromium.Chromium",
        // Linux
        "google-chrome", "Google-chrome", "google-chrome-unstable", "Google-chrome-unstable", "firefox", "Firefox",
        "firefox-esr", "Firefox-esr", "org.mozilla.firefox.desktop", "chromium", "Chromium", "chromium-browser",
        "Chromium-browser", "brave-browser", "Brave-browser", "microsoft-edge", "Microsoft-edge", "com.microsoft.Edge",
        "vivaldi-stable", "Vivaldi-stable", "com.opera.Opera", "opera", "Opera", "org.gnome.Epiphany", "Epiphany",
        "io.gitlab.librewolf-community", "LibreWolf",
    });
    return set;
}

const QSet<QString>& chromiumBrowsers() {
    static const QSet<QString> set = setOf({
        "com.google.Chrome", "com.google.Chrome.canary", "com.microsoft.edgemac", "company.thebrowser.Browser",
        "com.brave.Browser", "com.operasoftware.Opera", "com.vivaldi.Vivaldi", "org.chromium.Chromium",
        // Linux
        "google-chrome", "Google-chrome", "google-chrome-unstable", "Google-chrome-unstable", "chromium", "Chromium",
        "chromium-browser", "Chromium-browser", "brave-browser", "Brave-browser", "microsoft-edge", "Microsoft-edge",
        "com.microsoft.Edge", "vivaldi-stable", "Vivaldi-stable", "com.opera.Opera", "opera", "Opera",
    });
    return set;
}

const QSet<QString>& mailApps() {
    static const QSet<QString> set = setOf({
        "com.apple.mail", "com.microsoft.Outlook", "com.readdle.smartemail-Mac", "com.readdle.SparkDesktop",
        "com.mimestream.Mimestream", "it.bloop.airmail2",
        // Linux
        "org.mozilla.thunderbird", "thunderbird", "Thunderbird", "net.thunderbird.Thunderbird", "org.gnome.Evolution",
        "evolution", "Evolution", "org.gnome.Geary", "geary", "Geary", "org.kde.kmail2", "kmail", "kmail2",
        "com.getmailspring.Mailspring", "Mailspring", "eu.betterbird.Betterbird", "betterbird",
    });
    return set;
}

const QSet<QString>& terminals() {
    static const QSet<QString> set = setOf({
        "com.apple.Terminal", "com.googlecode.iterm2", "dev.warp.Warp-Stable", "com.mitchellh.ghostty",
        "net.kovidgoyal.kitty", "org.alacritty", "io.alacritty", "co.zeit.hyper", "com.github.wez.wezterm",
        "com.termius-dmg.mac",
        // Linux
        "org.gnome.Terminal", "gnome-terminal-server", "Gnome-terminal", "org.gnome.Console", "kgx", "org.kde.konsole",
        "konsole", "xterm", "XTerm", "UXTerm", "URxvt", "kitty", "Alacritty", "org.wezfurlong.wezterm",
        "com.gexperts.Tilix", "tilix", "Tilix", "xfce4-terminal", "Xfce4-terminal", "terminator", "Terminator", "foot",
        "footclient", "com.mitchellh.ghostty", "ghostty", "io.elementary.terminal", "com.raggesilver.BlackBox",
        "st-256color", "Termius", "dev.warp.Warp", "warp", "org.kde.yakuake", "yakuake", "Guake", "guake",
    });
    return set;
}

bool isTerminal(const std::optional<QString>& bundleID) { return bundleID && terminals().contains(*bundleID); }

bool isElectron(const std::optional<QString>& bundleLocation) {
    if (!bundleLocation || bundleLocation->isEmpty()) return false;
    const QDir dir(*bundleLocation);
    // A packaged application on the other desktop, and the Electron layout
    // here: the application's archive beside the executable.
    return QFileInfo::exists(dir.filePath(QStringLiteral("Contents/Frameworks/Electron Framework.framework"))) ||
           QFileInfo::exists(dir.filePath(QStringLiteral("resources/app.asar"))) ||
           QFileInfo::exists(dir.filePath(QStringLiteral("resources/electron.asar")));
}

namespace {

// Whether the bundle's property list declares device families (an
// application built for phones and tablets). Only a bounded look for the
// key: the file comes from another application.
bool declaresDeviceFamily(const QString& bundleLocation) {
    QFile plist(QDir(bundleLocation).filePath(QStringLiteral("Contents/Info.plist")));
    if (!plist.open(QIODevice::ReadOnly)) return false;
    const QByteArray head = plist.read(1 << 20);
    return head.contains("<dict") && head.contains("<key>UIDeviceFamily</key>");
}

} // namespace

bool isWebContent(const QString& bundleID, const std::optional<QString>& bundleLocation) {
    if (browsers().contains(bundleID) || bundleID == QLatin1String("net.whatsapp.WhatsApp") ||
        bundleID.startsWith(QLatin1String("com.microsoft.teams")))
        return true;
    if (!bundleLocation || bundleLocation->isEmpty()) return false;
    return isElectron(bundleLocation) || declaresDeviceFamily(*bundleLocation);
}

} // namespace Filler
