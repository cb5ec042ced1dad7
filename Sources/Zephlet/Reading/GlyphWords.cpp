#include "Zephlet/Reading/GlyphWords.h"

#include <optional>

#include "Zephlet/Text/CharacterClass.h"

namespace ReadingGlyphs {

QList<Text::Range> wordRanges(const QString& text) {
    QList<Text::Range> words;
    std::optional<qsizetype> open;
    for (const Text::Range& r : Text::characterRanges(text)) {
        const QString c = text.mid(r.location, r.length);
        if (Text::isWhiteSpace(c) || Text::isCJK(c)) {
            if (open) words.append({*open, r.location - *open});
            open.reset();
        } else if (!open) {
            open = r.location;
        }
    }
    if (open) words.append({*open, text.size() - *open});
    return words;
}

} // namespace ReadingGlyphs
