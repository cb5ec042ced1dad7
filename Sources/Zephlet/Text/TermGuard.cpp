/*
 * Swaps the parts of a source text that must not be translated for numbered tokens, and puts the
 * originals back into the translation. The constructor settles which tokens the source already
 * holds, asks the finder for spans, and builds the masked text along with its slots, rewrites and
 * an optional untranslated tail. After the masked text is translated, restore reads that same
 * state: it finds each slot's token again with a tolerant expression, gives up with nullopt when
 * tokens were lost, doubled or invented, and otherwise substitutes the originals and joins the
 * tail on. Writing and finding tokens both depend on the style, so token and body must agree for
 * each style.
 */
#include "Zephlet/Text/TermGuard.h"

#include <QHash>

#include <algorithm>

#include "Zephlet/Text/LanguageTag.h"
#include "Zephlet/Text/PlatformRegex.h"
#include "Zephlet/Text/TermFinder.h"

namespace {

using Range = TermGuard::Range;

// Tests single UTF-16 units, so ideographs outside the basic plane, which arrive as surrogates,
// give false. Punctuation and full-width forms are included; callers that care about them also ask
// isCJKPunctuationUnit.
bool isCJKUnit(char16_t u) {
    return (u >= 0x3000 && u <= 0x303F) || (u >= 0x3040 && u <= 0x30FF) || (u >= 0x3400 && u <= 0x4DBF) ||
           (u >= 0x4E00 && u <= 0x9FFF) || (u >= 0xAC00 && u <= 0xD7AF) || (u >= 0xF900 && u <= 0xFAFF) ||
           (u >= 0xFF00 && u <= 0xFFEF);
}

// Full-width digits (U+FF10 to U+FF19) fall between the two ranges and so count as text, not
// punctuation: "，" needs no space beside a Latin word, "５" does.
bool isCJKPunctuationUnit(char16_t u) {
    return (u >= 0x3000 && u <= 0x303F) || (u >= 0xFF00 && u <= 0xFF0F) || (u >= 0xFF1A && u <= 0xFF20);
}

bool isAsciiAlnum(char16_t u) { return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z'); }

// Ranges are UTF-16 offsets into the subject. Callers pass the matchable form of a text and then
// apply the offsets to the text itself, so the two must line up unit for unit.
QList<Range> matchRanges(const QRegularExpression& re, const QString& subject) {
    QList<Range> out;
    auto it = re.globalMatch(subject);
    while (it.hasNext()) {
        const auto m = it.next();
        out.append({m.capturedStart(), m.capturedLength()});
    }
    return out;
}

// Drops only the plain space and the ASCII hyphen; tabs, no-break spaces and other dashes stay and
// still count as differences.
QString squash(const QString& text) {
    QString lower = text.toLower();
    lower.removeIf([](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('-'); });
    return lower;
}

// The characters a style's tokens are bracketed with, variants included.
bool isStyleBracket(TermGuard::PlaceholderStyle style, char16_t u) {
    using S = TermGuard::PlaceholderStyle;
    // Tests one character at a time, so single and double forms of a bracket share a case. The zxq
    // style has no brackets, which makes the stray count zero for it.
    switch (style) {
    case S::whiteSquare: return u == u'⟦' || u == u'〚' || u == u'⟧' || u == u'〛';
    case S::doubleSquare:
    case S::square: return u == u'[' || u == u'［' || u == u'【' || u == u']' || u == u'］' || u == u'】';
    case S::brace:
    case S::doubleBrace: return u == u'{' || u == u'｛' || u == u'}' || u == u'｝';
    case S::underscore: return u == u'_';
    case S::zxq: return false;
    case S::xmlTag: return u == u'<' || u == u'>';
    }
    return false;
}

// Bracket characters of the style that stand outside the given token
// ranges (sorted, non-overlapping).
qsizetype strayBrackets(TermGuard::PlaceholderStyle style, const QString& text, const QList<Range>& tokens) {
    // The token index only moves forward, so one pass is enough, but an unsorted list would
    // miscount. In "[[1]] [" with the token at 0 to 5, only the last bracket is counted.
    qsizetype count = 0, next = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        while (next < tokens.size() && tokens[next].end() <= i)
            ++next;
        if (next < tokens.size() && tokens[next].contains(i)) continue;
        if (isStyleBracket(style, text.at(i).unicode())) ++count;
    }
    return count;
}

// The expressions that find tokens again, kept per thread on top of the
// shared cache: a guard asks for them once per slot.
QRegularExpression tokenRegex(TermGuard::PlaceholderStyle style, int index) {
    thread_local QHash<quint64, QRegularExpression> known;
    // The style sits in the upper half and the index in the lower. The count expression's -1
    // becomes the largest 32-bit value, so it cannot collide with a slot number.
    const quint64 key = (quint64(style) << 32) | quint32(index);
    auto it = known.constFind(key);
    if (it != known.constEnd()) return *it;
    const QString number = index < 0 ? TermGuard::countPattern() : TermGuard::indexPattern(index);
    const QRegularExpression re = TermGuard::regex(TermGuard::body(style, number));
    // Once the table is full, further expressions are still returned, just not remembered, which
    // bounds the memory per thread.
    if (known.size() < 4096) known.insert(key, re);
    return re;
}

QRegularExpression countRegex(TermGuard::PlaceholderStyle style) { return tokenRegex(style, -1); }

} // namespace

