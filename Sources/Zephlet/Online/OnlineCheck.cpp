#include "Zephlet/Online/OnlineCheck.h"

#include <unicode/uchar.h>

#include "Platform/Platform.h"
#include "Zephlet/Text/LanguageTag.h"
#include "Zephlet/Text/Text.h"

namespace OnlineCheck {

namespace {

bool isCJKScalar(char32_t c) {
    return (c >= 0x3040 && c <= 0x30FF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) ||
           (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF);
}

} // namespace

bool isCJKLanguage(const QString& identifier) {
    const QString code = LanguageTag::languageCode(identifier);
    return code == QLatin1String("zh") || code == QLatin1String("ja") || code == QLatin1String("ko");
}

LetterCounts letterCounts(const QString& text) {
    LetterCounts counts;
    for (const char32_t c : Text::scalars(text)) {
        if (isCJKScalar(c))
            ++counts.cjk;
        else if (u_hasBinaryProperty(UChar32(c), UCHAR_ALPHABETIC))
            ++counts.other;
    }
    return counts;
}

bool acceptable(const QString& translationIn, const QString& sourceIn, const std::optional<QString>& from,
                const QString& to) {
    const QString translation = translationIn.trimmed();
    const QString source = sourceIn.trimmed();
    if (translation.isEmpty()) return source.isEmpty();

    const qint64 translationLength = Text::characterCount(translation);
    const qint64 sourceLength = Text::characterCount(source);
    if (translationLength > 6 * sourceLength + 40) return false; // runaway
    if (8 * translationLength < sourceLength) return false;      // far too short

    const LetterCounts src = letterCounts(source);
    const LetterCounts out = letterCounts(translation);
    if (isCJKLanguage(to)) return !(out.cjk == 0 && src.other >= 3);
    // More than 30 % of the letters still CJK when translating from CJK.
    if (src.cjk >= 2 && 10 * out.cjk > 3 * (out.cjk + out.other)) return false;

    if (!from || isCJKLanguage(*from)) return true;
    if (translationLength < 20) return true;
    const QString fromCode = LanguageTag::languageCode(*from);
    if (fromCode == LanguageTag::languageCode(to)) return true; // both empty counts as the same

    const auto hypothesis = Platform::languageRecognition().dominantLanguage(translation);
    if (!hypothesis) return true;
    const QString heardCode = LanguageTag::languageCode(hypothesis->language);
    const bool stillSource = hypothesis->probability > 0.8 && !heardCode.isEmpty() && heardCode == fromCode;
    return !stillSource;
}

} // namespace OnlineCheck
