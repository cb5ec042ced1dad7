#pragma once

#include <QString>
#include <optional>

// The acceptance check of a translation that came back from the relay (after
// its placeholders were restored). Relay replies are not trusted: an empty or
// runaway answer, one far too short, one not in the target script or one
// still in the source language is refused, and the caller keeps the
// on-device translation. Stateless; callable from any thread.
namespace OnlineCheck {

// Whether the identifier's language code is Chinese, Japanese or Korean.
bool isCJKLanguage(const QString& identifier);

struct LetterCounts {
    int cjk = 0;   // kana, Han, Hangul syllables
    int other = 0; // any other alphabetic scalar
    bool operator==(const LetterCounts&) const = default;
};
LetterCounts letterCounts(const QString& text);

// Whether `translation` of `source` (from the source language, when known,
// to `to`) may be used.
bool acceptable(const QString& translation, const QString& source, const std::optional<QString>& from,
                const QString& to);

} // namespace OnlineCheck