// MARK: placeholder styles

QString TermGuard::token(PlaceholderStyle style, int n) {
    const QString number = QString::number(n);
    switch (style) {
    case PlaceholderStyle::whiteSquare: return u"⟦"_qs + number + u"⟧"_qs;
    case PlaceholderStyle::doubleSquare: return u"[["_qs + number + u"]]"_qs;
    case PlaceholderStyle::brace: return u"{"_qs + number + u"}"_qs;
    case PlaceholderStyle::doubleBrace: return u"{{"_qs + number + u"}}"_qs;
    case PlaceholderStyle::underscore: return u"__T"_qs + number + u"__"_qs;
    case PlaceholderStyle::zxq: return u"ZXQ"_qs + number;
    case PlaceholderStyle::xmlTag: return u"<x"_qs + number + u"/>"_qs;
    case PlaceholderStyle::square: return u"["_qs + number + u"]"_qs;
    }
    return number;
}

// Looser than what token writes, since a translation may add spaces or switch to full-width
// brackets: "[[3]]" is still found as "［ [3 ] ］". The number is inserted as a pattern, not as
// literal text.
QString TermGuard::body(PlaceholderStyle style, const QString& n) {
    switch (style) {
    case PlaceholderStyle::whiteSquare: return u"[⟦〚]\\s*"_qs + n + u"\\s*[⟧〛]"_qs;
    case PlaceholderStyle::doubleSquare: return u"[\\[［【]\\s*[\\[［【]\\s*"_qs + n + u"\\s*[\\]］】]\\s*[\\]］】]"_qs;
    case PlaceholderStyle::brace: return u"[{｛]\\s*"_qs + n + u"\\s*[}｝]"_qs;
    case PlaceholderStyle::doubleBrace: return u"[{｛]\\s*[{｛]\\s*"_qs + n + u"\\s*[}｝]\\s*[}｝]"_qs;
    case PlaceholderStyle::underscore: return u"(?i)_{1,2}\\s*T\\s*"_qs + n + u"\\s*_{1,2}"_qs;
    // Nothing closes this token, so the number pattern alone decides where it ends.
    case PlaceholderStyle::zxq: return u"(?i)(?<![A-Za-z])ZXQ\\s*"_qs + n;
    case PlaceholderStyle::xmlTag: return u"<\\s*x\\s*"_qs + n + u"\\s*/?\\s*>"_qs;
    case PlaceholderStyle::square: return u"[\\[［【]\\s*"_qs + n + u"\\s*[\\]］】]"_qs;
    }
    return n;
}

QString TermGuard::countPattern() { return QStringLiteral("[0-9]+"); }

// The digit checks on both sides keep 1 from matching inside 12. They also reject "01", which
// countPattern accepts, so such a token counts as present but belongs to no index.
QString TermGuard::indexPattern(int i) { return u"(?<![0-9])"_qs + QString::number(i) + u"(?![0-9])"_qs; }

QString TermGuard::rawValue(PlaceholderStyle style) {
    switch (style) {
    case PlaceholderStyle::whiteSquare: return QStringLiteral("whiteSquare");
    case PlaceholderStyle::doubleSquare: return QStringLiteral("doubleSquare");
    case PlaceholderStyle::brace: return QStringLiteral("brace");
    case PlaceholderStyle::doubleBrace: return QStringLiteral("doubleBrace");
    case PlaceholderStyle::underscore: return QStringLiteral("underscore");
    case PlaceholderStyle::zxq: return QStringLiteral("zxq");
    case PlaceholderStyle::xmlTag: return QStringLiteral("xmlTag");
    case PlaceholderStyle::square: return QStringLiteral("square");
    }
    return {};
}

