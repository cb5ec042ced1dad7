#pragma once

#include <QString>
#include <optional>
#include <unicode/locid.h>

// Reading language identifiers ("en", "en-GB", "zh_TW", "zh-Hant") the way
// the locale data does. Results are cached per thread, so the functions are
// cheap to call in loops and safe on any thread.
namespace LanguageTag {

// The identifier as an ICU locale; nothing when it is not a well-formed
// language tag (underscores are read as hyphens).
std::optional<icu::Locale> locale(const QString& identifier);

// The language code ("zh" for zh-Hant-TW, "en" for en_US); nothing when the
// identifier has none ("und", "123", "").
std::optional<QString> code(const QString& identifier);

// The identifier with its likely script and region added, in hyphen form
// ("ja" gives "ja-Jpan-JP", "zh-TW" gives "zh-Hant-TW"); the identifier
// itself when it does not parse.
QString maximal(const QString& identifier);

} // namespace LanguageTag
