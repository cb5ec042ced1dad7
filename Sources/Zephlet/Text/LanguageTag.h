#pragma once

#include <QString>

// Facts of a BCP-47 language identifier ("zh-Hant-TW", "en_GB").
namespace LanguageTag {

// The language code ("zh"), or empty when the identifier has none.
QString languageCode(const QString& identifier);
// The identifier with its likely script and region filled in
// ("zh-TW" gives "zh-Hant-TW"); empty when it cannot be parsed.
QString maximalIdentifier(const QString& identifier);
// The script of the maximal identifier ("Hans"), or empty.
QString maximalScript(const QString& identifier);

} // namespace LanguageTag