// The comparison is exact, including case, and an unknown name gives nullopt.
std::optional<TermGuard::PlaceholderStyle> TermGuard::placeholderStyle(const QString& raw) {
    for (PlaceholderStyle s : allStyles())
        if (rawValue(s) == raw) return s;
    return std::nullopt;
}

// placeholderStyle searches only this list, so a style left out here could not be found by its
// name.
const QList<TermGuard::PlaceholderStyle>& TermGuard::allStyles() {
    static const QList<PlaceholderStyle> all = {PlaceholderStyle::whiteSquare, PlaceholderStyle::doubleSquare,
                                                PlaceholderStyle::brace,       PlaceholderStyle::doubleBrace,
                                                PlaceholderStyle::underscore,  PlaceholderStyle::zxq,
                                                PlaceholderStyle::xmlTag,      PlaceholderStyle::square};
    return all;
}

// MARK: statics

QRegularExpression TermGuard::regex(const QString& pattern) { return PlatformRegex::get(pattern, true); }

// Ignores case, spaces and hyphens on both sides, so "Wi-Fi" is found in "the wi fi network". A
// part that is empty after squashing is always found.
bool TermGuard::containsLoosely(const QString& text, const QString& part) {
    return squash(text).contains(squash(part));
}

TermGuard::Lang TermGuard::langOf(const QString& language, const std::optional<QString>& sample) {
    const QString code = LanguageTag::languageCode(language);
    if (code == u"zh") return Lang::chinese;
    if (code == u"en") return Lang::english;
    if (code == u"ja" || code == u"ko") return Lang::japaneseOrKorean;
    // Only a tag that names no particular language lets the sample decide. A known but unlisted
    // language, or a missing sample, yields other.
    const bool saysNothing = code.isEmpty() || code == u"und" || code == u"mul" || code == u"zxx";
    if (!saysNothing || !sample) return Lang::other;
    if (sample->isEmpty()) return Lang::english;
    qsizetype kana = 0, han = 0, latin = 0;
    for (char32_t c : Text::scalars(*sample)) {
        if ((c >= 0x3040 && c <= 0x30FF) || (c >= 0xAC00 && c <= 0xD7AF))
            ++kana;
        else if ((c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF))
            ++han;
        else if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
            ++latin;
    }
    // Latin letters weigh a third, because one ideograph carries about as much as a short word. "用
    // TensorFlow 训练" has 10 Latin letters and 3 ideographs: 10 / 3 gives 3, so it is Chinese.
    const qsizetype q = latin / 3;
    // Tested before Chinese because Japanese text mixes ideographs with kana; a single kana is
    // enough once both together reach the quota. Hangul is counted with kana.
    if (kana >= 1 && kana + han >= q) return Lang::japaneseOrKorean;
    if (han >= 1 && han >= q) return Lang::chinese;
    return Lang::english;
}

// MARK: guard

