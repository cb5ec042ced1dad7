#include "Zephlet/Core/HotKey.h"

#include <cmath>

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
