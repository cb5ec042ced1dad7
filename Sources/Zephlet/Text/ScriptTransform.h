#pragma once

#include <QString>

#include <optional>

// Script conversions of text through ICU transliterators: Chinese between
// traditional and simplified characters, full-width forms to half-width
// ones. Each gives nothing when the conversion is not available, so the
// caller keeps its text. Safe from any thread.
namespace ScriptTransform {

// Traditional to simplified Chinese characters ("Hant-Hans").
std::optional<QString> toSimplified(const QString& text);
// Simplified to traditional Chinese characters ("Hans-Hant").
std::optional<QString> toTraditional(const QString& text);
// Full-width letters, digits, punctuation and spaces (and Katakana) to
// their half-width forms ("Fullwidth-Halfwidth").
std::optional<QString> toHalfwidth(const QString& text);

// Any ICU transform by its identifier.
std::optional<QString> apply(const QString& text, const QString& transformID);

} // namespace ScriptTransform
