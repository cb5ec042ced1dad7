/*
 * Turns a language identifier into a readable name through ICU's locale data, handing the
 * identifier back unchanged when no name can be had.
 */
#include "Zephlet/Text/LanguageName.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "Zephlet/Core/UILanguage.h"

namespace LanguageName {

namespace {

// BCP-47 for ICU ("en_GB" reads as "en-GB").
std::string tag(const QString& identifier) {
    return QString(identifier).replace(QLatin1Char('_'), QLatin1Char('-')).toStdString();
}

} // namespace

QString in(const QString& identifier, const QString& displayLanguage) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale language = icu::Locale::forLanguageTag(tag(identifier), status);
    // A tag such as "und" parses without error but leaves the language code empty, so success
    // alone is not enough.
    if (U_FAILURE(status) || language.isBogus() || QString::fromLatin1(language.getLanguage()).isEmpty())
        return identifier;
    status = U_ZERO_ERROR;
    icu::Locale display = icu::Locale::forLanguageTag(tag(displayLanguage), status);
    if (U_FAILURE(status) || display.isBogus()) display = icu::Locale::getRoot();
    icu::UnicodeString name;
    language.getDisplayName(display, name);
    if (name.isBogus() || name.isEmpty()) return identifier;
    // ICU's buffer need not end in a null, hence the explicit length; QString copies it before
    // `name` goes away.
    return QString(reinterpret_cast<const QChar*>(name.getBuffer()), name.length());
}

QString inInterface(const QString& identifier) { return in(identifier, UILanguage::interfaceCode()); }

} // namespace LanguageName
