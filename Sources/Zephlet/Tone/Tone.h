#pragma once

#include <QString>

#include <optional>

// The translation tone of the input bar's online translation.
// Stand-in until the online translation service arrives: the type and its
// names only.
enum class Tone { chat, business, romance };

namespace ToneNames {
inline QString name(Tone tone) {
    switch (tone) {
    case Tone::chat: return QStringLiteral("chat");
    case Tone::business: return QStringLiteral("business");
    case Tone::romance: return QStringLiteral("romance");
    }
    return QStringLiteral("chat");
}
inline std::optional<Tone> fromName(const QString& name) {
    if (name == QLatin1String("chat")) return Tone::chat;
    if (name == QLatin1String("business")) return Tone::business;
    if (name == QLatin1String("romance")) return Tone::romance;
    return std::nullopt;
}
} // namespace ToneNames
