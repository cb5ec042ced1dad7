#pragma once

#include <QString>
#include <QStringList>

#include <array>
#include <map>
#include <optional>

// Which language a text is written in, among the languages the caller
// supports. Two kinds of evidence meet: letter counts per writing system
// (certain but coarse) and the platform's language recogniser (fine but
// unreliable on short or mixed text). Decisions lean towards the languages
// the user is known to use: the previous detection, the native and the
// foreign language. Stateless; callable from any thread.
namespace LanguageDetect {

// The letters of a text counted per writing system.
struct Letters {
    enum class Script { han, kana, hangul, arabic, thai, cyrillic, devanagari, latin };
    static constexpr std::array<Script, 8> allScripts = {Script::han,        Script::kana, Script::hangul,
                                                         Script::arabic,     Script::thai, Script::cyrillic,
                                                         Script::devanagari, Script::latin};

    // Unicode scalars per script; only scripts that occur, each at least 1.
    std::map<Script, int> counts;

    explicit Letters(const QString& text);

    int count(Script script) const;
    int total() const;
    int cjk() const; // han + kana + hangul

    // Whether these letters are compatible with the language: none of them
    // is in a script the language does not use, Latin aside, and at least
    // one is in a script it uses. A language whose script is not one of the
    // eight fits anything.
    bool fit(const QString& language) const;

    static std::optional<Script> script(char32_t scalar);
};

// The comparison key of a language identifier: the language code, with
// Chinese split into "zh-Hans" and "zh-Hant" by script ("zh-TW" gives
// "zh-Hant", "en-GB" gives "en"). An identifier without a readable language
// code is its own key.
QString key(const QString& identifier);

// Whether the text has fewer than 4 words (CJK and Thai text is counted
// with a word breaker, other text by its white-space separated pieces).
bool isShort(const QString& text);

struct Guess {
    QString key;       // the recogniser's language code
    double confidence; // its probability
};

// The recogniser's best guess among the candidate keys, leaning towards the
// previous and the native language; nothing without a guess.
std::optional<Guess> recognize(const QString& text, const QStringList& among, const std::optional<QString>& previous,
                               const QString& native);

// The language of `text`: always `previous`, `native`, `foreign` or one of
// `supported`.
QString detect(const QString& text, const QStringList& supported, const std::optional<QString>& previous,
               const QString& native, const QString& foreign);

} // namespace LanguageDetect
