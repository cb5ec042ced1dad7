#include "Platform/Linux/Cld2LanguageRecognition.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <algorithm>
#include <cstdio> // CLD2's public header uses FILE without including it
#include <malloc.h>
#include <memory>
#include <mutex>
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

struct Reading {
    QMap<QString, double> shares; // key → share of the text, 0 to 1
    bool reliable = false;
};

// The language of a text shows in its beginning; a pasted book need not be
// read whole.
constexpr qsizetype kMaxReadUnits = 64 * 1024;

Reading read(const QString& whole) {
    Reading reading;
    QString text = whole.left(kMaxReadUnits);
    if (text.size() < whole.size() && text.back().isHighSurrogate()) text.chop(1);
    const QByteArray utf8 = text.toUtf8();
    if (utf8.isEmpty()) return reading;
    CLD2::Language languages[3];
    int percents[3];
    double scores[3];
    int textBytes = 0;
    int validPrefix = 0;
    bool reliable = false;
    CLD2::ExtDetectLanguageSummaryCheckUTF8(utf8.constData(), int(utf8.size()), true, nullptr,
                                            CLD2::kCLDFlagBestEffort, languages, percents, scores, nullptr,
                                            &textBytes, &reliable, &validPrefix);
    reading.reliable = reliable;
    for (int i = 0; i < 3; ++i) {
        if (languages[i] == CLD2::UNKNOWN_LANGUAGE || percents[i] <= 0) continue;
        const QString key = Cld2LanguageRecognition::keyForCode(QString::fromLatin1(CLD2::LanguageCode(languages[i])));
        if (!key.isEmpty()) reading.shares[key] += percents[i] / 100.0;
    }
    // CLD2 tells the two Chinese forms apart poorly; the characters decide
    // when they can.
    const double chinese = reading.shares.value(kHans) + reading.shares.value(kHant);
    if (chinese > 0) {
        switch (chineseForm(text)) {
        case ChineseForm::simplified:
            reading.shares.remove(kHant);
            reading.shares[kHans] = chinese;
            break;
        case ChineseForm::traditional:
            reading.shares.remove(kHans);
            reading.shares[kHant] = chinese;
            break;
        case ChineseForm::either:
            // Characters common to both forms: each is as likely as the other.
            reading.shares[kHans] = chinese;
            reading.shares[kHant] = chinese;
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
    for (double& p : out) p = sum > 0 ? p / sum : 1.0 / double(candidates.size());
    return out;
}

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

    // Hints and constraints may spell a language another way (no/nb, zh).
    QMap<QString, double> keyedHints;
    for (auto it = hints.cbegin(); it != hints.cend(); ++it) {
        const QString k = keyForCode(it.key());
        keyedHints[k.isEmpty() ? it.key() : k] += it.value();
    }

    if (!constraints.isEmpty()) {
        QStringList keys;    // canonical form, for matching
        QStringList answers; // as the caller spelled it
        for (const QString& c : constraints) {
            QString k = keyForCode(c);
            if (k.isEmpty()) k = c;
            if (keys.contains(k)) continue;
            keys.append(k);
            answers.append(c);
        }
        const QList<double> prior = priors(keys, keyedHints);
        const double even = 1.0 / double(keys.size());
        QList<double> weight;
        double sum = 0;
        for (qsizetype i = 0; i < keys.size(); ++i) {
            double likelihood = reading.shares.value(keys[i]) + kFloor;
            if (!reading.reliable) likelihood = (likelihood + even) / 2;
            weight.append(prior[i] * likelihood);
            sum += weight.last();
        }
        if (sum <= 0) return std::nullopt;
        const auto best = std::max_element(weight.cbegin(), weight.cend()) - weight.cbegin();
        return LanguageHypothesis{answers[best], weight[best] / sum};
    }

    // Free question: the languages CLD2 named and the hinted ones compete,
    // with the part of the text CLD2 could not place as one more contender.
    QStringList keys = reading.shares.keys();
    for (auto it = keyedHints.cbegin(); it != keyedHints.cend(); ++it)
        if (!keys.contains(it.key())) keys.append(it.key());
    const QList<double> prior = priors(keys, keyedHints);
    double placed = 0, sum = 0, meanPrior = 0;
    QList<double> weight;
    for (qsizetype i = 0; i < keys.size(); ++i) {
        double likelihood = reading.shares.value(keys[i]);
        if (!reading.reliable) likelihood /= 2;
        placed += likelihood;
        meanPrior += prior[i] / double(keys.size());
        weight.append(prior[i] * likelihood);
        sum += weight.last();
    }
    sum += meanPrior * std::max(0.0, 1.0 - placed);
    const auto best = std::max_element(weight.cbegin(), weight.cend()) - weight.cbegin();
    if (weight[best] <= 0 || sum <= 0) return std::nullopt;
    return LanguageHypothesis{keys[best], weight[best] / sum};
}

} // namespace Platform::Linux
