#pragma once

#include "Platform/LanguageRecognition.h"

namespace Platform::Linux {

// The dominant-language recogniser on CLD2. CLD2 gives up to three
// languages with the share of the text each holds and a reliability flag;
// these become likelihoods, the hints become priors, and the answer is the
// best candidate after renormalising. A reading CLD2 itself calls unreliable
// is blended with an even spread, so short or odd text yields no confident
// answer between several candidates, and so is the reading of a text with
// too few letters to tell languages of one script apart (one word such as
// "taxi" or "menu"): the priors decide there. Chinese is split into
// "zh-Hans" and "zh-Hant" by the characters the text uses where they tell
// the two apart, since CLD2 often confuses them on short text. Control
// characters, noncharacters and lone surrogates are read as spaces (CLD2
// stops at them).
class Cld2LanguageRecognition final : public LanguageRecognition {
public:
    Cld2LanguageRecognition();

    std::optional<LanguageHypothesis> dominantLanguage(const QString& text, const QStringList& constraints,
                                                       const QMap<QString, double>& hints) override;

    // CLD2's language code in the program's key form ("zh" becomes
    // "zh-Hans", "iw" becomes "he", a region is dropped); empty for CLD2's
    // unknown and its script-only pseudo-languages.
    static QString keyForCode(const QString& cld2Code);
};

} // namespace Platform::Linux
