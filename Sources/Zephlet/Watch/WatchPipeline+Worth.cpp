/*
 * Decides per segment whether to cover it and remembers the answer. worthCovering first drops
 * caches made for another language, then judges long text by itself, short text by its row, and
 * short text without a usable row by windowLanguage, which updateWindowLanguage derives from the
 * long segments on show. The context that decided is part of the cache key, so a changed row or
 * window language leads to a fresh judgement without clearing anything.
 */
#include <algorithm>

#include "Platform/Platform.h"
#include "Zephlet/Reading/ReadingSwitches.h"
#include "Zephlet/Text/CharacterClass.h"
#include "Zephlet/Text/Text.h"
#include "Zephlet/Watch/WatchPipeline.h"

// Whether a shown segment deserves a painted translation: text already in
// the user's language, chat time stamps, check marks, icons read as letters
// and text read without confidence are left alone. A short piece is judged
// by its row (a chat line cut into pieces) or else by the window's language,
// since a recogniser cannot tell the language of two words.

namespace {

std::optional<Platform::LanguageHypothesis> recognised(const QString& text) {
    return Platform::languageRecognition().dominantLanguage(text);
}

bool centreInArea(const std::optional<QRectF>& area, const Segment& s) {
    return !area || area->adjusted(-6, -6, 6, 6).contains(s.frame.center());
}

bool sameBase(const QString& a, const QString& b) {
    return WatchPipeline::baseLanguage(a) == WatchPipeline::baseLanguage(b);
}

} // namespace

QString WatchPipeline::baseLanguage(const QString& language) {
    const QStringList pieces = language.split(QLatin1Char('-'), Qt::SkipEmptyParts);
    // "zh-Hans" gives "zh", so variants of one language compare as equal. Text without any piece,
    // such as "-", is returned as it is.
    return pieces.isEmpty() ? language : pieces.first();
}

bool WatchPipeline::holdsCJK(const QString& text) {
    // Besides ideographs, the ranges take in kana and Hangul syllables.
    for (char32_t c : Text::scalars(text))
        if ((c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x3040 && c <= 0x30FF) ||
            (c >= 0xAC00 && c <= 0xD7AF))
            return true;
    return false;
}

bool WatchPipeline::isShort(const QString& text) {
    int words = 0;
    // Words without a letter are not counted, so "Open 24 7 now" has two.
    for (const QString& w : Text::whiteSpaceWords(text))
        if (Text::holdsLetter(w)) ++words;
    const qsizetype length = Text::characterCount(text);
    // Such scripts may put a whole sentence into one word, which the word count would call short.
    // Eight characters without a space are therefore long enough, seven are not.
    if (length > 7 && !text.contains(QLatin1Char(' ')) && holdsCJK(text)) return false;
    return words <= 3 && length <= 24;
}

// Joins a piece with its direct neighbours on the line, in order from left to right. Gives nothing
// when there are none or when the joined text is still short, and the caller then turns to the
// window language.
std::optional<QString> WatchPipeline::rowText(const Segment& segment, const QList<Segment>& among) {
    const double line = std::max(1.0, segment.lineHeight);
    const QRectF s = segment.frame;
    QList<Segment> row;
    for (const Segment& o : among) {
        if (o.id == segment.id || !o.confident) continue;
        // Negative when the two lie apart vertically, which fails the test below. At least half of
        // the lower frame's height must be shared.
        const double overlap = std::min(o.frame.bottom(), s.bottom()) - std::max(o.frame.top(), s.top());
        if (overlap < std::min(o.frame.height(), s.height()) / 2) continue;
        // With line heights of 20 a gap of 30 still joins and 31 does not. Frames that overlap
        // sideways give a negative gap and join.
        const double gap = std::max(o.frame.left() - s.right(), s.left() - o.frame.right());
        if (gap > 1.5 * std::max(o.lineHeight, line)) continue;
        row.append(o);
    }
    if (row.isEmpty()) return std::nullopt;
    row.append(segment);
    std::stable_sort(row.begin(), row.end(),
                     [](const Segment& a, const Segment& b) { return a.frame.left() < b.frame.left(); });
    QStringList texts;
    for (const Segment& o : std::as_const(row))
        texts.append(o.text);
    const QString joined = texts.join(QLatin1Char(' '));
    if (isShort(joined)) return std::nullopt;
    return joined;
}

// The high threshold is there because this can overrule the language of a whole row.
bool WatchPipeline::clearlyForeign(const QString& text, const QString& native) {
    const auto top = recognised(text);
    return top && top->probability >= 0.9 && !sameBase(top->language, native);
}

