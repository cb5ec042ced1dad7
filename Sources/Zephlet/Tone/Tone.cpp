/*
 * Turns a tone into a fixed lowercase name and back; the reverse lookup compares with name()
 * itself, exactly and case-sensitively, and answers none for other text.
 */
#include "Zephlet/Tone/Tone.h"

namespace Tones {

QString name(Tone tone) {
    switch (tone) {
    case Tone::chat: return QStringLiteral("chat");
    case Tone::business: return QStringLiteral("business");
    case Tone::romance: return QStringLiteral("romance");
    }
    return QStringLiteral("chat");
}

std::optional<Tone> fromName(const QString& name) {
    for (Tone tone : {Tone::chat, Tone::business, Tone::romance})
        if (Tones::name(tone) == name) return tone;
    return std::nullopt;
}

} // namespace Tones
