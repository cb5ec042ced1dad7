#include "Zephlet/Text/LanguageDetect.h"

#include <QHash>
#include <QMap>

#include <algorithm>
#include <memory>
#include <unicode/brkiter.h>
#include <unicode/unistr.h>

#include "Platform/Platform.h"
#include "Zephlet/Text/LanguageTag.h"

namespace LanguageDetect {

namespace {

using Script = Letters::Script;

struct ScalarRange {
    char32_t first, last;
    Script script;
};

// Tested in this order; a scalar in none of them has no script.
constexpr ScalarRange kScriptRanges[] = {
    {0x4E00, 0x9FFF, Script::han},    {0x3400, 0x4DBF, Script::han},      {0xF900, 0xFAFF, Script::han},
    {0x20000, 0x2A6DF, Script::han},  {0xFF66, 0xFF9F, Script::kana},     {0x3040, 0x30FF, Script::kana},
    {0x31F0, 0x31FF, Script::kana},   {0x3130, 0x318F, Script::hangul},   {0xAC00, 0xD7AF, Script::hangul},
    {0x1100, 0x11FF, Script::hangul}, {0x0600, 0x06FF, Script::arabic},   {0x0750, 0x077F, Script::arabic},
    {0x08A0, 0x08FF, Script::arabic}, {0xFB50, 0xFDFF, Script::arabic},   {0xFE70, 0xFEFF, Script::arabic},
    {0x0E00, 0x0E7F, Script::thai},   {0x0400, 0x052F, Script::cyrillic}, {0x0900, 0x097F, Script::devanagari},
    {0x0041, 0x005A, Script::latin},  {0x0061, 0x007A, Script::latin},    {0x00C0, 0x00D6, Script::latin},
    {0x00D8, 0x00F6, Script::latin},  {0x00F8, 0x024F, Script::latin},    {0x1E00, 0x1EFF, Script::latin},
};

const QStringList kCJKKeys = {QStringLiteral("zh-Hans"), QStringLiteral("zh-Hant"), QStringLiteral("ja"),
                              QStringLiteral("ko")};

bool isCJKKey(const QString& k) { return kCJKKeys.contains(k); }

bool isCJKScript(Script s) { return s == Script::han || s == Script::kana || s == Script::hangul; }

template <typename Visit>
void forEachScalar(const QString& text, Visit visit) {
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < n && text.at(i + 1).isLowSurrogate()) {
            visit(QChar::surrogateToUcs4(c, text.at(i + 1)), i, 2);
            ++i;
        } else {
            visit(char32_t(c.isSurrogate() ? 0xFFFD : c.unicode()), i, 1);
        }
    }
}

// Scripts as bits of a mask.
using ScriptMask = quint16;
constexpr ScriptMask bit(Script s) { return ScriptMask(1u << unsigned(s)); }
// A language whose script is not one of the eight: it fits any letters.
constexpr ScriptMask kAnyScript = ScriptMask(1u << Letters::allScripts.size());

// The scripts a script subtag stands for.
ScriptMask expectedScripts(const QString& subtag) {
    if (subtag == QLatin1String("Hans") || subtag == QLatin1String("Hant")) return bit(Script::han);
    if (subtag == QLatin1String("Jpan")) return bit(Script::kana) | bit(Script::han);
    if (subtag == QLatin1String("Kore")) return bit(Script::hangul) | bit(Script::han);
    if (subtag == QLatin1String("Arab")) return bit(Script::arabic);
    if (subtag == QLatin1String("Thai")) return bit(Script::thai);
    if (subtag == QLatin1String("Cyrl")) return bit(Script::cyrillic);
    if (subtag == QLatin1String("Deva")) return bit(Script::devanagari);
    if (subtag == QLatin1String("Latn")) return bit(Script::latin);
    return kAnyScript;
}

// A per-thread cache of facts of language identifiers: the same few
// identifiers come with every detection, and working a fact out again costs
// more than the detection's own arithmetic. It starts afresh when full.
template <typename Value>
class IdentifierCache {
public:
    template <typename Compute>
    Value get(const QString& identifier, Compute compute) {
        auto it = m_values.constFind(identifier);
        if (it != m_values.constEnd()) return *it;
        if (m_values.size() >= 256) m_values.clear();
        return *m_values.insert(identifier, compute(identifier));
    }

private:
    QHash<QString, Value> m_values;
};

// The scripts a language is written in, from the script subtag of its
// maximal identifier.
ScriptMask scriptsOf(const QString& language) {
    thread_local IdentifierCache<ScriptMask> cache;
    return cache.get(language, [](const QString& identifier) {
        const QStringList parts =
            LanguageTag::maximalIdentifier(identifier).split(QLatin1Char('-'), Qt::SkipEmptyParts);
        return parts.size() < 2 ? kAnyScript : expectedScripts(parts[1]);
    });
}

