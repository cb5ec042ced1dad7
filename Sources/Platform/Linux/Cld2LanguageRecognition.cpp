#include "Platform/Linux/Cld2LanguageRecognition.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QVarLengthArray>
#include <algorithm>
#include <array>
#include <cstdio> // CLD2's public header uses FILE without including it
#include <malloc.h>
#include <memory>
#include <mutex>
#include <optional>
#include <unicode/translit.h>
#include <unicode/unistr.h>

#include <cld2/public/compact_lang_det.h>

namespace Platform::Linux {

namespace {

// A language CLD2 has no reading for still gets this much likelihood, so
// that priors decide between candidates when the text says nothing.
constexpr double kFloor = 0.005;

const QString kHans = QStringLiteral("zh-Hans");
const QString kHant = QStringLiteral("zh-Hant");

enum class ChineseForm { either, simplified, traditional };

// Per Han character: whether it is written only in simplified or only in
// traditional Chinese. Learnt from ICU's transliterators one character at a
// time (transliterating whole texts costs far more) and kept: Han characters
// are a bounded set.
enum CharacterForm : quint8 { kCommon = 0, kSimplifiedOnly = 1, kTraditionalOnly = 2 };

bool isHan(char32_t c) {
    return (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0x20000 && c <= 0x2FA1F);
}

ChineseForm chineseForm(const QString& text) {
    static std::mutex mutex;
    static QHash<char32_t, quint8> known;
    static std::unique_ptr<icu::Transliterator> toSimplified, toTraditional;
    static bool loaded = false;

    std::lock_guard lock(mutex);
    if (!loaded) {
        loaded = true;
        UErrorCode status = U_ZERO_ERROR;
        toSimplified.reset(icu::Transliterator::createInstance(icu::UnicodeString("Hant-Hans", -1, US_INV),
                                                               UTRANS_FORWARD, status));
        if (U_FAILURE(status)) toSimplified.reset();
        status = U_ZERO_ERROR;
        toTraditional.reset(icu::Transliterator::createInstance(icu::UnicodeString("Hans-Hant", -1, US_INV),
                                                                UTRANS_FORWARD, status));
        if (U_FAILURE(status)) toTraditional.reset();
    }
    if (!toSimplified || !toTraditional) return ChineseForm::either;

    quint8 seen = kCommon;
    for (qsizetype i = 0; i < text.size() && seen != (kSimplifiedOnly | kTraditionalOnly); ++i) {
        char32_t c = text.at(i).unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            ++i;
        }
        if (!isHan(c)) continue;
        auto found = known.constFind(c);
        if (found == known.constEnd()) {
            const icu::UnicodeString original{UChar32(c)};
            icu::UnicodeString simplified(original), traditional(original);
            toSimplified->transliterate(simplified);
            toTraditional->transliterate(traditional);
            quint8 form = kCommon;
            if (simplified != original) form |= kTraditionalOnly;
            if (traditional != original) form |= kSimplifiedOnly;
            found = known.insert(c, form);
        }
        seen |= *found;
    }
    if (seen == kSimplifiedOnly) return ChineseForm::simplified;
    if (seen == kTraditionalOnly) return ChineseForm::traditional;
    return ChineseForm::either;
}

bool isCJK(char32_t c) {
    return isHan(c) || (c >= 0x3040 && c <= 0x30FF) || (c >= 0x31F0 && c <= 0x31FF) || (c >= 0xFF66 && c <= 0xFF9F) ||
           (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0x1100 && c <= 0x11FF) || (c >= 0x3130 && c <= 0x318F);
}

bool isNoncharacter(char32_t c) { return (c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFE) == 0xFFFE; }

// The language of a text shows in its beginning; a pasted book need not be
// read whole.
constexpr qsizetype kMaxReadUnits = 64 * 1024;

// How much letter evidence a text must hold before CLD2's reading counts in
// full. CLD2 calls a single word such as "taxi" or "menu" reliable English,
// although the same word is at home in many languages; below this amount
// its reading is blended with an even spread, in proportion to what is
// missing, so a word or two never decide against the caller's priors. A
// CJK character counts as many letters: those scripts belong to one or two
// languages each, and a character or two tell them apart.
constexpr double kFullEvidenceLetters = 24;
constexpr double kCJKCharacterLetters = 12;

// What CLD2 is given: the text's beginning with every control character,
// noncharacter and lone surrogate turned into a space. CLD2 reads only
// interchange-valid UTF-8 and stops at the first of those (tab, line feed
// and carriage return aside), leaving its answer unset; none of them says
// anything about the language anyway.
struct Readable {
    QByteArray utf8;
    double letters = 0; // letter evidence, CJK characters weighted
    bool han = false;
};

Readable readable(const QString& text) {
    const qsizetype n = std::min(text.size(), kMaxReadUnits);
    QString out;
    out.reserve(n);
    Readable r;
    for (qsizetype i = 0; i < n; ++i) {
        const QChar unit = text.at(i);
        char32_t c = unit.unicode();
        qsizetype length = 1;
        if (unit.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            if (i + 1 >= n) break; // the pair straddles the limit
            c = QChar::surrogateToUcs4(unit, text.at(i + 1));
            length = 2;
        } else if (unit.isSurrogate()) {
            out += u' ';
            continue;
        }
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || isNoncharacter(c)) {
            out += u' ';
        } else {
            out.append(text.constData() + i, length);
            if (QChar::isLetter(c)) {
                const bool cjk = isCJK(c);
                r.letters += cjk ? kCJKCharacterLetters : 1;
                r.han = r.han || isHan(c);
            }
        }
        i += length - 1;
    }
    r.utf8 = out.toUtf8();
    return r;
}

