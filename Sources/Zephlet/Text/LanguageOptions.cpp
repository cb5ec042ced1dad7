#include "Zephlet/Text/LanguageOptions.h"

#include <QLocale>
#include <QSet>

#include <unicode/coll.h>
#include <unicode/locid.h>

#include <algorithm>
#include <memory>

#include "Platform/OnDeviceTranslation.h"
#include "Platform/Platform.h"
#include "Zephlet/Core/Localized.h"
#include "Zephlet/Core/UILanguage.h"
#include "Zephlet/Text/LanguageName.h"
#include "Zephlet/Text/LanguageTag.h"

namespace {

const QStringList& leading() {
    static const QStringList list = {"zh-Hans", "en", "en-GB", "ja", "ko", "zh-Hant",
                                     "fr",      "de", "es",    "ru", "pt", "it"};
    return list;
}

QStringList& loaded() {
    static QStringList ids;
    return ids;
}

std::string icuTag(const QString& identifier) {
    return QString(identifier).replace(QLatin1Char('_'), QLatin1Char('-')).toStdString();
}

QString fromIcu(const icu::Locale& locale) {
    UErrorCode status = U_ZERO_ERROR;
    const std::string tag = locale.toLanguageTag<std::string>(status);
    return U_FAILURE(status) ? QString() : QString::fromStdString(tag);
}

// A collator per locale and numeric flag, made once: making one costs far
// more than comparing.
const icu::Collator* collator(const QString& localeCode) {
    thread_local QString code;
    thread_local std::unique_ptr<icu::Collator> made;
    if (made && code == localeCode) return made.get();
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale locale = icu::Locale::forLanguageTag(icuTag(localeCode), status);
    status = U_ZERO_ERROR;
    made.reset(icu::Collator::createInstance(U_FAILURE(status) ? icu::Locale::getRoot() : locale, status));
    if (U_FAILURE(status)) made.reset();
    if (made) made->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
    code = localeCode;
    return made.get();
}

} // namespace

QString LanguageOption::name() const {
    const QString base = LanguageOptions::displayName(id);
    if (!onlineOnly) return base;
    return tr_("Settings", "settings.language.onlineOnly", "%@（仅联网）").replace(QStringLiteral("%@"), base);
}

namespace LanguageOptions {

bool before(const QString& a, const QString& b, const QString& localeCode) {
    if (const icu::Collator* c = collator(localeCode)) {
        UErrorCode status = U_ZERO_ERROR;
        const UCollationResult order = c->compare(reinterpret_cast<const UChar*>(a.utf16()), int32_t(a.size()),
                                                  reinterpret_cast<const UChar*>(b.utf16()), int32_t(b.size()), status);
        if (U_SUCCESS(status)) return order == UCOL_LESS;
    }
    return a < b;
}

QString identifier(const QString& systemLanguage) {
    if (LanguageTag::languageCode(systemLanguage) == QLatin1String("zh")) {
        const QString script = LanguageTag::maximalScript(systemLanguage);
        if (!script.isEmpty()) return QStringLiteral("zh-") + script;
    }
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale locale = icu::Locale::forLanguageTag(icuTag(systemLanguage), status);
    if (U_FAILURE(status) || locale.isBogus() || QString::fromLatin1(locale.getLanguage()).isEmpty())
        return systemLanguage;
    locale.minimizeSubtags(status);
    const QString minimal = U_FAILURE(status) ? QString() : fromIcu(locale);
    return minimal.isEmpty() ? systemLanguage : minimal;
}

const QStringList& onlineLanguages() {
    static const QStringList list = [] {
        QStringList out = leading();
        out.append(QStringLiteral("sv"));
        for (const UILanguage::Language& language : UILanguage::languages())
            out.append(identifier(language.code));
        out.removeDuplicates();
        return out;
    }();
    return list;
}

QList<LanguageOption> options(const QStringList& system) {
    QStringList ids;
    QSet<QString> seen;
    for (const QString& id : system)
        if (!seen.contains(id)) {
            seen.insert(id);
            ids.append(id);
        }
    QList<LanguageOption> list;
    for (const QString& id : ids)
        list.append({id, false});
    for (const QString& id : onlineLanguages())
        if (!seen.contains(id)) list.append({id, true});
    QList<QPair<QString, LanguageOption>> keyed;
    for (const LanguageOption& option : list)
        keyed.append({option.name(), option});
    const QString locale = QLocale().bcp47Name();
    std::stable_sort(keyed.begin(), keyed.end(),
                     [&](const auto& a, const auto& b) { return before(a.first, b.first, locale); });
    QList<LanguageOption> out;
    for (const auto& [name, option] : keyed)
        out.append(option);
    return out;
}

Task<QList<LanguageOption>> load() {
    QStringList system;
    try {
        system = co_await Platform::translation().supportedLanguages();
    } catch (...) {
        // The list still offers what online translation serves.
    }
    QStringList ids;
    for (const QString& language : system)
        ids.append(identifier(language));
    const QList<LanguageOption> list = options(ids);
    QStringList record;
    for (const LanguageOption& option : list)
        record.append(option.id);
    loaded() = record;
    co_return list;
}

const QStringList& loadedIDs() { return loaded(); }

QString displayName(const QString& identifier) {
    const QString locale = QLocale().bcp47Name();
    if (LanguageTag::languageCode(identifier) == QLatin1String("ar"))
        return LanguageName::in(QStringLiteral("ar"), locale);
    return LanguageName::in(identifier, locale);
}

} // namespace LanguageOptions

