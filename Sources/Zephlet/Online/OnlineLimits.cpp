#include "Zephlet/Online/OnlineLimits.h"

#include <QLocale>
#include <unicode/locid.h>
#include <unicode/numberformatter.h>

#include "Zephlet/Online/OnlineRequest.h"
#include "Zephlet/Text.h"
#include "Zephlet/UILanguage.h"

namespace OnlineLimits {

namespace {

bool isCJKScalar(char32_t c) {
    return (c >= 0x1100 && c <= 0x11FF) || (c >= 0x3005 && c <= 0x3007) || (c >= 0x3021 && c <= 0x3029) ||
           (c >= 0x3041 && c <= 0x30FF) || (c >= 0x3130 && c <= 0x318F) || (c >= 0x31F0 && c <= 0x31FF) ||
           (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA960 && c <= 0xA97F) ||
           (c >= 0xAC00 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF66 && c <= 0xFF9F) ||
           (c >= 0xFFA0 && c <= 0xFFDC) || (c >= 0x20000 && c <= 0x323AF);
}

QString languageCode(const QString& identifier) {
    // "zh-Hans", "ja_JP", "ko" -> "zh", "ja", "ko".
    return identifier.section(QRegularExpression(QStringLiteral("[-_]")), 0, 0).toLower();
}

} // namespace

bool isCJKCharacter(QStringView character) {
    for (qsizetype i = 0; i < character.size(); ++i) {
        char32_t c = character[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < character.size() && character[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(character[i], character[i + 1]);
            ++i;
        }
        if (isCJKScalar(c)) return true;
    }
    return false;
}

double lengthExtra(const OnlineRequest& request) {
    qint64 weight = 0;
    for (const QString& text : request.texts)
        for (const Text::Range& range : Text::characterRanges(text))
            weight += isCJKCharacter(QStringView(text).mid(range.location, range.length)) ? 4 : 1;
    return static_cast<double>(weight / 120);
}

QString charCount(qint64 count, const std::optional<QString>& language) {
    const QString identifier = language.value_or(UILanguage::interfaceCode());
    const QString code = languageCode(identifier);
    if (code == QStringLiteral("zh") || code == QStringLiteral("ja") || code == QStringLiteral("ko")) {
        UErrorCode status = U_ZERO_ERROR;
        const icu::Locale locale = icu::Locale::forLanguageTag(identifier.toStdString(), status);
        if (U_SUCCESS(status)) {
            const auto formatted = icu::number::NumberFormatter::withLocale(locale)
                                       .notation(icu::number::Notation::compactShort())
                                       .formatInt(count, status);
            const icu::UnicodeString text = formatted.toString(status);
            if (U_SUCCESS(status))
                return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
        }
    }
    return QLocale::system().toString(count);
}

} // namespace OnlineLimits
