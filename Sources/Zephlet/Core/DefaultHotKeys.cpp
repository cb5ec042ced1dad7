#include "Zephlet/Core/DefaultHotKeys.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSet>

#include "Zephlet/Core/Defaults.h"

namespace DefaultHotKeys {
namespace {

constexpr quint32 kControl = KeyModifiers::control;
constexpr quint32 kOption = KeyModifiers::option;
constexpr quint32 kShift = KeyModifiers::shift;
constexpr quint32 kCommand = KeyModifiers::command;

bool same(const KeyCombo& a, const KeyCombo& b) { return a.keyCode == b.keyCode && a.modifiers == b.modifiers; }

// Ctrl+Alt, then Ctrl+Alt+Shift, then Super+Alt with one key.
QList<KeyCombo> ladder(quint32 keyCode, const QString& key, const KeyCombo& first) {
    return {first, KeyCombo{keyCode, kControl | kOption | kShift, key}, KeyCombo{keyCode, kCommand | kOption, key}};
}

// Ctrl+Alt keys the usual desktops bind: T (terminal), L (lock), D (show
// the desktop), Delete and Backspace (log out), Tab, Escape, the arrows
// (workspaces) and the function keys (virtual terminals).
const QSet<quint32>& desktopControlAltKeys() {
    static const QSet<quint32> keys = {17,  37,  2,   51,  117, 48, 53, 123, 124, 125, 126, 122, 120, 99,  118, 96, 97,
                                       98,  100, 101, 109, 103, 111, 105, 107, 113, 106, 64,  79,  80,  90};
    return keys;
}

} // namespace

const QList<KeyCombo>& candidates(HotKeyID id) {
    static const QList<KeyCombo> inputBar =
        ladder(17, QStringLiteral("T"), KeyCombo{49, kControl | kOption, QStringLiteral("Space")});
    static const QList<KeyCombo> screen = ladder(1, QStringLiteral("S"), KeyCombo{1, kControl | kOption, QStringLiteral("S")});
    static const QList<KeyCombo> watch = ladder(3, QStringLiteral("F"), KeyCombo{3, kControl | kOption, QStringLiteral("F")});
    static const QList<KeyCombo> voice = ladder(9, QStringLiteral("V"), KeyCombo{9, kControl | kOption, QStringLiteral("V")});
    static const QList<KeyCombo> tone = ladder(45, QStringLiteral("N"), KeyCombo{45, kControl | kOption, QStringLiteral("N")});
    switch (id) {
    case HotKeyID::inputBar: return inputBar;
    case HotKeyID::screenTranslate: return screen;
    case HotKeyID::watch: return watch;
    case HotKeyID::voice: return voice;
    case HotKeyID::nextTone: return tone;
    }
    return inputBar;
}

bool isCandidate(HotKeyID id, const KeyCombo& combo) {
    for (const KeyCombo& c : candidates(id))
        if (same(c, combo)) return true;
    return false;
}

bool usedByApplications(const KeyCombo& combo) {
    const quint32 mods = combo.modifiers & (kControl | kOption | kShift | kCommand);
    const quint32 withoutShift = mods & ~kShift;
    if (withoutShift == 0 || withoutShift == kControl || withoutShift == kOption || withoutShift == kCommand)
        return true;
    if (mods == (kControl | kOption)) return desktopControlAltKeys().contains(combo.keyCode);
    return false;
}

std::optional<KeyCombo> next(HotKeyID id, const std::optional<KeyCombo>& after,
                             const std::function<bool(const KeyCombo&)>& taken) {
    const QList<KeyCombo>& list = candidates(id);
    qsizetype start = 0;
    if (after) {
        start = list.size();
        for (qsizetype i = 0; i < list.size(); ++i)
            if (same(list[i], *after)) start = i + 1;
    }
    for (qsizetype i = start; i < list.size(); ++i)
        if (!taken || !taken(list[i])) return list[i];
    return std::nullopt;
}

bool isRetiredDefault(HotKeyID id, const KeyCombo& combo) {
    // Ctrl alone on a fresh install, Ctrl+Alt on an older one, with T, S,
    // F and V; Ctrl+Shift+T for the next tone. Only those applications use
    // are retired: Ctrl+Alt+S, F and V are still the first candidates.
    static const quint32 keys[] = {17, 1, 3, 9};
    if (!usedByApplications(combo)) return false;
    if (id == HotKeyID::nextTone) return same(combo, KeyCombo{17, kControl | kShift, {}});
    const quint32 key = keys[HotKeyIDs::rawValue(id) - 1];
    return same(combo, KeyCombo{key, kControl, {}}) || same(combo, KeyCombo{key, kControl | kOption, {}});
}

namespace {
const QString kRetiredNote = QStringLiteral("hotKeysRetired");
} // namespace

void noteRetired(Defaults& defaults, const Retired& retired) {
    QJsonArray notes = defaults.value(kRetiredNote).value_or(QJsonValue()).toArray();
    notes.append(QJsonObject{{QStringLiteral("id"), int(HotKeyIDs::rawValue(retired.id))},
                             {QStringLiteral("from"), retired.from.toJson()},
                             {QStringLiteral("to"), retired.to.toJson()}});
    defaults.set(kRetiredNote, notes);
}

QList<Retired> takeRetired(Defaults& defaults) {
    const std::optional<QJsonValue> stored = defaults.value(kRetiredNote);
    if (!stored) return {};
    defaults.remove(kRetiredNote);
    QList<Retired> out;
    for (const QJsonValue& element : stored->toArray()) {
        const QJsonObject o = element.toObject();
        const std::optional<HotKeyID> id = HotKeyIDs::fromRawValue(quint32(o.value(QStringLiteral("id")).toInt()));
        const std::optional<KeyCombo> from = KeyCombo::fromJson(o.value(QStringLiteral("from")));
        const std::optional<KeyCombo> to = KeyCombo::fromJson(o.value(QStringLiteral("to")));
        if (id && from && to) out.append(Retired{*id, *from, *to});
    }
    return out;
}

} // namespace DefaultHotKeys
