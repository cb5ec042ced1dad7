#pragma once

#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

// The program's global hot keys. The raw value is the hot key's number
// with the desktop's hot-key service.
enum class HotKeyID : quint32 {
    inputBar = 1,
    screenTranslate = 2,
    watch = 3,
    voice = 4,
    nextTone = 5,
};

namespace HotKeyIDs {
// Every hot key, in order.
const QList<HotKeyID>& all();
inline quint32 rawValue(HotKeyID id) { return static_cast<quint32>(id); }
// Nothing outside 1...5.
std::optional<HotKeyID> fromRawValue(quint32 raw);
} // namespace HotKeyIDs

// Modifier bits of a hot key (the classic Mac event-manager bits, which
// the stored settings use).
namespace KeyModifiers {
inline constexpr quint32 command = 256;
inline constexpr quint32 shift = 512;
inline constexpr quint32 option = 2048;
inline constexpr quint32 control = 4096;
} // namespace KeyModifiers

// One key combination: the virtual key code, the modifier bits and the
// key's character as shown to the user.
struct KeyCombo {
    quint32 keyCode = 0;
    quint32 modifiers = 0;
    QString key;

    bool operator==(const KeyCombo&) const = default;

    // One key cap: its name (no symbol is drawn for a Linux key).
    struct Cap {
        std::optional<QString> symbol;
        QString name;
        bool operator==(const Cap&) const = default;
    };

    // Qt's portable names of keys whose character says little (Space,
    // arrows, function keys...), by key code.
    static const QHash<quint32, QString>& keyNames();

    // Ctrl, Alt, Shift, Super (each when held, always in this order), then
    // the key: Qt's name for it, else the recorded key text uppercased.
    QList<Cap> caps() const;
    // "Ctrl+Alt+T" as the menus write it, in the interface language, kept
    // left to right inside right-to-left text by directional isolates.
    QString displayString() const;
    // The same as displayString (Linux has no shorter form).
    QString symbolString() const;
    // "Ctrl Alt T", for screen readers.
    QString spokenString() const;

    // {"keyCode": number, "modifiers": number, "key": string}.
    QJsonObject toJson() const;
    // All three members are required; the numbers must be whole and fit
    // 32 unsigned bits. Anything else gives nothing.
    static std::optional<KeyCombo> fromJson(const QJsonValue& value);

    // "Ctrl+Shift+T" in English whatever the language: for the event log.
    QString menuHint() const;

    // The combination a key press makes, from the program's key code, its
    // key-event flags (Platform::KeyFlags: control is Ctrl, option Alt,
    // command Super) and the characters the key types without modifiers.
    // Nothing without Ctrl, Alt or Super (Shift only adds to them), and
    // nothing for a key that types no character or a control character
    // (Return, Tab, Escape, Backspace).
    static std::optional<KeyCombo> fromKey(quint16 keyCode, quint64 flags, const std::optional<QString>& characters);
};
