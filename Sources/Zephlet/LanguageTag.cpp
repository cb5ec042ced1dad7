#include "Zephlet/LanguageTag.h"

#include <QHash>
#include <string>

namespace LanguageTag {

namespace {

// Identifiers come from settings and tables, so the set is small; the
// bound only keeps a misbehaving caller from growing the cache forever.
constexpr qsizetype kCacheLimit = 512;

struct Parsed {
    std::optional<icu::Locale> locale;
    std::optional<QString> code;
    QString maximal;
};

Parsed parse(const QString& identifier) {
    Parsed p;
    p.maximal = identifier;
    QString tag = identifier.section(QLatin1Char('@'), 0, 0);
    tag.replace(QLatin1Char('_'), QLatin1Char('-'));
    if (tag.isEmpty()) return p;
    UErrorCode status = U_ZERO_ERROR;
    const QByteArray utf8 = tag.toUtf8();
    icu::Locale loc = icu::Locale::forLanguageTag(icu::StringPiece(utf8.constData(), int32_t(utf8.size())), status);
    if (U_FAILURE(status) || loc.isBogus()) return p;
    p.locale = loc;
    const QString language = QString::fromLatin1(loc.getLanguage());
    if (language.isEmpty()) return p;
    p.code = language;
    icu::Locale max(loc);
    UErrorCode maxStatus = U_ZERO_ERROR;
    max.addLikelySubtags(maxStatus);
    if (U_SUCCESS(maxStatus)) {
        UErrorCode tagStatus = U_ZERO_ERROR;
        const std::string out = max.toLanguageTag<std::string>(tagStatus);
        if (U_SUCCESS(tagStatus) && !out.empty()) p.maximal = QString::fromStdString(out);
    }
    return p;
}

const Parsed& cached(const QString& identifier) {
    thread_local QHash<QString, Parsed> cache;
    auto it = cache.constFind(identifier);
    if (it != cache.constEnd()) return *it;
    if (cache.size() >= kCacheLimit) cache.clear();
    return *cache.insert(identifier, parse(identifier));
}

} // namespace

std::optional<icu::Locale> locale(const QString& identifier) { return cached(identifier).locale; }
std::optional<QString> code(const QString& identifier) { return cached(identifier).code; }
QString maximal(const QString& identifier) { return cached(identifier).maximal; }

} // namespace LanguageTag
