#pragma once

#include <QString>

// Names of languages as people read them.
namespace LanguageName {

// The language of an identifier ("zh-Hans", "en-GB") named in another
// language given by its identifier ("英语" for "en" in "zh-Hans"); the
// identifier itself when neither can be read.
QString in(const QString& identifier, const QString& displayLanguage);

// The same in the interface language of this run.
QString inInterface(const QString& identifier);

} // namespace LanguageName
