#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "Foundation/Async.h"

// One language the program offers in its language menus.
struct LanguageOption {
    QString id;              // "en", "en-GB", "zh-Hans", "pt", ...
    bool onlineOnly = false; // the device cannot translate it; only online translation serves it

    // The sort key of the list: the display name, with the online-only
    // note for online-only languages.
    QString name() const;
    bool operator==(const LanguageOption&) const = default;
};

// The offered languages: what the on-device engine supports, plus, as
// online-only, the languages online translation serves that the device
// lacks (Apertium has no Chinese, Japanese or Korean at all).
namespace LanguageOptions {

// Asks the on-device engine for its languages and builds the sorted list;
// also replaces loadedIDs(). Never fails: without an answer the list holds
// only the online-only languages.
Task<QList<LanguageOption>> load();

// The sorted list for the identifiers the device supports.
QList<LanguageOption> options(const QStringList& system);

// The identifier of a language the engine names ("en-US" gives "en",
// "zh-TW" gives "zh-Hant"); unreadable identifiers come back as given.
QString identifier(const QString& systemLanguage);

// The languages online translation serves that the device may lack: the
// menus' leading languages, Swedish and the interface languages.
const QStringList& onlineLanguages();

// The identifiers of the last completed load, in list order (online-only
// ones too); empty before the first. Main thread only.
const QStringList& loadedIDs();

// The name of a language in the current locale, read at each call; every
// Arabic variant reads as plain Arabic; the identifier itself when the
// locale has no name for it.
QString displayName(const QString& identifier);

// Whether `a` sorts before `b` in the locale's standard order (numbers by
// value, accents and case as the locale orders them).
bool before(const QString& a, const QString& b, const QString& localeCode);

} // namespace LanguageOptions

// Names and menus of the language picker.
namespace LanguagePair {

// The name of a language (or "auto") as the interface shows it; `target`
// names "en" as US English.
QString name(const QString& identifier, bool target);

// The options in menu order: the leading languages first, the rest by
// name; a source menu keeps one option per language (both Chinese scripts
// count as languages of their own).
QList<LanguageOption> menu(const QList<LanguageOption>& options, bool source);

// The options with `chosen` added in front when it is neither "auto" nor
// already offered, so the current choice always shows.
QList<LanguageOption> options(const QList<LanguageOption>& options, const QString& chosen);

// The language a source menu keeps one option of ("en" for "en-GB",
// "zh-Hant" for "zh-TW").
QString languageKey(const QString& identifier);

} // namespace LanguagePair
