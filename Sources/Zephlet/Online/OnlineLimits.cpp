/*
 * Works out an extra amount from the length of a request's texts, and formats character counts for
 * display. The two functions are independent and keep no state.
 */
#include "Zephlet/Online/OnlineLimits.h"

#include <QLocale>

#include <unicode/locid.h>
#include <unicode/numberformatter.h>

#include "Zephlet/Core/UILanguage.h"
#include "Zephlet/Online/OnlineRequest.h"
#include "Zephlet/Text/SingleLayer.h"
#include "Zephlet/Text/Text.h"

namespace OnlineLimits {

namespace {

QString languageCode(const QString& identifier) {
    // "zh-Hans", "ja_JP", "ko" -> "zh", "ja", "ko".
    return identifier.section(QRegularExpression(QStringLiteral("[-_]")), 0, 0).toLower();
}

} // namespace

// The weights of the texts are summed before the whole-number division, so a remainder is dropped
// once: 30 CJK characters give 120 / 120 = 1, while 29 give 116 / 120 = 0.
double lengthExtra(const OnlineRequest& request) {
    qint64 weight = 0;
    for (const QString& text : request.texts)
        for (const QString& character : Text::characters(text))
            weight += SingleLayer::hasCJKScript(character) ? 4 : 1;
    return static_cast<double>(weight / 120);
}

QString charCount(qint64 count, const std::optional<QString>& language) {
    const QString identifier = language.value_or(UILanguage::interfaceCode());
    const QString code = languageCode(identifier);
    // These languages get a short form, such as 1.2万 for 12000 in Chinese; others, and a failure
    // in ICU, get the system locale's full number.
    if (code == QStringLiteral("zh") || code == QStringLiteral("ja") || code == QStringLiteral("ko")) {
        UErrorCode status = U_ZERO_ERROR;
        const icu::Locale locale = icu::Locale::forLanguageTag(identifier.toStdString(), status);
        if (U_SUCCESS(status)) {
            const auto formatted = icu::number::NumberFormatter::withLocale(locale)
                                       .notation(icu::number::Notation::compactShort())
                                       .formatInt(count, status);
            const icu::UnicodeString text = formatted.toString(status);
            // ICU calls pass an earlier error on in status, so one check covers both formatting
            // steps.
            if (U_SUCCESS(status)) return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
        }
    }
    return QLocale::system().toString(count);
}

} // namespace OnlineLimits
