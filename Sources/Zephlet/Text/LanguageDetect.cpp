#include "Zephlet/Text/LanguageDetect.h"

#include <QHash>
#include <QMap>

#include <algorithm>
#include <memory>
#include <unicode/brkiter.h>
#include <unicode/unistr.h>
#include <vector>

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

// The scripts a script subtag stands for.
std::optional<std::vector<Script>> expectedScripts(const QString& subtag) {
    if (subtag == QLatin1String("Hans") || subtag == QLatin1String("Hant")) return std::vector{Script::han};
    if (subtag == QLatin1String("Jpan")) return std::vector{Script::kana, Script::han};
    if (subtag == QLatin1String("Kore")) return std::vector{Script::hangul, Script::han};
    if (subtag == QLatin1String("Arab")) return std::vector{Script::arabic};
    if (subtag == QLatin1String("Thai")) return std::vector{Script::thai};
    if (subtag == QLatin1String("Cyrl")) return std::vector{Script::cyrillic};
    if (subtag == QLatin1String("Deva")) return std::vector{Script::devanagari};
    if (subtag == QLatin1String("Latn")) return std::vector{Script::latin};
    return std::nullopt;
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
    const QStringList parts = LanguageTag::maximalIdentifier(language).split(QLatin1Char('-'), Qt::SkipEmptyParts);
    if (parts.size() < 2) return true;
    const auto expected = expectedScripts(parts[1]);
    if (!expected) return true;
    bool sharesExpected = false;
    for (const auto& [s, n] : counts) {
        const bool isExpected = std::find(expected->begin(), expected->end(), s) != expected->end();
        if (isExpected) {
            sharesExpected = true;
        } else if (s != Script::latin) {
            return false;
        }
    }
    return sharesExpected;
}

std::optional<Script> Letters::script(char32_t scalar) {
    for (const ScalarRange& r : kScriptRanges)
        if (scalar >= r.first && scalar <= r.last) return r.script;
    return std::nullopt;
}

QString key(const QString& identifier) {
    const QString code = LanguageTag::languageCode(identifier);
    if (code.isEmpty()) return identifier;
    if (code != QLatin1String("zh")) return code;
    return LanguageTag::maximalScript(identifier) == QLatin1String("Hant") ? QStringLiteral("zh-Hant")
                                                                           : QStringLiteral("zh-Hans");
}

bool isShort(const QString& text) {
    const Letters letters(text);
    const bool tokenize = letters.cjk() > 0 || letters.count(Script::thai) > 0;
    return (tokenize ? wordTokens(text, 4) : whiteSpacePieces(text, 4)) < 4;
}

std::optional<Guess> recognize(const QString& text, const QStringList& among, const std::optional<QString>& previous,
                               const QString& native) {
    if (among.isEmpty()) return std::nullopt;
    QMap<QString, double> weights;
    for (const QString& k : among)
        weights.insert(k, 1.0);
    const QString nativeKey = key(native);
    if (among.contains(nativeKey)) weights[nativeKey] = 3.0;
    if (previous) {
        const QString previousKey = key(*previous);
        if (among.contains(previousKey)) weights[previousKey] = 4.0;
    }
    double sum = 0;
    for (double w : std::as_const(weights))
        sum += w;
    for (double& w : weights)
        w /= sum;
    const auto hypothesis = Platform::languageRecognition().dominantLanguage(text, among, weights);
    if (!hypothesis) return std::nullopt;
    return Guess{hypothesis->language, hypothesis->probability};
}

QString detect(const QString& text, const QStringList& supported, const std::optional<QString>& previous,
               const QString& native, const QString& foreign) {
    const QString fallback = previous.value_or(native);
    QStringList preferred;
    if (previous) preferred.append(*previous);
    preferred << native << foreign;

    const Letters letters(text);
    if (letters.total() < 1) return fallback;

    // Representatives: preferred identifiers first, then the shortest
    // supported identifier of each language.
    QStringList bySize = supported;
    std::stable_sort(bySize.begin(), bySize.end(),
                     [](const QString& a, const QString& b) { return a.size() < b.size(); });
    QHash<QString, QString> representative;
    QStringList keys; // in the order they were recorded
    for (const QStringList* list : {&preferred, &bySize}) {
        for (const QString& id : *list) {
            const QString k = key(id);
            if (representative.contains(k)) continue;
            representative.insert(k, id);
            keys.append(k);
        }
    }

    const int cjk = letters.cjk();
    const bool cjkHeavy = cjk > 0 && 2 * cjk >= letters.total() - cjk;
    QStringList candidates;
    for (const QString& k : keys)
        if (!cjkHeavy || isCJKKey(k)) candidates.append(k);

    std::optional<Guess> guess = recognize(text, candidates, previous, native);

    // Mixed scripts: when the foreign language (or the other side of the
    // CJK divide from the native language) won, ask again about the part of
    // the text in the other kind of script.
    const QString foreignKey = key(foreign);
    if (guess && cjk > 0 && letters.count(Script::latin) > 0) {
        const QString guessKey = key(guess->key);
        const bool guessIsCJK = isCJKKey(guessKey);
        if (guessKey == foreignKey || guessIsCJK != isCJKKey(key(native))) {
            QString rest;
            rest.reserve(text.size());
            forEachScalar(text, [&](char32_t scalar, qsizetype at, qsizetype length) {
                const auto s = Letters::script(scalar);
                const bool cjkScalar = s && isCJKScript(*s);
                if (cjkScalar != guessIsCJK) rest.append(text.constData() + at, length);
            });
            QStringList others;
            for (const QString& k : keys) {
                const QString kk = key(k);
                if (kk != foreignKey && isCJKKey(kk) != guessIsCJK) others.append(k);
            }
            if (auto second = recognize(rest, others, previous, native)) guess = second;
        }
    }

    bool usualFit = false;
    for (const QString& id : previous ? QStringList{*previous, native} : QStringList{native}) {
        if (letters.fit(id)) {
            usualFit = true;
            break;
        }
    }

    if (!guess || guess->confidence < 0.9) {
        if (!usualFit || isShort(text)) {
            for (const QString& id : preferred)
                if (letters.fit(id)) return id;
        }
        if (!guess) return fallback;
    }
    return representative.value(guess->key, fallback);
}

} // namespace LanguageDetect