TermGuard::TermGuard(const QString& source, const QString& from, const QString& to, PlaceholderStyle style, Scope scope,
                     bool callerPlaceholders, const QList<Range>& keeping, const Rewriting& rewriting)
    : m_style(style) {
    const Lang src = langOf(from, source);
    // No sample is passed, so an undetermined target becomes other and gets the spacing rules for
    // non-CJK text.
    const Lang tgt = langOf(to);
    m_targetIsCJK = tgt == Lang::chinese || tgt == Lang::japaneseOrKorean;
    const qsizetype length = source.size();
    const QString subject = PlatformRegex::matchable(source);

    // Placeholder-like tokens already in the source.
    const QList<Range> existing = matchRanges(countRegex(style), subject);

    // The caller's own placeholders count only when numbered 1…n, each once.
    qsizetype callerCount = 0;
    // Order in the text does not matter. "{2} {1}" passes with a count of 2; "{1} {3}" fails at 2,
    // and "{1} {1}" fails at 1 because it matches twice.
    if (callerPlaceholders && !existing.isEmpty()) {
        callerCount = existing.size();
        for (qsizetype i = 1; i <= existing.size(); ++i) {
            if (matchRanges(tokenRegex(style, int(i)), subject).size() != 1) {
                callerCount = 0;
                break;
            }
        }
    }

    const QList<Found> found = Finder::find(source, src, tgt, scope, keeping, rewriting);

    // Existing tokens that are not accepted as the caller's could not be told apart from the
    // guard's own, and a span overlapping an accepted one would swallow it. Either case rules out
    // masking.
    bool clash = callerCount < existing.size();
    for (qsizetype i = 0; !clash && i < found.size(); ++i)
        for (const Range& token : existing)
            if (found[i].range.intersects(token)) {
                clash = true;
                break;
            }
    // The source goes out unchanged with no slots, rewrites or tail, so restore hands the
    // translation back as it came.
    if (clash) {
        m_masked = source;
        m_unprotectable = true;
        m_plainHead = source;
        return;
    }

    QList<Found> callerSpans;
    for (qsizetype i = 0; i < callerCount; ++i)
        callerSpans.append({existing[i], Kind::keep()});

    qsizetype cut = length;
    if (scope == Scope::full) {
        // Caller tokens join only this copy, so the tail search sees both kinds in text order
        // while the masking loop below never replaces a caller token with a new one.
        QList<Found> all = found + callerSpans;
        std::stable_sort(all.begin(), all.end(),
                         [](const Found& a, const Found& b) { return a.range.location < b.range.location; });
        if (auto fragment = trailingFragment(source, all)) {
            cut = fragment->headEnd;
            m_tail = source.mid(fragment->headEnd, fragment->textEnd - fragment->headEnd);
        }
    }
    m_plainHead = m_tail ? source.left(cut) : source;

    // These take the first slots so that the guard's own numbers start after them. The token stays
    // in the masked text as the caller wrote it, but is restored in standard spelling: "[ 1 ]"
    // returns as "[1]".
    for (qsizetype i = 1; i <= callerCount; ++i)
        m_slots.append({int(i), token(style, int(i)), token(style, int(i))});

    QString masked;
    masked.reserve(length + 16);
    // End of the source already copied. Skipped spans leave it alone, so their text is carried
    // over by the next copy.
    qsizetype pos = 0;
    for (const Found& span : found) {
        // Spans in the tail (or reaching into it) stay as they are.
        if (span.range.location >= cut || span.range.end() > cut) continue;
        masked += QStringView(source).mid(pos, span.range.location - pos);
        const QString original = source.mid(span.range.location, span.range.length);
        pos = span.range.end();
        if (!span.kind.isRewrite) {
            // Numbers continue after the caller's: with two caller tokens, the first kept span
            // gets 3.
            const int index = int(m_slots.size()) + 1;
            const QString t = token(style, index);
            m_slots.append({index, t, original});
            masked += t;
            continue;
        }
        const QString& replacement = span.kind.replacement;
        // An ASCII-led replacement is set apart from CJK text: "GPU" between "用" and "训" becomes
        // "用 GPU 训", while after "，" no space is added. The left side is judged on the masked text
        // built so far, the right side on the source.
        const bool asciiFirst = !replacement.isEmpty() && replacement.at(0).unicode() < 0x80;
        if (asciiFirst && !masked.isEmpty()) {
            const char16_t before = masked.back().unicode();
            if (isCJKUnit(before) && !isCJKPunctuationUnit(before)) masked += QLatin1Char(' ');
        }
        masked += replacement;
        if (asciiFirst && pos < length) {
            const char16_t after = source.at(pos).unicode();
            if (isCJKUnit(after) && !isCJKPunctuationUnit(after)) masked += QLatin1Char(' ');
        }
        // Rewrites are not undone later; restore only checks that those marked mustAppear
        // survived.
        m_rewrites.append({original, replacement, span.kind.mustAppear});
    }
    if (cut > pos) masked += QStringView(source).mid(pos, cut - pos);

    // Caller placeholders that went into the tail are not expected back.
    if (m_tail && callerCount > 0) {
        // The translation is made from the masked head, and restore demands every slot exactly
        // once, so a slot whose token sits in the tail would make it fail. This must follow the
        // masking loop: removing slots earlier would shift the numbers given to new tokens.
        QList<Range> tailTokens;
        for (const Found& span : callerSpans)
            if (span.range.location >= cut) tailTokens.append(span.range);
        if (!tailTokens.isEmpty()) {
            m_slots.removeIf([&](const Slot& slot) {
                if (slot.index > callerCount) return false;
                for (const Range& m : matchRanges(tokenRegex(style, slot.index), subject))
                    for (const Range& t : tailTokens)
                        if (m.location >= t.location && m.end() <= t.end()) return true;
                return false;
            });
        }
    }

    m_masked = (m_slots.isEmpty() && m_rewrites.isEmpty() && !m_tail) ? source : masked;
}

