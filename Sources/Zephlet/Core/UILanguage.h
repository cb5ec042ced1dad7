#pragma once

#include <QList>
#include <QLocale>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

class Defaults;

// The interface language: "system" or one of the supported codes. The
// choice takes effect through the application's own "AppleLanguages"
// default, which the localisation lookup reads before the system's list, so
// it applies to interface objects made after it is written.
namespace UILanguage {

struct Language {
    QString code;
    QString name; // in the language itself
};

// The supported interface languages, in picker order.
const QList<Language>& languages();

// The interface languages whose texts ship, in picker order: Chinese
// (Simplified), the source texts; Chinese (Traditional), from its tables or
// converted from the Simplified texts; and every language with text tables
// among the resources. Only these can be the interface language.
QStringList available();
// The same rule over the given folders of text tables (tests).
QStringList availableFrom(const QStringList& tableFolders);

// The desktop user's preferred languages as BCP-47 identifiers, from
// LANGUAGE, LC_ALL, LC_MESSAGES and LANG.
QStringList systemLanguages();
// The same, computed from the given environment values (tests).
QStringList systemLanguagesFrom(const QString& language, const QString& lcAll, const QString& lcMessages,
                                const QString& lang);

// Of `available` codes, the one that best fits the preference list, or
// nothing.
std::optional<QString> bestFit(const QStringList& available, const QStringList& preferences);

// The language code alone of an identifier ("fr" for "fr-CA"), lower case;
// empty when it has none.
QString languageCode(const QString& identifier);

// The code to force when following the system, or nothing when the
// system's own lookup already reaches an available language.
std::optional<QString> followSystem(const QStringList& system);

// Puts the choice into effect in the given defaults.
void apply(const QString& choice, Defaults& defaults, const QStringList& system);

// Fixes the localisation for this run from the defaults and the system
// list (the entry point calls it once, after apply). A forced
// "AppleLanguages" list is the program's own setting and stands in place of
// the system's list, not ahead of it.
void activate(const Defaults& defaults, const QStringList& system);
// Which localisation to use, given the shipped localisations and the
// preferences: the best fit, else English (never the development
// language's Chinese for a user who reads none of the shipped ones); no
// localisations at all gives "en".
QString chooseLocalization(const QStringList& localizations, const QStringList& preferences);

// The localisation in force for this run, or "en" when none was chosen.
QString interfaceCode();
void setInterfaceCode(const QString& code); // tests

// The locale of the interface language, with the system's region (for
// dates, numbers and the layout direction of the program's own windows).
// Fixed at its first use.
const QLocale& locale();

} // namespace UILanguage
