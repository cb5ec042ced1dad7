#pragma once

#include <QList>
#include <QString>

#include <optional>

// The settings window's tabs, by raw value.
enum class SettingsTab { translate, glossary, shortcuts, general };

namespace SettingsTabs {
inline const QList<SettingsTab>& all() {
    static const QList<SettingsTab> tabs = {SettingsTab::translate, SettingsTab::glossary, SettingsTab::shortcuts,
                                            SettingsTab::general};
    return tabs;
}
inline QString rawValue(SettingsTab tab) {
    switch (tab) {
    case SettingsTab::translate: return QStringLiteral("translate");
    case SettingsTab::glossary: return QStringLiteral("glossary");
    case SettingsTab::shortcuts: return QStringLiteral("shortcuts");
    case SettingsTab::general: return QStringLiteral("general");
    }
    return QStringLiteral("translate");
}
// The tab whose raw value equals `text` exactly, or nothing.
inline std::optional<SettingsTab> fromRawValue(const QString& text) {
    for (SettingsTab tab : all())
        if (rawValue(tab) == text) return tab;
    return std::nullopt;
}
} // namespace SettingsTabs
