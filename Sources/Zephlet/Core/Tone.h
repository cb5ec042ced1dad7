#pragma once

#include <QList>
#include <QString>

#include <optional>

// The translation tone of the input bar's online translation: plain
// everyday wording, business wording or affectionate wording. The relay
// applies it; on-device translation knows no tones.
//
// A small value class over the three cases, so that `Tone::chat` reads
// like an enumeration case and a tone still answers its own texts. The
// raw values ("chat", "business", "romance") are the stored and sent
// forms; equality and hashing follow them.
class Tone {
public:
    enum Value : quint8 { chat, business, romance };

    constexpr Tone(Value value = chat) noexcept : m_value(value) {}
    constexpr operator Value() const noexcept { return m_value; }

    // chat, business, romance: the order of the menu and of the cycle.
    static const QList<Tone>& allCases();
    // Nothing for any text other than the three raw values.
    static std::optional<Tone> fromRawValue(const QString& raw);

    QString rawValue() const;
    // Localised texts (table "Tone").
    QString name() const;
    QString detail() const;
    // The symbol's name, drawn by ToneSymbol: "bubble.left", "briefcase",
    // "heart".
    QString symbol() const;
    // The tone after this one in the cycle; after romance comes chat.
    Tone next() const;

private:
    Value m_value;
};

inline size_t qHash(Tone tone, size_t seed = 0) noexcept {
    return seed ^ (size_t(Tone::Value(tone)) * 0x9E3779B97F4A7C15ULL);
}

// The raw values under the words older callers used.
namespace ToneNames {
inline QString name(Tone tone) { return tone.rawValue(); }
inline std::optional<Tone> fromName(const QString& name) { return Tone::fromRawValue(name); }
} // namespace ToneNames