// Word tokens (letters, numbers, kana, ideographs) found by ICU's word
// breaker, which segments CJK and Thai by dictionary. Stops counting at
// `enough`.
int wordTokens(const QString& text, int enough) {
    thread_local std::unique_ptr<icu::BreakIterator> breaker = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createWordInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status)) it.reset();
        return it;
    }();
    if (!breaker) return 0;
    const icu::UnicodeString alias(false, reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()));
    breaker->setText(alias);
    int words = 0;
    breaker->first();
    while (breaker->next() != icu::BreakIterator::DONE && words < enough)
        if (breaker->getRuleStatus() >= UBRK_WORD_NONE_LIMIT) ++words;
    breaker->setText(icu::UnicodeString());
    return words;
}

int whiteSpacePieces(const QString& text, int enough) {
    int pieces = 0;
    bool inPiece = false;
    for (const QChar c : text) {
        if (c.isSpace()) {
            inPiece = false;
        } else if (!inPiece) {
            inPiece = true;
            if (++pieces >= enough) break;
        }
    }
    return pieces;
}

} // namespace

Letters::Letters(const QString& text) {
    std::array<int, allScripts.size()> tally{};
    forEachScalar(text, [&](char32_t scalar, qsizetype, qsizetype) {
        if (auto s = script(scalar)) ++tally[size_t(*s)];
    });
    for (Script s : allScripts)
        if (tally[size_t(s)] > 0) counts.emplace(s, tally[size_t(s)]);
}

int Letters::count(Script s) const {
    auto it = counts.find(s);
    return it == counts.end() ? 0 : it->second;
}

int Letters::total() const {
    int sum = 0;
    for (const auto& [s, n] : counts)
        sum += n;
    return sum;
}

int Letters::cjk() const { return count(Script::han) + count(Script::kana) + count(Script::hangul); }

bool Letters::fit(const QString& language) const {
    const ScriptMask expected = scriptsOf(language);
    if (expected == kAnyScript) return true;
    bool sharesExpected = false;
    for (const auto& [s, n] : counts) {
        if (expected & bit(s)) {
            sharesExpected = true;
        } else if (s != Script::latin) {
            return false;
        }
    }
    return sharesExpected;
}

std::optional<Script> Letters::script(char32_t scalar) {
    if (scalar < 0x80) { // most text; only the Latin ranges hold ASCII
        if ((scalar | 0x20) >= u'a' && (scalar | 0x20) <= u'z') return Script::latin;
        return std::nullopt;
    }
    for (const ScalarRange& r : kScriptRanges)
        if (scalar >= r.first && scalar <= r.last) return r.script;
    return std::nullopt;
}

QString key(const QString& identifier) {
    thread_local IdentifierCache<QString> cache;
    return cache.get(identifier, [](const QString& id) -> QString {
        const QString code = LanguageTag::languageCode(id);
        if (code.isEmpty()) return id;
        if (code != QLatin1String("zh")) return code;
        return LanguageTag::maximalScript(id) == QLatin1String("Hant") ? QStringLiteral("zh-Hant")
                                                                       : QStringLiteral("zh-Hans");
    });
}

namespace {

bool isShort(const QString& text, const Letters& letters) {
    const bool tokenize = letters.cjk() > 0 || letters.count(Script::thai) > 0;
    return (tokenize ? wordTokens(text, 4) : whiteSpacePieces(text, 4)) < 4;
}

// One question to the recogniser: the candidate keys with their prior
// weights (1 each, 3 for the native language, 4 for the previous one,
// normalised to add up to 1).
struct Question {
    QStringList among;
    QMap<QString, double> weights;

    Question(QStringList candidates, const std::optional<QString>& previous, const QString& native)
        : among(std::move(candidates)) {
        for (const QString& k : std::as_const(among)) weights.insert(k, 1.0);
        const QString nativeKey = key(native);
        if (among.contains(nativeKey)) weights[nativeKey] = 3.0;
        if (previous) {
            const QString previousKey = key(*previous);
            if (among.contains(previousKey)) weights[previousKey] = 4.0;
        }
        double sum = 0;
        for (double w : std::as_const(weights)) sum += w;
        for (double& w : weights) w /= sum;
    }

    std::optional<Guess> ask(const QString& text) const {
        if (among.isEmpty()) return std::nullopt;
        const auto hypothesis = Platform::languageRecognition().dominantLanguage(text, among, weights);
        if (!hypothesis) return std::nullopt;
        return Guess{hypothesis->language, hypothesis->probability};
    }
};

// What a detection works out from the caller's languages alone. The input
// bar asks with the same languages sentence after sentence, so the last
// plan is kept per thread.
struct Plan {
    // What it was made from.
    QStringList supported;
    std::optional<QString> previous;
    QString native;
    QString foreign;