// The program's key of every CLD2 language, made once.
const QString& keyOf(CLD2::Language language) {
    static const std::vector<QString> keys = [] {
        std::vector<QString> all(static_cast<size_t>(CLD2::NUM_LANGUAGES));
        for (int i = 0; i < int(CLD2::NUM_LANGUAGES); ++i)
            all[size_t(i)] =
                Cld2LanguageRecognition::keyForCode(QString::fromLatin1(CLD2::LanguageCode(CLD2::Language(i))));
        return all;
    }();
    static const QString none;
    return language >= 0 && language < CLD2::NUM_LANGUAGES ? keys[size_t(language)] : none;
}

struct Reading {
    // Each language CLD2 named, with the share of the text it holds (0 to
    // 1); at most four entries.
    QVarLengthArray<std::pair<QString, double>, 4> shares;
    bool reliable = false;
    // How far CLD2's reading counts: 1 for enough text, less for a word
    // or two.
    double evidence = 1;
    // The Chinese form the characters rule out, if any.
    QString ruledOut;

    double share(const QString& key) const {
        for (const auto& [k, v] : shares)
            if (k == key) return v;
        return 0;
    }
    void set(const QString& key, double value) {
        for (auto& [k, v] : shares)
            if (k == key) {
                v = value;
                return;
            }
        shares.append({key, value});
    }
    void remove(const QString& key) {
        for (qsizetype i = 0; i < shares.size(); ++i)
            if (shares[i].first == key) {
                shares.remove(i);
                return;
            }
    }
};

