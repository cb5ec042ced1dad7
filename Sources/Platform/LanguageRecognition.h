#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>

namespace Platform {

// One guess of a recogniser: a language in the program's key form (the
// language code, with Chinese split into "zh-Hans" and "zh-Hant") and how
// likely it is, from 0 to 1.
struct LanguageHypothesis {
    QString language;
    double probability = 0;

    bool operator==(const LanguageHypothesis&) const = default;
};

// The dominant-language recogniser. Safe to call from any thread.
class LanguageRecognition {
public:
    virtual ~LanguageRecognition() = default;

    // The most likely language of `text`. `constraints`, when not empty,
    // lists the only languages the answer may name. `hints` are prior weights
    // per language (a language without a hint gets the smallest one given).
    // Nothing when the recogniser has no hypothesis.
    virtual std::optional<LanguageHypothesis> dominantLanguage(const QString& text,
                                                               const QStringList& constraints = {},
                                                               const QMap<QString, double>& hints = {}) = 0;
};

} // namespace Platform
