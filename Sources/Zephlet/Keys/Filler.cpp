#include "Zephlet/Keys/Filler.h"

namespace Filler {

const QSet<QString>& browsers() {
    static const QSet<QString> set = {
        QStringLiteral("com.google.Chrome"),          QStringLiteral("com.google.Chrome.canary"),
        QStringLiteral("com.apple.Safari"),           QStringLiteral("com.apple.SafariTechnologyPreview"),
        QStringLiteral("org.mozilla.firefox"),        QStringLiteral("com.microsoft.edgemac"),
        QStringLiteral("company.thebrowser.Browser"), QStringLiteral("com.brave.Browser"),
        QStringLiteral("com.operasoftware.Opera"),    QStringLiteral("com.vivaldi.Vivaldi"),
        QStringLiteral("org.chromium.Chromium"),
    };
    return set;
}

const QSet<QString>& mailApps() {
    static const QSet<QString> set = {
        QStringLiteral("com.apple.mail"),
        QStringLiteral("com.microsoft.Outlook"),
        QStringLiteral("com.readdle.smartemail-Mac"),
        QStringLiteral("com.readdle.SparkDesktop"),
        QStringLiteral("com.mimestream.Mimestream"),
        QStringLiteral("it.bloop.airmail2"),
    };
    return set;
}

} // namespace Filler
