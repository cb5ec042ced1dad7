#include "Zephlet/Keys/HotKeyConflict.h"

#include <QDateTime>

#include <cstdlib>
#include <limits>

#include "Platform/GlobalHotKeys.h"
#include "Platform/Platform.h"
#include "Zephlet/Core/Localized.h"

namespace {
// The system's shortcut list as last read, and when.
struct SystemCache {
    QDateTime at;
    QList<KeyCombo> combos;
};
std::optional<SystemCache> gSystemCache;

constexpr std::int64_t kNoKey = 65535;
constexpr quint32 kComboModifiers =
    KeyModifiers::command | KeyModifiers::shift | KeyModifiers::option | KeyModifiers::control;

bool clashes(const KeyCombo& a, const KeyCombo& b) { return a.keyCode == b.keyCode && a.modifiers == b.modifiers; }

QList<KeyCombo> withModifiers(quint32 modifiers, std::initializer_list<quint32> keyCodes) {
    QList<KeyCombo> combos;
    for (quint32 keyCode : keyCodes) combos.append(KeyCombo{keyCode, modifiers, QString()});
    return combos;
}
} // namespace

std::function<std::optional<HotKeyConflict>(const KeyCombo&)> HotKeyConflict::lookup = HotKeyConflict::initialLookup;

QString HotKeyConflict::message() const {
    if (m_kind == Kind::system)
        return L10n::text(QStringLiteral("Settings"), QStringLiteral("settings.hotkey.conflict.system"),
                          QStringLiteral("系统快捷键也用这组键，可能会冲突"));
    return L10n::text(QStringLiteral("Settings"), QStringLiteral("settings.hotkey.conflict.app"),
                      QStringLiteral("%@ 默认也用这组键，可能会冲突"))
        .replace(QStringLiteral("%@"), m_appName);
}

QList<KeyCombo> HotKeyConflict::systemHotKeys() {
    const auto list = Platform::systemShortcuts().systemShortcuts();
    return list ? combos(*list) : QList<KeyCombo>{};
}

QList<KeyCombo> HotKeyConflict::combos(const std::vector<Platform::SystemShortcut>& symbolic) {
    QList<KeyCombo> result;
    for (const Platform::SystemShortcut& shortcut : symbolic) {
        if (shortcut.enabled != true) continue;
        if (!shortcut.keyCode || *shortcut.keyCode == kNoKey || *shortcut.keyCode < 0 ||
            *shortcut.keyCode > std::int64_t(std::numeric_limits<quint32>::max()))
            continue;
        if (!shortcut.modifiers) continue;
        const auto keyCode = quint32(*shortcut.keyCode);
        const std::int64_t modifiers = *shortcut.modifiers;
        if ((modifiers & Platform::HotKeyModifiers::function) && !fnKeys().contains(keyCode)) continue;
        result.append(KeyCombo{keyCode, quint32(modifiers & kComboModifiers), QString()});
    }
    return result;
}

QList<HotKeyConflict::RunningApp> HotKeyConflict::runningApps() {
    QList<RunningApp> running;
    for (const Platform::RunningApplication& app : Platform::workspace().runningApplications()) {
        if (!knownApps().contains(app.bundleID)) continue;
        running.append({app.bundleID, app.name.isEmpty() ? app.bundleID : app.name});
    }
    return running;
}

std::optional<HotKeyConflict> HotKeyConflict::find(const KeyCombo& combo, const QList<KeyCombo>& system,
                                                   const QList<RunningApp>& running) {
    for (const KeyCombo& shortcut : system)
        if (clashes(shortcut, combo)) return HotKeyConflict::system();
    for (const auto& [bundleID, name] : running)
        for (const KeyCombo& shortcut : knownApps().value(bundleID))
            if (clashes(shortcut, combo)) return HotKeyConflict::app(name);
    return std::nullopt;
}

std::optional<HotKeyConflict> HotKeyConflict::initialLookup(const KeyCombo& combo) {
    const QDateTime now = Platform::clock().now();
    // The cached list serves for a second either way, so a clock set back
    // does not pin an old list.
    if (!gSystemCache || std::llabs(gSystemCache->at.msecsTo(now)) >= 1000) gSystemCache = SystemCache{now, systemHotKeys()};
    if (auto found = find(combo, gSystemCache->combos, runningApps())) return found;
    // A combination another program grabs (a desktop that keeps no list
    // the program can read) clashes all the same.
    if (Platform::systemShortcuts().heldElsewhere(combo.keyCode, combo.modifiers)) return HotKeyConflict::system();
    return std::nullopt;
}

const QSet<quint32>& HotKeyConflict::fnKeys() {
    // Arrows, Home, End, Page Up/Down, forward delete, Help, F1 to F20.
    static const QSet<quint32> keys = {123, 124, 126, 125, 115, 119, 116, 121, 117, 114, 122, 120, 99, 118, 96,
                                       97,  98,  100, 101, 109, 103, 111, 105, 107, 113, 106, 64,  79,  80,  90};
    return keys;
}

const QHash<QString, QList<KeyCombo>>& HotKeyConflict::knownApps() {
    static const QHash<QString, QList<KeyCombo>> apps = [] {
        const quint32 controlOption = KeyModifiers::control | KeyModifiers::option;
        // Control-Option with the arrows, Return, Delete and letters, then
        // Control-Option-Command with the left and right arrows.
        const QList<KeyCombo> windowManager =
            withModifiers(controlOption, {123, 124, 126, 125, 36, 51, 8, 2, 14, 3, 5, 17, 32, 34, 38, 40}) +
            withModifiers(controlOption | KeyModifiers::command, {123, 124});
        const QList<KeyCombo> rectangle = windowManager + withModifiers(controlOption, {24, 27, 15}) +
                                          withModifiers(controlOption | KeyModifiers::shift, {126});
        const QList<KeyCombo> optionSpace = withModifiers(KeyModifiers::option, {49});
        return QHash<QString, QList<KeyCombo>>{
            {QStringLiteral("com.knollsoft.Rectangle"), rectangle},
            {QStringLiteral("com.crowdcafe.windowmagnet"), windowManager},
            {QStringLiteral("com.raycast.macos"), optionSpace},
            {QStringLiteral("com.runningwithcrayons.Alfred"), optionSpace},
            {QStringLiteral("com.openai.chat"), optionSpace},
        };
    }();
    return apps;
}

void HotKeyConflict::resetForTesting() {
    gSystemCache.reset();
    lookup = initialLookup;
}
