#pragma once

#include <QString>

#include <optional>

#include "Zephlet/Text/Glossary/GlossaryHits.h"
#include "Zephlet/Text/Glossary/GlossaryOutcome.h"

// Whether a translation carries the glossary terms of its source. The
// target language may be given in any identifier form ("zh", "zh-TW",
// "zh-Hant-TW"); only its language code and the script of its maximal form
// count. Pure functions.
namespace GlossaryCheck {

// `none` without matches; else `applied`, or `missed` with the first term
// not found in the translation.
GlossaryOutcome outcome(const QString& translation, const GlossaryHits& hits, const QString& target);

// The first match (in text order) whose expected text is not in the
// translation. Kept terms are always checked; translated terms only for
// targets where checksFixed() holds.
std::optional<GlossaryMatch> firstMissing(const QString& translation, const GlossaryHits& hits, const QString& target);

// Whether a (normalised) term occurs in a (normalised) text: squashed
// substring search for terms of scripts written without spaces, else the
// glossary's word-bounded search (loose when the term has a space or a
// hyphen).
bool contains(const QString& text, const QString& term);

// The text in comparable form: dashes, quotes and primes made ASCII,
// full-width forms made half-width, Chinese characters brought to the
// target's script.
QString normalize(const QString& text, const QString& target);

// Whether translated terms are checked for this target (English, Chinese,
// Japanese, Korean).
bool checksFixed(const QString& target);

} // namespace GlossaryCheck