Reading read(const QString& whole) {
    Reading reading;
    const Readable text = readable(whole);
    if (text.utf8.isEmpty()) return reading;
    reading.evidence = std::min(1.0, text.letters / kFullEvidenceLetters);

    // CLD2 leaves its answer unset when it stops early; start from nothing.
    CLD2::Language languages[3] = {CLD2::UNKNOWN_LANGUAGE, CLD2::UNKNOWN_LANGUAGE, CLD2::UNKNOWN_LANGUAGE};
    int percents[3] = {0, 0, 0};
    double scores[3] = {0, 0, 0};
    int textBytes = 0;
    bool reliable = false;
    int length = int(text.utf8.size());
    // Only the valid beginning is read: should CLD2 still find something it
    // does not accept, it is asked again about the part before it.
    for (int attempt = 0;; ++attempt) {
        int validPrefix = -1;
        CLD2::ExtDetectLanguageSummaryCheckUTF8(text.utf8.constData(), length, true, nullptr, CLD2::kCLDFlagBestEffort,
                                                languages, percents, scores, nullptr, &textBytes, &reliable,
                                                &validPrefix);
        if (validPrefix >= length) break;
        if (attempt > 0 || validPrefix <= 0) return reading;
        std::fill(std::begin(languages), std::end(languages), CLD2::UNKNOWN_LANGUAGE);
        std::fill(std::begin(percents), std::end(percents), 0);
        reliable = false;
        length = validPrefix;
    }
    reading.reliable = reliable;
    for (int i = 0; i < 3; ++i) {
        if (languages[i] == CLD2::UNKNOWN_LANGUAGE || percents[i] <= 0 || percents[i] > 100) continue;
        const QString& key = keyOf(languages[i]);
        if (!key.isEmpty()) reading.set(key, reading.share(key) + percents[i] / 100.0);
    }
    // CLD2 tells the two Chinese forms apart poorly; the characters decide
    // when they can.
    const double chinese = reading.share(kHans) + reading.share(kHant);
    if (chinese > 0) {
        switch (text.han ? chineseForm(whole.left(kMaxReadUnits)) : ChineseForm::either) {
        case ChineseForm::simplified:
            reading.remove(kHant);
            reading.set(kHans, chinese);
            reading.ruledOut = kHant;
            break;
        case ChineseForm::traditional:
            reading.remove(kHans);
            reading.set(kHant, chinese);
            reading.ruledOut = kHans;
            break;
        case ChineseForm::either:
            // Characters common to both forms: each is as likely as the other.
            reading.set(kHans, chinese);
            reading.set(kHant, chinese);
            break;
        }
    }
    return reading;
}

// Prior of each candidate from the hints: normalised, a candidate without a
// hint taking the smallest hint given, and all equal without hints.
QList<double> priors(const QStringList& candidates, const QMap<QString, double>& hints) {
    double smallest = 1;
    bool any = false;
    for (auto it = hints.cbegin(); it != hints.cend(); ++it) {
        if (it.value() <= 0) continue;
        smallest = any ? std::min(smallest, it.value()) : it.value();
        any = true;
    }
    QList<double> out;
    double sum = 0;
    for (const QString& c : candidates) {
        const double h = any ? std::max(0.0, hints.value(c, smallest)) : 1.0;
        out.append(h);
        sum += h;
    }
    for (double& p : out)
        p = sum > 0 ? p / sum : 1.0 / double(candidates.size());
    return out;
}

// What a question's constraints and hints come to, independent of its
// text. Callers ask the same few questions of text after text, so the last
// few are kept per thread.
struct Question {
    QStringList constraints;
    QMap<QString, double> hints;
    QMap<QString, double> keyedHints; // hints by the program's key
    QStringList keys;                 // constraints by key, without repeats
    QStringList answers;              // the same as the caller spelled them
    QList<double> prior;              // of each key

    static const Question& of(const QStringList& constraints, const QMap<QString, double>& hints) {
        thread_local std::array<std::optional<Question>, 4> recent;
        thread_local size_t next = 0;
        for (const auto& q : recent)
            if (q && q->constraints == constraints && q->hints == hints) return *q;
        auto& slot = recent[next];
        next = (next + 1) % recent.size();
        slot = make(constraints, hints);
        return *slot;
    }

    static Question make(const QStringList& constraints, const QMap<QString, double>& hints) {
        Question q;
        q.constraints = constraints;
        q.hints = hints;
        // Hints and constraints may spell a language another way (no/nb, zh).
        for (auto it = hints.cbegin(); it != hints.cend(); ++it) {
            const QString k = Cld2LanguageRecognition::keyForCode(it.key());
            q.keyedHints[k.isEmpty() ? it.key() : k] += it.value();
        }
        for (const QString& c : constraints) {
            QString k = Cld2LanguageRecognition::keyForCode(c);
            if (k.isEmpty()) k = c;
            if (q.keys.contains(k)) continue;
            q.keys.append(k);
            q.answers.append(c);
        }
        if (!q.keys.isEmpty()) q.prior = priors(q.keys, q.keyedHints);
        return q;
    }
};

} // namespace