std::optional<QString> TermGuard::restore(const QString& translation) const {
    if (m_slots.isEmpty() && m_rewrites.isEmpty()) return m_tail ? withTail(translation) : translation;
    // Checked before any token work, since a lost required replacement rejects the translation
    // whatever the tokens look like.
    for (const Rewrite& rewrite : m_rewrites)
        if (rewrite.mustAppear && !containsLoosely(translation, rewrite.replacement)) return std::nullopt;
    if (m_slots.isEmpty()) return withTail(translation);

    const QString subject = PlatformRegex::matchable(translation);
    struct Hit {
        Range range;
        const Slot* slot;
    };
    QList<Hit> hits;
    hits.reserve(m_slots.size());
    for (const Slot& slot : m_slots) {
        const QList<Range> found = matchRanges(tokenRegex(m_style, slot.index), subject);
        // A missing token would lose its original, and a doubled one would insert it twice.
        if (found.size() != 1) return std::nullopt;
        hits.append({found.first(), &slot});
    }
    const QList<Range> all = matchRanges(countRegex(m_style), subject);
    // Each slot was found once, so a different total means a token with a number no slot has, such
    // as ⟦9⟧ when there are two slots.
    if (all.size() != m_slots.size()) return std::nullopt;

    std::sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) { return a.range.location < b.range.location; });
    // Output nobody controls: two slots found in one place would be put back
    // twice over each other.
    for (qsizetype i = 1; i < hits.size(); ++i)
        if (hits[i].range.intersects(hits[i - 1].range)) return std::nullopt;
    // Placeholder brackets the translation invented around or beside the
    // tokens (nested or broken placeholders) would be left in the text.
    QList<Range> tokenRanges;
    for (const Hit& h : hits)
        tokenRanges.append(h.range);
    if (const qsizetype stray = strayBrackets(m_style, translation, tokenRanges); stray > 0) {
        const QList<Range> maskedTokens = matchRanges(countRegex(m_style), PlatformRegex::matchable(m_masked));
        // Brackets the masked text already had may come through, so only an excess is refused. In
        // square style "[[1]]" leaves two strays around the token and fails if the masked text had
        // none.
        if (stray > strayBrackets(m_style, m_masked, maskedTokens)) return std::nullopt;
    }

    QString result = translation;
    // Works from the end so that a replacement of another length does not shift the ranges still
    // to be handled.
    for (qsizetype i = hits.size() - 1; i >= 0; --i) {
        const Range r = hits[i].range;
        QString original = hits[i].slot->original;
        if (!m_targetIsCJK && !original.isEmpty()) {
            if (r.location > 0 && isAsciiAlnum(result.at(r.location - 1).unicode()) &&
                isAsciiAlnum(original.front().unicode()))
                original.prepend(QLatin1Char(' '));
            // What follows has already been restored, so adjacent tokens separate correctly: for
            // "⟦1⟧⟦2⟧" holding GPU and RAM, the first sees the R and the result is "GPU RAM".
            if (r.end() < result.size() && isAsciiAlnum(result.at(r.end()).unicode()) &&
                isAsciiAlnum(original.back().unicode()))
                original.append(QLatin1Char(' '));
        }
        result.replace(r.location, r.length, original);
    }
    return withTail(result);
}

QString TermGuard::withTail(const QString& translation) const {
    if (!m_tail) return translation;
    // Only the very end: a multi-line translation keeps its inner line ends.
    QString head = PlatformRegex::trimmedEnd(translation);
    if (!m_targetIsCJK && !m_tail->isEmpty()) {
        // Two UTF-16 units are enough to hold the first character even when it is a surrogate
        // pair.
        const QList<char32_t> first = Text::scalars(m_tail->left(2));
        if (!first.isEmpty() && !PlatformRegex::isWhiteSpace(first.first())) head += QLatin1Char(' ');
    }
    return head + *m_tail;
}