    QStringList preferred;                  // previous, native, foreign
    QHash<QString, QString> representative; // key → identifier
    QString foreignKey;
    bool nativeIsCJK = false;
    std::optional<Question> all;        // every key
    std::optional<Question> cjk;        // the CJK keys, for text mostly in CJK scripts
    std::optional<Question> besideCJK;  // after a CJK guess of mixed text: the others but the foreign
    std::optional<Question> besideRest; // after any other guess: the CJK ones but the foreign

    static const Plan& of(const QStringList& supported, const std::optional<QString>& previous, const QString& native,
                          const QString& foreign) {
        thread_local std::optional<Plan> last;
        if (!last || last->supported != supported || last->previous != previous || last->native != native ||
            last->foreign != foreign)
            last = make(supported, previous, native, foreign);
        return *last;
    }

    static Plan make(const QStringList& supported, const std::optional<QString>& previous, const QString& native,
                     const QString& foreign) {
        Plan plan;
        plan.supported = supported;
        plan.previous = previous;
        plan.native = native;
        plan.foreign = foreign;
        if (previous) plan.preferred.append(*previous);
        plan.preferred << native << foreign;

        // Representatives: preferred identifiers first, then the shortest
        // supported identifier of each language.
        QStringList bySize = supported;
        std::stable_sort(bySize.begin(), bySize.end(),
                         [](const QString& a, const QString& b) { return a.size() < b.size(); });
        QStringList keys; // in the order they were recorded
        for (const QStringList* list : {&plan.preferred, &bySize}) {
            for (const QString& id : *list) {
                const QString k = key(id);
                if (plan.representative.contains(k)) continue;
                plan.representative.insert(k, id);
                keys.append(k);
            }
        }
        plan.foreignKey = key(foreign);
        plan.nativeIsCJK = isCJKKey(key(native));

        QStringList cjkKeys, besideCJK, besideRest;
        for (const QString& k : std::as_const(keys)) {
            const QString kk = key(k);
            if (isCJKKey(k)) cjkKeys.append(k);
            if (kk == plan.foreignKey) continue;
            (isCJKKey(kk) ? besideRest : besideCJK).append(k);
        }
        plan.all.emplace(keys, previous, native);
        plan.cjk.emplace(cjkKeys, previous, native);
        plan.besideCJK.emplace(besideCJK, previous, native);
        plan.besideRest.emplace(besideRest, previous, native);
        return plan;
    }
};

} // namespace

bool isShort(const QString& text) { return isShort(text, Letters(text)); }

std::optional<Guess> recognize(const QString& text, const QStringList& among, const std::optional<QString>& previous,
                               const QString& native) {
    return Question(among, previous, native).ask(text);
}

QString detect(const QString& text, const QStringList& supported, const std::optional<QString>& previous,
               const QString& native, const QString& foreign) {
    const QString& fallback = previous ? *previous : native;

    const Letters letters(text);
    if (letters.total() < 1) return fallback;

    const Plan& plan = Plan::of(supported, previous, native, foreign);
    const int cjk = letters.cjk();
    const bool cjkHeavy = cjk > 0 && 2 * cjk >= letters.total() - cjk;
    std::optional<Guess> guess = (cjkHeavy ? *plan.cjk : *plan.all).ask(text);

    // Mixed scripts: when the foreign language (or the other side of the
    // CJK divide from the native language) won, ask again about the part of
    // the text in the other kind of script.
    if (guess && cjk > 0 && letters.count(Script::latin) > 0) {
        const QString guessKey = key(guess->key);
        const bool guessIsCJK = isCJKKey(guessKey);
        if (guessKey == plan.foreignKey || guessIsCJK != plan.nativeIsCJK) {
            QString rest;
            rest.reserve(text.size());
            forEachScalar(text, [&](char32_t scalar, qsizetype at, qsizetype length) {
                const auto s = Letters::script(scalar);
                const bool cjkScalar = s && isCJKScript(*s);
                if (cjkScalar != guessIsCJK) rest.append(text.constData() + at, length);
            });
            if (auto second = (guessIsCJK ? *plan.besideCJK : *plan.besideRest).ask(rest)) guess = second;
        }
    }

    // The previous language, else the native one, fits the letters.
    const bool usualFit = (previous && letters.fit(*previous)) || letters.fit(native);

    if (!guess || guess->confidence < 0.9) {
        if (!usualFit || isShort(text, letters)) {
            for (const QString& id : plan.preferred)
                if (letters.fit(id)) return id;
        }
        if (!guess) return fallback;
    }
    return plan.representative.value(guess->key, fallback);
}

} // namespace LanguageDetect
