#include "Zephlet/Voice/VoiceLanguage.h"

#include <QRegularExpression>

#include <unicode/locid.h>

namespace VoiceLanguage {

namespace {

icu::Locale parse(const QString& identifier) {
    UErrorCode status = U_ZERO_ERROR;
    QString tag = identifier;
    tag.replace(QLatin1Char('_'), QLatin1Char('-'));
    icu::Locale locale = icu::Locale::forLanguageTag(tag.toStdString(), status);
    if (U_FAILURE(status)) return icu::Locale::getRoot();
    return locale;
}

icu::Locale maximal(const icu::Locale& locale) {
    icu::Locale out = locale;
    UErrorCode status = U_ZERO_ERROR;
    out.addLikelySubtags(status);
    return U_FAILURE(status) ? locale : out;
}

QString code(const icu::Locale& locale) { return QString::fromLatin1(locale.getLanguage()); }
QString script(const icu::Locale& locale) { return QString::fromLatin1(locale.getScript()); }
QString region(const icu::Locale& locale) { return QString::fromLatin1(locale.getCountry()); }

} // namespace

QStringList candidates(const QString& identifier, const QString& current) {
    const icu::Locale requested = parse(identifier);
    const QString language = code(requested);
    if (language.isEmpty()) return {};
    const icu::Locale requestedMax = maximal(requested);
    QStringList regions;
    if (!region(requested).isEmpty()) {
        regions.append(region(requested));
        // The language's usual region for its script (zh-Hant-HK: TW).
        const icu::Locale usual = maximal(parse(language + QLatin1Char('-') + script(requestedMax)));
        if (code(usual) == language && !region(usual).isEmpty()) regions.append(region(usual));
    } else {
        const icu::Locale compared = parse(current);
        // The current locale's region steers its likely script: Chinese in
        // Taiwan writes traditional characters.
        if (code(compared) == language && script(maximal(compared)) == script(requestedMax) &&
            !region(compared).isEmpty())
            regions.append(region(compared));
        if (!region(requestedMax).isEmpty()) regions.append(region(requestedMax));
    }
    regions.removeDuplicates();
    QStringList out;
    for (const QString& r : regions)
        out.append(language + QLatin1Char('_') + r);
    return out;
}

QString ownLocale(const QString& identifier) {
    const icu::Locale requested = parse(identifier);
    if (code(requested).isEmpty() || region(requested).isEmpty()) return {};
    return code(requested) + QLatin1Char('_') + region(requested);
}

QString joinCode(const QString& identifier) {
    const QString language = code(parse(identifier));
    return language.isEmpty() ? identifier : language;
}

QString join(const QString& first, const QString& second, const QString& language) {
    if (first.isEmpty() || second.isEmpty()) return first + second;
    static const QStringList unspaced = {QStringLiteral("zh"), QStringLiteral("ja"),  QStringLiteral("th"),
                                         QStringLiteral("yue"), QStringLiteral("lo"), QStringLiteral("km"),
                                         QStringLiteral("my")};
    if (unspaced.contains(joinCode(language))) return first + second;
    if (first.back().isSpace() || second.front().isSpace()) return first + second;
    return first + QLatin1Char(' ') + second;
}

QString tidy(const QString& text) {
    static const QRegularExpression beforeMark(QStringLiteral("\\s+(?=[，。？！、；：）」』》])"));
    QString out = text;
    return out.replace(beforeMark, QString());
}

} // namespace VoiceLanguage