Cld2LanguageRecognition::Cld2LanguageRecognition() {
    // Each CLD2 call allocates and frees a few hundred kilobytes of scoring
    // buffers. With glibc's default trim threshold every free hands that
    // memory back to the kernel and the next call faults it in again, which
    // costs ten times the detection itself. Keep up to 4 MiB at the top of
    // the heap instead.
    static std::once_flag once;
    std::call_once(once, [] { mallopt(M_TRIM_THRESHOLD, 4 << 20); });
}

QString Cld2LanguageRecognition::keyForCode(const QString& code) {
    if (code.isEmpty() || code == QLatin1String("un") || code.startsWith(QLatin1String("xx"))) return {};
    const QString language = code.section(QLatin1Char('-'), 0, 0).toLower();
    if (language == QLatin1String("zh")) return code.contains(QLatin1String("Hant")) ? kHant : kHans;
    if (language == QLatin1String("iw")) return QStringLiteral("he");
    if (language == QLatin1String("in")) return QStringLiteral("id");
    if (language == QLatin1String("jw")) return QStringLiteral("jv");
    if (language == QLatin1String("no")) return QStringLiteral("nb");
    return language;
}

std::optional<LanguageHypothesis> Cld2LanguageRecognition::dominantLanguage(const QString& text,
                                                                            const QStringList& constraints,
                                                                            const QMap<QString, double>& hints) {
    const Reading reading = read(text);
    if (reading.shares.isEmpty()) return std::nullopt;
    const Question& question = Question::of(constraints, hints);
    const double evidence = reading.evidence;

    if (!question.keys.isEmpty()) {
        const QStringList& keys = question.keys;
        const double even = 1.0 / double(keys.size());
        QVarLengthArray<double, 16> weight;
        double sum = 0;
        for (qsizetype i = 0; i < keys.size(); ++i) {
            double likelihood = kFloor;
            if (keys[i] != reading.ruledOut) {
                likelihood += reading.share(keys[i]);
                if (!reading.reliable) likelihood = (likelihood + even) / 2;
                likelihood = evidence * likelihood + (1 - evidence) * even;
            }
            weight.append(question.prior[i] * likelihood);
            sum += weight.back();
        }
        if (sum <= 0) return std::nullopt;
        const auto best = std::max_element(weight.cbegin(), weight.cend()) - weight.cbegin();
        return LanguageHypothesis{question.answers[best], weight[best] / sum};
    }

    // Free question: the languages CLD2 named and the hinted ones compete,
    // with the part of the text CLD2 could not place (or had too little
    // text to place) as one more contender.
    QStringList keys;
    for (const auto& [key, share] : reading.shares)
        keys.append(key);
    for (auto it = question.keyedHints.cbegin(); it != question.keyedHints.cend(); ++it)
        if (!keys.contains(it.key())) keys.append(it.key());
    const QList<double> prior = priors(keys, question.keyedHints);
    double placed = 0, sum = 0, meanPrior = 0;
    QVarLengthArray<double, 16> weight;
    for (qsizetype i = 0; i < keys.size(); ++i) {
        double likelihood = reading.share(keys[i]) * evidence;
        if (!reading.reliable) likelihood /= 2;
        placed += likelihood;
        meanPrior += prior[i] / double(keys.size());
        weight.append(prior[i] * likelihood);
        sum += weight.back();
    }
    sum += meanPrior * std::max(0.0, 1.0 - placed);
    const auto best = std::max_element(weight.cbegin(), weight.cend()) - weight.cbegin();
    if (weight[best] <= 0 || sum <= 0) return std::nullopt;
    return LanguageHypothesis{keys[best], weight[best] / sum};
}

} // namespace Platform::Linux