namespace LanguagePair {

QString name(const QString& identifier, bool target) {
    if (identifier == QLatin1String("auto")) return tr_("LanguagePair", "languagePair.auto", "自动检测");
    if (LanguageTag::languageCode(identifier) == QLatin1String("ar"))
        return LanguageName::inInterface(QStringLiteral("ar"));
    if (target && identifier == QLatin1String("en"))
        return tr_("LanguagePair", "languagePair.englishUS", "英语（美国）");
    if (identifier == QLatin1String("en-GB")) return tr_("LanguagePair", "languagePair.englishUK", "英语（英国）");
    return LanguageName::inInterface(identifier);
}

QString languageKey(const QString& identifier) {
    const QString code = LanguageTag::languageCode(identifier);
    if (code.isEmpty()) return identifier;
    if (code == QLatin1String("zh"))
        return LanguageTag::maximalScript(identifier) == QLatin1String("Hant") ? QStringLiteral("zh-Hant")
                                                                                : QStringLiteral("zh-Hans");
    return code;
}

QList<LanguageOption> menu(const QList<LanguageOption>& options, bool source) {
    struct Ranked {
        int rank;
        QString name;
        LanguageOption option;
    };
    QList<Ranked> ranked;
    ranked.reserve(options.size());
    for (const LanguageOption& option : options) {
        const qsizetype at = leading().indexOf(option.id);
        const int rank = at < 0 ? int(leading().size()) : int(at);
        ranked.append({rank, rank < leading().size() ? QString() : name(option.id, !source), option});
    }
    const QString locale = UILanguage::interfaceCode();
    std::stable_sort(ranked.begin(), ranked.end(), [&](const Ranked& a, const Ranked& b) {
        if (a.rank != b.rank) return a.rank < b.rank;
        return LanguageOptions::before(a.name, b.name, locale);
    });
    QList<LanguageOption> out;
    QSet<QString> keys;
    for (const Ranked& r : ranked) {
        if (source) {
            const QString key = languageKey(r.option.id);
            if (keys.contains(key)) continue;
            keys.insert(key);
        }
        out.append(r.option);
    }
    return out;
}

QList<LanguageOption> options(const QList<LanguageOption>& list, const QString& chosen) {
    if (chosen == QLatin1String("auto")) return list;
    for (const LanguageOption& option : list)
        if (option.id == chosen) return list;
    QList<LanguageOption> out{{chosen, false}};
    out.append(list);
    return out;
}

} // namespace LanguagePair
