/*
 * Repairs the spacing of recognised lines and decides which supported language they are in. The
 * spacing functions look at whole grapheme clusters and treat a space between two CJK characters
 * as unwanted. sourceLanguage() starts from language detection and doubts it only for short texts,
 * where it weighs the recogniser's confident answer, the caller's foreign language and English in
 * a fixed order.
 */
#include "Zephlet/Text/TextRecognizer.h"

#include <QChar>

#include <algorithm>
#include <unicode/uchar.h>

#include "Zephlet/Text/PlatformRegex.h"
#include "Zephlet/Text/CharacterClass.h"
#include "Zephlet/Text/Text.h"

namespace TextRecognizer {

namespace {

// Counts characters of any sort, so "2024" and "abc!" pass too. That the letters are ASCII is
// established by the caller beforehand.
bool isAsciiWordLongEnough(const QString& word) { return Text::characterCount(word) >= 4; }

} // namespace

bool isCJK(const QString& character) { return Text::isCJK(character); }

QString tidyCJKSpacing(const QString& text) {
    if (text.isEmpty()) return text;
    const QList<Text::Range> chars = Text::characterRanges(text);
    // A space between two characters needs at least three of them.
    if (chars.size() < 3) return text;
    QString out;
    out.reserve(text.size());
    // Decided on the original characters, not on what was kept.
    bool previousCJK = isCJK(Text::substring(text, chars[0]));
    out += Text::substring(text, chars[0]);
    for (qsizetype i = 1; i < chars.size(); ++i) {
        const QString c = Text::substring(text, chars[i]);
        const bool cjk = isCJK(c);
        // Only a lone space goes: "中 文" becomes "中文", but in a double space each one has the other
        // as a neighbour that is not CJK, so both stay.
        if (i < chars.size() - 1 && c == u" " && previousCJK && isCJK(Text::substring(text, chars[i + 1]))) {
            previousCJK = cjk;
            continue;
        }
        out += c;
        previousCJK = cjk;
    }
    return out;
}

QString join(const QStringList& lines) {
    if (lines.isEmpty()) return {};
    QString result = lines.first();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QString& line = lines[i];
        if (!result.isEmpty() && !line.isEmpty()) {
            const QList<Text::Range> resultChars = Text::characterRanges(result);
            const QString last = Text::substring(result, resultChars.last());
            const QString first = Text::prefixCharacters(line, 1);
            // "你好" and "世界" join directly, while "你好" and "world" get a space, since both sides
            // must be CJK to go without.
            if (!(isCJK(last) && isCJK(first))) result += QLatin1Char(' ');
        }
        result += line;
    }
    return result;
}

std::optional<QString> sourceLanguage(const QString& text, const QStringList& supported, const QString& native,
                                      const QString& foreign, const LanguageTools& tools) {
    if (supported.isEmpty() || !tools.detect || !tools.isShort || !tools.key || !tools.lettersFit)
        return tools.dominant ? tools.dominant(text) : std::nullopt;

    // The foreign language is also passed as the previous one.
    const QString detected = tools.detect(text, supported, foreign, native, foreign);
    if (!tools.isShort(text)) return detected;

    // The recogniser's verdict, when it is sure and names a supported
    // language.
    auto confident = [&]() -> std::optional<QString> {
        if (!tools.best) return std::nullopt;
        const auto best = tools.best(text);
        if (!best || best->second < 0.9) return std::nullopt;
        // Comparing keys lets the answer be returned in the caller's own spelling of the
        // identifier.
        const QString key = tools.key(best->first);
        for (const QString& id : supported)
            if (tools.key(id) == key) return id;
        return std::nullopt;
    };

    QList<char32_t> letters;
    for (char32_t c : Text::scalars(text))
        if (u_hasBinaryProperty(UChar32(c), UCHAR_ALPHABETIC)) letters.append(c);
    const bool nonAscii = std::any_of(letters.begin(), letters.end(), [](char32_t c) { return c > 0x7F; });

    if (letters.isEmpty() || nonAscii) {
        // A verdict other than the foreign language stands. If it is the foreign language, letters
        // such as é justify asking the recogniser, which may overrule it.
        if (tools.key(detected) != tools.key(foreign)) return detected;
        const bool latinBeyondAscii = std::any_of(letters.begin(), letters.end(), [&](char32_t c) {
            return c > 0x7F && (tools.isLatin ? tools.isLatin(c) : QChar::script(c) == QChar::Script_Latin);
        });
        if (latinBeyondAscii)
            if (auto sure = confident()) return sure;
        return detected;
    }

    const QStringList words = text.split(PlatformRegex::get(u"\\s+"_qs, false), Qt::SkipEmptyParts);
    // The recogniser is consulted only with two or more words, one of them at least four
    // characters long: "Guten Tag" qualifies, "OK go" does not.
    if (words.size() >= 2) {
        const auto longWord = std::find_if(words.begin(), words.end(), isAsciiWordLongEnough);
        if (longWord != words.end())
            if (auto sure = confident()) return sure;
    }
    // Without a confident answer the foreign language wins if the letters fit it, then English if
    // supported, then the first verdict.
    if (tools.lettersFit(text, foreign)) return foreign;
    const QString english = tools.key(u"en"_qs);
    for (const QString& id : supported)
        if (tools.key(id) == english) return id;
    return detected;
}

} // namespace TextRecognizer
