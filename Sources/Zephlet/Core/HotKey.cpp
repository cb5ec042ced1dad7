#include "Zephlet/Core/HotKey.h"

#include <QCoreApplication>
#include <QKeySequence>

#include <cmath>

#include "Platform/KeyEvent.h"

namespace HotKeyIDs {

const QList<HotKeyID>& all() {
    static const QList<HotKeyID> ids = {HotKeyID::inputBar, HotKeyID::screenTranslate, HotKeyID::watch, HotKeyID::voice,
                                        HotKeyID::nextTone};
    return ids;
}

std::optional<HotKeyID> fromRawValue(quint32 raw) {
    if (raw < 1 || raw > 5) return std::nullopt;
    return static_cast<HotKeyID>(raw);
}

} // namespace HotKeyIDs

namespace {
std::optional<quint32> uint32Of(const QJsonValue& v) {
    if (!v.isDouble()) return std::nullopt;
    const double d = v.toDouble();
    if (!std::isfinite(d) || std::trunc(d) != d || d < 0 || d > 4294967295.0) return std::nullopt;
    return static_cast<quint32>(d);
}
} // namespace

QJsonObject KeyCombo::toJson() const {
    return {{QStringLiteral("keyCode"), double(keyCode)},
            {QStringLiteral("modifiers"), double(modifiers)},
            {QStringLiteral("key"), key}};
}

std::optional<KeyCombo> KeyCombo::fromJson(const QJsonValue& value) {
    if (!value.isObject()) return std::nullopt;
    const QJsonObject o = value.toObject();
    const auto keyCode = uint32Of(o.value(QStringLiteral("keyCode")));
    const auto modifiers = uint32Of(o.value(QStringLiteral("modifiers")));
    const QJsonValue key = o.value(QStringLiteral("key"));
    if (!keyCode || !modifiers || !key.isString()) return std::nullopt;
    return KeyCombo{*keyCode, *modifiers, key.toString()};
}

QString KeyCombo::menuHint() const {
    QString out;
    if (modifiers & 4096) out += QStringLiteral("Ctrl+");
    if (modifiers & 2048) out += QStringLiteral("Alt+");
    if (modifiers & 512) out += QStringLiteral("Shift+");
    if (modifiers & 256) out += QStringLiteral("Super+");
    return out + key;
}

const QHash<quint32, QString>& KeyCombo::keyNames() {
    static const QHash<quint32, QString> names = {
        {49, QStringLiteral("Space")},  {123, QStringLiteral("Left")}, {124, QStringLiteral("Right")},
        {126, QStringLiteral("Up")},    {125, QStringLiteral("Down")}, {115, QStringLiteral("Home")},
        {119, QStringLiteral("End")},   {116, QStringLiteral("PgUp")}, {121, QStringLiteral("PgDown")},
        {117, QStringLiteral("Del")},   {122, QStringLiteral("F1")},   {120, QStringLiteral("F2")},
        {99, QStringLiteral("F3")},     {118, QStringLiteral("F4")},   {96, QStringLiteral("F5")},
        {97, QStringLiteral("F6")},     {98, QStringLiteral("F7")},    {100, QStringLiteral("F8")},
        {101, QStringLiteral("F9")},    {109, QStringLiteral("F10")},  {103, QStringLiteral("F11")},
        {111, QStringLiteral("F12")},   {105, QStringLiteral("F13")},  {107, QStringLiteral("F14")},
        {113, QStringLiteral("F15")},   {106, QStringLiteral("F16")},  {64, QStringLiteral("F17")},
        {79, QStringLiteral("F18")},    {80, QStringLiteral("F19")},   {90, QStringLiteral("F20")},
    };
    return names;
}

// The names are Qt's own for its shortcuts (the text of the menus'
// shortcuts, in the interface language once Qt's translations are
// loaded); the Super key keeps the name printed on it.
QList<KeyCombo::Cap> KeyCombo::caps() const {
    QList<Cap> caps;
    auto qtName = [](const char* name) { return QCoreApplication::translate("QShortcut", name); };
    if (modifiers & KeyModifiers::control) caps.append({std::nullopt, qtName("Ctrl")});
    if (modifiers & KeyModifiers::option) caps.append({std::nullopt, qtName("Alt")});
    if (modifiers & KeyModifiers::shift) caps.append({std::nullopt, qtName("Shift")});
    if (modifiers & KeyModifiers::command) caps.append({std::nullopt, QStringLiteral("Super")});
    const auto named = keyNames().constFind(keyCode);
    caps.append({std::nullopt, named != keyNames().constEnd()
                                   ? QKeySequence::fromString(*named, QKeySequence::PortableText)
                                         .toString(QKeySequence::NativeText)
                                   : key.toUpper()});
    return caps;
}

namespace {
const QChar kLeftToRightIsolate(0x2066);
const QChar kPopDirectionalIsolate(0x2069);
} // namespace

QString KeyCombo::displayString() const {
    QStringList parts;
    for (const Cap& cap : caps()) parts.append(cap.name);
    return kLeftToRightIsolate + parts.join(QLatin1Char('+')) + kPopDirectionalIsolate;
}

QString KeyCombo::symbolString() const { return displayString(); }

QString KeyCombo::spokenString() const {
    QStringList names;
    for (const Cap& cap : caps()) names.append(cap.name);
    return names.join(QLatin1Char(' '));
}

std::optional<KeyCombo> KeyCombo::fromKey(quint16 keyCode, quint64 flags, const std::optional<QString>& characters) {
    namespace Flags = Platform::KeyFlags;
    quint32 modifiers = 0;
    if (flags & Flags::control) modifiers |= KeyModifiers::control;
    if (flags & Flags::option) modifiers |= KeyModifiers::option;
    if (flags & Flags::command) modifiers |= KeyModifiers::command;
    if (modifiers == 0) return std::nullopt;
    if (flags & Flags::shift) modifiers |= KeyModifiers::shift;
    if (!characters) return std::nullopt;
    const QString key = characters->toUpper();
    if (key.isEmpty()) return std::nullopt;
    for (const QChar c : key)
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format) return std::nullopt;
    return KeyCombo{keyCode, modifiers, key};
}
