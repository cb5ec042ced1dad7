#pragma once

#include <QString>
#include <QStringList>

// The pure rules of dictation's language: which recognition locales to try
// for the language the user dictates in, and how two pieces of transcript
// are joined. Both rest on ICU's locale data; neither keeps state.
namespace VoiceLanguage {

// The recognition locales ("en_GB") to try for `identifier` ("en",
// "zh-Hans", "pt-BR"), best first, given the current locale ("en_GB").
// Empty when the identifier has no language code. A language that names
// its region ("en-GB") tries that region, then the language's usual one
// ("en_US"): a region without a model of its own dictates with the
// language's.
QStringList candidates(const QString& identifier, const QString& current);

// The recognition locale of a language that names its region ("en_GB" for
// "en-GB"); empty for one that does not ("en").
QString ownLocale(const QString& identifier);

// The language code of the identifier ("zh" for "zh-Hans"), or the
// identifier itself when it has none: the code pieces are joined under.
QString joinCode(const QString& identifier);

// The two pieces joined: run together in languages written without spaces,
// else with one space unless either side already has white space at the
// seam. An empty side gives the other unchanged.
QString join(const QString& first, const QString& second, const QString& language);

// Deletes the white space that stands right before a full-width mark.
QString tidy(const QString& text);

} // namespace VoiceLanguage
