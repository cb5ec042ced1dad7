#include "Zephlet/Core/UILanguage.h"

#include <QCoreApplication>
#include <QDir>
#include <QMutex>

#include <unicode/uloc.h>

#include "Zephlet/Core/Defaults.h"
#include "Zephlet/Core/QtTexts.h"

namespace UILanguage {

namespace {

const QString kAppleLanguages = QStringLiteral("AppleLanguages");

struct Subtags {
    QString language, script, region;
};

QByteArray icuId(const QString& code) {
    QByteArray id = code.toLatin1();
    id.replace('-', '_');
    return id;
}

// Language, script and region, with the likely script and region filled in
// (zh-TW becomes zh, Hant, TW).
Subtags maximize(const QString& code) {
    UErrorCode status = U_ZERO_ERROR;
    char canonical[ULOC_FULLNAME_CAPACITY] = {};
    uloc_forLanguageTag(code.toLatin1().constData(), canonical, sizeof canonical, nullptr, &status);
    if (U_FAILURE(status) || !*canonical) {
        status = U_ZERO_ERROR;
        qstrncpy(canonical, icuId(code).constData(), sizeof canonical);
    }
    char full[ULOC_FULLNAME_CAPACITY] = {};
    uloc_addLikelySubtags(canonical, full, sizeof full, &status);
    if (U_FAILURE(status)) qstrncpy(full, canonical, sizeof full);
    char language[ULOC_LANG_CAPACITY] = {}, script[ULOC_SCRIPT_CAPACITY] = {}, region[ULOC_COUNTRY_CAPACITY] = {};
    status = U_ZERO_ERROR;
    uloc_getLanguage(full, language, sizeof language, &status);
    status = U_ZERO_ERROR;
    uloc_getScript(full, script, sizeof script, &status);
    status = U_ZERO_ERROR;
    uloc_getCountry(full, region, sizeof region, &status);
    return {QString::fromLatin1(language).toLower(), QString::fromLatin1(script), QString::fromLatin1(region)};
}

// Turns a POSIX locale name ("pt_BR.UTF-8@euro") into a BCP-47 identifier;
// empty for C and POSIX.
QString posixToBcp47(QString name) {
    name = name.trimmed();
    const qsizetype at = name.indexOf(QLatin1Char('@'));
    if (at >= 0) name.truncate(at);
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    if (dot >= 0) name.truncate(dot);
    if (name.isEmpty() || name == QLatin1String("C") || name == QLatin1String("POSIX")) return {};
    name.replace(QLatin1Char('_'), QLatin1Char('-'));
    return name;
}

QMutex gCodeMutex;
QString gInterfaceCode;

} // namespace

const QList<Language>& languages() {
    static const QList<Language> list = {
        {QStringLiteral("zh-Hans"), QStringLiteral("简体中文")},
        {QStringLiteral("zh-Hant"), QStringLiteral("繁體中文")},
        {QStringLiteral("en"), QStringLiteral("English")},
        {QStringLiteral("ja"), QStringLiteral("日本語")},
        {QStringLiteral("ko"), QStringLiteral("한국어")},
        {QStringLiteral("es"), QStringLiteral("Español")},
        {QStringLiteral("fr"), QStringLiteral("Français")},
        {QStringLiteral("de"), QStringLiteral("Deutsch")},
        {QStringLiteral("it"), QStringLiteral("Italiano")},
        {QStringLiteral("pt-BR"), QStringLiteral("Português (Brasil)")},
        {QStringLiteral("ru"), QStringLiteral("Русский")},
        {QStringLiteral("ar"), QStringLiteral("العربية")},
        {QStringLiteral("tr"), QStringLiteral("Türkçe")},
        {QStringLiteral("th"), QStringLiteral("ไทย")},
        {QStringLiteral("vi"), QStringLiteral("Tiếng Việt")},
        {QStringLiteral("id"), QStringLiteral("Bahasa Indonesia")},
        {QStringLiteral("nl"), QStringLiteral("Nederlands")},
        {QStringLiteral("pl"), QStringLiteral("Polski")},
        {QStringLiteral("uk"), QStringLiteral("Українська")},
        {QStringLiteral("hi"), QStringLiteral("हिन्दी")},
    };
    return list;
}

QStringList availableFrom(const QStringList& tableFolders) {
    QStringList out;
    for (const Language& l : languages()) {
        const bool chinese = l.code == QLatin1String("zh-Hans") || l.code == QLatin1String("zh-Hant");
        if (chinese || tableFolders.contains(l.code)) out.append(l.code);
    }
    return out;
}

QStringList available() {
    static const QStringList codes = availableFrom(QDir(QStringLiteral(":/l10n")).entryList(QDir::Dirs));
    return codes;
}

QStringList systemLanguagesFrom(const QString& language, const QString& lcAll, const QString& lcMessages,
                                const QString& lang) {
    // The locale in force for messages: LC_ALL, else LC_MESSAGES, else LANG.
    QString effective = !lcAll.isEmpty() ? lcAll : !lcMessages.isEmpty() ? lcMessages : lang;
    const QString effectiveTag = posixToBcp47(effective);
    QStringList out;
    // LANGUAGE lists preferences ahead of the locale, but is ignored when the
    // locale itself is C or POSIX.
    if (!effectiveTag.isEmpty()) {
        for (const QString& part : language.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
            const QString tag = posixToBcp47(part);
            if (!tag.isEmpty() && !out.contains(tag)) out.append(tag);
        }
    }
    if (!effectiveTag.isEmpty() && !out.contains(effectiveTag)) out.append(effectiveTag);
    return out;
}

QStringList systemLanguages() {
    return systemLanguagesFrom(qEnvironmentVariable("LANGUAGE"), qEnvironmentVariable("LC_ALL"),
                               qEnvironmentVariable("LC_MESSAGES"), qEnvironmentVariable("LANG"));
}

std::optional<QString> bestFit(const QStringList& available, const QStringList& preferences) {
    for (const QString& preference : preferences) {
        const Subtags want = maximize(preference);
        if (want.language.isEmpty()) continue;
        int bestLevel = 0;
        QString best;
        for (const QString& code : available) {
            int level = 0;
            if (code.compare(preference, Qt::CaseInsensitive) == 0) {
                level = 4;
            } else {
                const Subtags have = maximize(code);
                if (have.language != want.language) continue;
                level = 1;
                if (have.script == want.script) level = have.region == want.region ? 3 : 2;
            }
            if (level > bestLevel) {
                bestLevel = level;
                best = code;
            }
        }
        if (bestLevel > 0) return best;
    }
    return std::nullopt;
}

QString languageCode(const QString& code) {
    UErrorCode status = U_ZERO_ERROR;
    char canonical[ULOC_FULLNAME_CAPACITY] = {};
    uloc_forLanguageTag(code.toLatin1().constData(), canonical, sizeof canonical, nullptr, &status);
    if (U_FAILURE(status) || !*canonical) qstrncpy(canonical, icuId(code).constData(), sizeof canonical);
    char language[ULOC_LANG_CAPACITY] = {};
    status = U_ZERO_ERROR;
    uloc_getLanguage(canonical, language, sizeof language, &status);
    return QString::fromLatin1(language).toLower();
}

std::optional<QString> followSystem(const QStringList& system) {
    const QString fit = bestFit(available(), system).value_or(QStringLiteral("en"));
    const QString fitLanguage = languageCode(fit);
    for (const QString& s : system) {
        if (languageCode(s) == fitLanguage) return std::nullopt;
    }
    return QStringLiteral("en");
}

void apply(const QString& choice, Defaults& defaults, const QStringList& system) {
    if (choice == QLatin1String("system")) {
        if (auto forced = followSystem(system))
            defaults.setStringList(kAppleLanguages, {*forced});
        else
            defaults.remove(kAppleLanguages);
        return;
    }
    defaults.setStringList(kAppleLanguages, {choice});
}

QString chooseLocalization(const QStringList& localizations, const QStringList& preferences) {
    if (auto fit = bestFit(localizations, preferences)) return *fit;
    const QString english = QStringLiteral("en");
    return localizations.contains(english) || localizations.isEmpty() ? english : localizations.first();
}

void activate(const Defaults& defaults, const QStringList& system) {
    const std::optional<QStringList> forced = defaults.stringList(kAppleLanguages);
    const QStringList preferences = forced && !forced->isEmpty() ? *forced : system;
    setInterfaceCode(chooseLocalization(available(), preferences));
}

const QLocale& locale() {
    static const QLocale locale = [] {
        const QLocale language(interfaceCode());
        return QLocale(language.language(), language.script(), QLocale::system().territory());
    }();
    return locale;
}

QString interfaceCode() {
    QMutexLocker lock(&gCodeMutex);
    return gInterfaceCode.isEmpty() ? QStringLiteral("en") : gInterfaceCode;
}

void setInterfaceCode(const QString& code) {
    QMutexLocker lock(&gCodeMutex);
    gInterfaceCode = code;
}

} // namespace UILanguage

namespace {
// Qt's own texts follow the interface language, which is fixed before the
// application object is made.
void loadQtTextsAtStart() { QtTexts::load(UILanguage::interfaceCode()); }
} // namespace

Q_COREAPP_STARTUP_FUNCTION(loadQtTextsAtStart)