bool WatchPipeline::shortIsNative(const QString& text, const std::optional<QString>& windowLanguage,
                                  const QString& native) {
    // Text in these scripts is judged by itself even when short, as is all text while the window
    // language is unknown.
    if (!windowLanguage || holdsCJK(text)) return isNative(text, native);
    return sameBase(*windowLanguage, native);
}

bool WatchPipeline::isNative(const QString& text, const QString& native) {
    // Any probability is enough here. Text with no recognised language counts as not native and so
    // remains a candidate for covering.
    const auto top = recognised(text);
    return top && sameBase(top->language, native);
}

// Compares only letters, numbers and marks, ignoring case: "Hello!" equals "hello". Two texts made
// of punctuation alone both reduce to nothing and count as equal.
bool WatchPipeline::unchanged(const QString& translation, const QString& source) {
    const auto reduced = [](const QString& text) {
        QList<char32_t> out;
        for (char32_t c : Text::scalars(text.toLower()))
            if (Text::isLetter(c) || Text::isNumber(c) || QChar::isMark(c)) out.append(c);
        return out;
    };
    return reduced(translation) == reduced(source);
}

// Must run before any of these caches is read, because their entries hold only for one pair of
// native language and keepsPrint value. A change in either empties them all together.
QString WatchPipeline::syncCacheLanguage() {
    const QString native = nativeLanguage();
    const QString languageKey = native + QChar(0x0001) + keepsPrint();
    if (cacheLanguage != languageKey) {
        cacheLanguage = languageKey;
        cache.clear();
        aiPausedUntil.clear();
        localCache.clear();
        tries.clear();
        worth.clear();
        recognizedAt.clear();
        sentAt.clear();
        keyUse.clear();
        worthUse.clear();
        localAsked.clear();
        shortTexts.clear();
    }
    return native;
}

bool WatchPipeline::worthCovering(const Segment& segment) {
    // Returned before any cache is touched, so a later confident read of the same text is judged
    // afresh.
    if (!segment.confident) return false;
    const QString native = syncCacheLanguage();
    const QString key = segment.translationKey();
    // Counting characters is the costly part of a cache hit.
    auto known = shortTexts.constFind(segment.text);
    if (known == shortTexts.cend()) known = shortTexts.insert(segment.text, isShort(segment.text));
    const bool brief = *known;
    std::optional<QString> row;
    if (brief) {
        QList<Segment> candidates;
        for (const Segment& s : std::as_const(shown))
            if (centreInArea(area, s)) candidates.append(s);
        row = rowText(segment, candidates);
    }
    // Long text needs only its own key. Short text adds the row or the window language, with
    // different separators, so that the two kinds of context cannot share an entry.
    const QString worthKey = !brief ? key
                             : row  ? key + QChar(0x0002) + *row
                                    : key + QChar(0x0001) + windowLanguage.value_or(QStringLiteral("-"));
    if (const auto it = worth.constFind(worthKey); it != worth.cend()) {
        worthUse.touch(worthKey);
        return *it;
    }

    bool isNativeText = false;
    if (brief && row) {
        const auto top = recognised(*row);
        // A native row makes its pieces native unless one is clearly foreign. With English as
        // native and an English row, a piece recognised as French at 0.95 is covered, at 0.6 it is
        // left alone.
        isNativeText = top && sameBase(top->language, native) && !clearlyForeign(segment.text, native);
    } else if (brief) {
        isNativeText = shortIsNative(segment.text, windowLanguage, native);
    } else {
        isNativeText = isNative(segment.text, native);
    }
    const bool answer = !ReadingText::isChatTimeStamp(segment.text) && !isNativeText &&
                        !ReadingText::notWorthTranslating(segment.text);
    worth.insert(worthKey, answer);
    worthUse.touch(worthKey);
    return answer;
}

void WatchPipeline::updateWindowLanguage() {
    QList<Segment> candidates;
    // Short segments are left out because they are themselves judged by this result.
    for (const Segment& s : std::as_const(shown))
        if (s.confident && centreInArea(area, s) && !isShort(s.text) && !ReadingText::isChatTimeStamp(s.text) &&
            !ReadingText::notWorthTranslating(s.text))
            candidates.append(s);
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Segment& a, const Segment& b) { return a.frame.top() < b.frame.top(); });
    QStringList texts;
    for (const Segment& s : std::as_const(candidates))
        texts.append(s.text);
    const QString joined = texts.join(QLatin1Char('\n'));
    const auto top = joined.isEmpty() ? std::nullopt : recognised(joined);
    // Below 0.7, or with no usable text, the language becomes unknown rather than keeping its last
    // value, and short pieces are then judged on their own.
    if (top && top->probability >= 0.7)
        windowLanguage = top->language;
    else
        windowLanguage.reset();
}
