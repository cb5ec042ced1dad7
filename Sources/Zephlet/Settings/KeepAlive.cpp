#include "Zephlet/Settings/KeepAlive.h"

#include <QJsonObject>

#include <cmath>

#include "Platform/Platform.h"
#include "Zephlet/Defaults.h"
#include "Zephlet/ZephletApplication.h"

namespace KeepAlive {

namespace {
const QString kReopenSettingsTab = QStringLiteral("reopenSettingsTab");
constexpr double kReopenSeconds = 60;

double secondsSinceEpoch(const QDateTime& t) { return double(t.toMSecsSinceEpoch()) / 1000.0; }
} // namespace

bool startupShouldContinue(bool) { return true; }

void treatSIGTERMAsQuit() {
    Platform::processSignals().onTerminationRequest([](int) { ZephletApplication::terminateShared(); });
}

void migrateFromLoginItem() {}

std::optional<SettingsTab> takeReopenSettingsTab(Defaults& defaults, const QDateTime& now) {
    const std::optional<QJsonObject> note = defaults.dictionary(kReopenSettingsTab);
    defaults.remove(kReopenSettingsTab);
    if (!note) return std::nullopt;
    const QJsonValue at = note->value(QStringLiteral("at"));
    const QJsonValue tab = note->value(QStringLiteral("tab"));
    if (!at.isDouble() || !tab.isString()) return std::nullopt;
    if (std::fabs(secondsSinceEpoch(now) - at.toDouble()) >= kReopenSeconds) return std::nullopt;
    return SettingsTabs::fromRawValue(tab.toString());
}

void noteReopenSettings(SettingsTab tab, Defaults& defaults, const QDateTime& now) {
    defaults.set(kReopenSettingsTab, QJsonObject{{QStringLiteral("tab"), SettingsTabs::rawValue(tab)},
                                                 {QStringLiteral("at"), secondsSinceEpoch(now)}});
}

void defaultOnForNewUser() {}

} // namespace KeepAlive
