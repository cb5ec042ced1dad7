#include "Zephlet/Settings/SettingsView.h"

#include "Zephlet/Core/Defaults.h"

QString SettingsView::uiLanguageAtLaunch() {
    static const QString captured =
        Defaults::standard().string(QStringLiteral("uiLanguage")).value_or(QStringLiteral("system"));
    return captured;
}
