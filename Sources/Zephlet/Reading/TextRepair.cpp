/*
 * Takes the text of one recognised line, sometimes with a second reading of it (the seed), and
 * returns either a corrected string or the answer to a question about it. Repairs that need
 * evidence hand the text back unchanged when it is lacking. The result of `sideTime`, which
 * compares the boxes of a page's lines, is what `strippingTrailingTime` needs to cut a time off a
 * line. `fixingOneAsI` leans on the word table and on `normalWord`, which must agree on spelling.
 * Nothing is kept between calls except constant tables, so the functions can be called in any
 * order.
 */
#include "Zephlet/Reading/TextRepair.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

#include "Foundation/Geometry.h"
#include "Zephlet/Reading/GlyphWords.h"
#include "Zephlet/Reading/PasteTokens.h"
#include "Zephlet/Reading/ReadingVote.h"
#include "Zephlet/Text/CharacterClass.h"
#include "Zephlet/Text/PlatformRegex.h"
#include "Zephlet/Text/Text.h"

namespace ReadingText {

namespace {

const QString kDayPeriods = QStringLiteral("上午|下午|凌晨|早上|中午|晚上");

// Match offsets refer to the matchable form of the text, yet `strippingTrailingTime` cuts the
// original text at them, so that form has to keep every UTF-16 position.
QRegularExpressionMatch search(const QString& pattern, const QString& text) {
    return PlatformRegex::get(pattern, false).match(PlatformRegex::matchable(text));
}

bool found(const QString& pattern, const QString& text) { return search(pattern, text).hasMatch(); }

// The text without white space (line breaks included) at either end.
QString trimmedWhiteSpace(const QString& text) {
    const QList<Text::Range> chars = Text::characterRanges(text);
    qsizetype first = 0;
    qsizetype last = chars.size();
    while (first < last && Text::isWhiteSpace(Text::substring(text, chars[first])))
        ++first;
    while (last > first && Text::isWhiteSpace(Text::substring(text, chars[last - 1])))
        --last;
    // In a text of nothing but white space `first` runs up to `last`; without this return
    // `chars[first]` would be read past the end.
    if (first == last) return {};
    return text.mid(chars[first].location, chars[last - 1].end() - chars[first].location);
}

// Joins the digits across separators, so "9:41 PM" becomes "941" and two times can be compared
// however their separators were read.
QString numbersOf(const QString& text) {
    QString out;
    for (const QString& c : Text::characters(text))
        if (Text::isNumber(c)) out += c;
    return out;
}

// Lowercased, typographic apostrophe straightened, punctuation trimmed at
// both ends: how a word is compared after "I".
QString normalWord(const QString& word) {
    // Apostrophes are straightened first, so that "Don’t," ends up as "don't", the spelling the
    // table of `wordsAfterI` holds.
    const QStringList c = Text::characters(word.toLower().replace(QStringLiteral("’"), QStringLiteral("'")));
    qsizetype first = 0;
    qsizetype last = c.size();
    while (first < last && Text::isPunctuation(c[first]))
        ++first;
    while (last > first && Text::isPunctuation(c[last - 1]))
        --last;
    return c.mid(first, last - first).join(QString());
}

} // namespace

const QSet<QString>& wordsAfterI() {
    static const QSet<QString> set = [] {
        QSet<QString> s;
        // Entries must be in the form `normalWord` returns, lowercase with a straight apostrophe,
        // or the lookup in `fixingOneAsI` would not find them.
        for (const char* w : {"was",     "am",      "have",   "had",   "will",  "would",  "can",     "could", "should",
                              "might",   "must",    "do",     "did",   "don't", "didn't", "can't",   "won't", "wasn't",
                              "haven't", "think",   "thought", "know", "knew",  "guess",  "mean",    "just",  "really",
                              "also",    "need",    "want",   "hope",  "feel",  "felt",   "saw",     "said",  "told",
                              "got",     "went",    "missed", "forgot", "love"})
            s.insert(QString::fromLatin1(w));
        return s;
    }();
    return set;
}

QString tidyAtSigns(const QString& text) {
    // The patterns run in this order, each on the result of the one before. "joe @
    // mail.example.com" loses the blank before the sign through the first and the blank after it
    // through the second. The first asks for a dotted domain, so "meet @ noon" keeps its blank
    // before the sign. The third wants a further label between the dot and the listed ending:
    // "mail .example.com" is joined, "mail .com" is not.
    static const QString patterns[] = {
        QStringLiteral("(?<=[\\p{L}\\p{N}])[ \\t]+(?=@[ \\t]*[\\p{L}\\p{N}_-]+(?:\\.[\\p{L}\\p{N}_-]+)*\\.[A-Za-z]{2,})"),
        QStringLiteral("(?<=@)[ \\t]+(?=[\\p{L}\\p{N}])"),
        QStringLiteral("(?<=[\\p{L}\\p{N}])[ \\t]+(?=\\.(?:[a-z0-9-]+\\.)+"
                       "(?:com|net|org|io|co|app|dev|example|edu|gov|info|me|us|uk|cn|jp|de|fr)\\b)"),
    };
    QString out = text;
    for (const QString& pattern : patterns) {
        // Each pattern has to consume a blank or a tab, so once none is left the remaining ones
        // can't match.
        if (!out.contains(u' ') && !out.contains(u'\t')) break;
        out = PlatformRegex::matchable(out).replace(PlatformRegex::get(pattern, false), QString());
    }
    return out;
}

QString pairedQuotes(const QString& text) {
    const QList<Text::Range> characters = Text::characterRanges(text);
    const auto quotes = std::count_if(characters.begin(), characters.end(),
                                      [&](const Text::Range& r) { return Text::substring(text, r) == u"\""; });
    // An even count, zero included, is taken as already paired.
    if (quotes % 2 == 0) return text;
    const QList<Text::Range> tokens = pasteTokenRanges(text);
    static const QString trailing = QStringLiteral(".,?!;:");
    for (const Text::Range& word : ReadingGlyphs::wordRanges(text)) {
        const QString w = Text::substring(text, word);
        const QList<Text::Range> ranges = Text::characterRanges(w);
        QStringList chars;
        for (const Text::Range& r : ranges)
            chars.append(Text::substring(w, r));
        if (chars.isEmpty() || chars[0] != u"\"") continue;
        // Steps back over sentence punctuation to the character that should close the quote. In
        // `"hello',` the comma at 7 is passed, `k` stops at 6 on the single quote, and the result
        // is `"hello",`.
        qsizetype k = chars.size() - 1;
        while (k > 0 && chars[k].size() == 1 && trailing.contains(chars[k].at(0)))
            --k;
        if (k == 0) continue;
        // At least one character must stand between the two quotes.
        if (k < 2 || chars[k] != u"'") continue;
        // Another quote mark inside the word leaves it unclear which one closes it, so such a word
        // is passed over.
        if (std::any_of(chars.begin() + 1, chars.begin() + k,
                        [](const QString& c) { return c == u"\"" || c == u"'"; }))
            continue;
        // "users' is a plural's apostrophe at the word's very end.
        if ((chars[k - 1] == u"s" || chars[k - 1] == u"S") && k == chars.size() - 1) continue;
        // `ranges` counts from the start of the word, while the tokens and the replacement use
        // positions in the whole text.
        const qsizetype at = word.location + ranges[k].location;
        if (std::any_of(tokens.begin(), tokens.end(), [&](const Text::Range& t) { return t.contains(at); })) continue;
        QString out = text;
        // One replacement makes the number of double quotes even, so the search ends here.
        out.replace(at, ranges[k].length, QStringLiteral("\""));
        return out;
    }
    return text;
}

QString fixingOneAsI(const QString& text, const QString& seed) {
    // Splitting at single blanks keeps empty words for doubled blanks, so joining again restores
    // the spacing exactly.
    QStringList words = text.split(u' ');
    const QStringList seedWords = seed.split(u' ');
    // Words are compared by position; with different counts, unrelated words would be paired.
    if (words.size() != seedWords.size()) return text;
    static const QString closers = QStringLiteral(",.!?;:");
    bool changed = false;
    for (qsizetype i = 0; i < words.size(); ++i) {
        if (words[i] != u"1" || seedWords[i] != u"I" || i + 1 >= words.size()) continue;
        const QString next = normalWord(words[i + 1]);
        if (!wordsAfterI().contains(next) || next != normalWord(seedWords[i + 1])) continue;
        // Another number anywhere in the line suggests that the 1 is a real number as well. Two
        // lone 1s therefore block each other, and both stay.
        bool otherNumber = false;
        for (qsizetype k = 0; k < words.size() && !otherNumber; ++k)
            otherNumber = k != i && Text::holdsNumber(words[k]);
        if (otherNumber) continue;
        // "I" starts a sentence or a clause; "Room 1 was" does not.
        if (i > 0 && (words[i - 1].isEmpty() || !closers.contains(words[i - 1].back()))) continue;
        words[i] = QStringLiteral("I");
        changed = true;
    }
    return changed ? words.join(u' ') : text;
}

QString withoutSpacesNextToCJK(const QString& text) {
    const QStringList c = Text::characters(text);
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < c.size(); ++i) {
        // Neighbours are looked up in the input, not in the output built so far, so just the
        // blanks that touch a CJK character go: of two blanks between "中" and "a" the second
        // stays.
        if (Text::isWhiteSpace(c[i]) &&
            ((i > 0 && Text::isCJK(c[i - 1])) || (i + 1 < c.size() && Text::isCJK(c[i + 1]))))
            continue;
        out += c[i];
    }
    return out;
}

std::optional<QString> sideTime(qsizetype index, const QList<WholeLine>& lines) {
    if (index < 0 || index >= lines.size()) return std::nullopt;
    const QRectF t = Geometry::standardized(lines[index].box);
    for (qsizetype j = 0; j < lines.size(); ++j) {
        if (j == index) continue;
        const QRectF o = Geometry::standardized(lines[j].box);
        // The left edge is held against the middle of the line, not its right end, so a time whose
        // box overlaps the line's right half still counts.
        if (o.left() < t.center().x()) continue;
        const double middle = o.center().y();
        // After standardizing, `top()` is simply the smaller y and `bottom()` the larger, so the
        // test holds although y runs upwards in these boxes.
        if (!(middle > t.top() && t.bottom() > middle)) continue;
        const QString& time = lines[j].first;
        // The limit keeps out ordinary lines that merely mention a time.
        if (Text::characterCount(time) > 14) continue;
        if (!found(QStringLiteral("\\d{1,2}[:.]\\d{2}"), time)) continue;
        // The first match in list order is returned, not the nearest one.
        return time;
    }
    return std::nullopt;
}

QString strippingTrailingTime(const QString& text, const QString& seed, const std::optional<QString>& sideTime) {
    if (!sideTime) return text;

    // A stray Han tail after a sentence end: the time's day period ("下午").
    static const QString hanTail = QStringLiteral("(?<=[.!?。！？])\\s+\\p{Han}{1,2}\\s*$");
    if (const QRegularExpressionMatch tail = search(hanTail, text); tail.hasMatch() && !found(hanTail, seed)) {
        const QStringList chars = Text::characters(tail.captured());
        // Every character of the tail must be a blank or occur in the side time. "OK. 下" beside
        // "下午 3:20" is cut to "OK."; a Han character the time lacks leaves this tail in place.
        const bool fromTime = std::all_of(chars.begin(), chars.end(), [&](const QString& c) {
            return Text::isWhiteSpace(c) || sideTime->contains(c);
        });
        if (fromTime) return text.left(tail.capturedStart());
    }

    // Matches either a day period, with or without a possibly incomplete time, or a full clock
    // time with an optional AM or PM. Up to five stray characters and a short group of symbols may
    // follow, since a time read into the line often ends in noise.
    static const QString timeTail =
        QStringLiteral("\\s+((") + kDayPeriods +
        QStringLiteral(")(\\s?\\d{1,2}([:.]\\d{0,2})?)?|\\d{1,2}[:.]\\d{2}(\\s?[AaPp]\\.?\\s?[Mm]\\.?)?)[^\\s\\d]{0,5}"
                       "(\\s+[^\\p{L}\\p{N}\\s]{1,4})?\\s*$");
    const QRegularExpressionMatch tail = search(timeTail, text);
    if (!tail.hasMatch() || found(timeTail, seed)) return text;
    const QString matched = tail.captured();
    const QString digits = numbersOf(matched);
    if (!digits.startsWith(numbersOf(*sideTime))) return text;
    if (Text::characters(digits).size() <= 2) {
        const QRegularExpressionMatch period = search(kDayPeriods, matched);
        if (period.hasMatch() && !sideTime->contains(period.captured())) return text;
        QString withoutPeriods = matched;
        withoutPeriods.remove(PlatformRegex::get(kDayPeriods, false));
        if (Text::holdsLetter(withoutPeriods)) return text;
    }
    const QString before = text.left(tail.capturedStart());
    // If only blanks precede the time, the line is kept whole, so this cut never empties it.
    return trimmedWhiteSpace(before).isEmpty() ? text : before;
}

bool mightMissTerminalPeriod(const QString& text) {
    const QStringList c = Text::characters(trimmedWhiteSpace(text));
    // CJK is ruled out before the letter test, because a CJK character can count as a letter too.
    if (c.isEmpty() || Text::isCJK(c.last())) return false;
    return Text::isLetterOrNumber(c.last());
}

bool extendsTail(const QString& first, const QString& second) {
    const QStringList a = Text::characters(meaning(first));
    const QStringList b = Text::characters(meaning(second));
    if (a.isEmpty() || a.size() >= b.size()) return false;
    // The first reading is compared with an equally long start of the second, so the extra tail
    // costs nothing. Ten characters allow 1.5, hence one edit; six allow 0.9, hence none.
    return editDistance(a, b.mid(0, a.size())) <= 0.15 * double(a.size());
}

bool endsSentence(const QString& text) {
    static const QSet<QString> closers = {
        QStringLiteral("\""), QStringLiteral("'"), QStringLiteral("”"), QStringLiteral("’"),
        QStringLiteral(")"),  QStringLiteral("]"), QStringLiteral("}"), QStringLiteral("»"),
        QStringLiteral("」"), QStringLiteral("』"), QStringLiteral("）"), QStringLiteral("】")};
    static const QSet<QString> enders = {QStringLiteral("."), QStringLiteral("!"), QStringLiteral("?"),
                                         QStringLiteral("。"), QStringLiteral("！"), QStringLiteral("？"),
                                         QStringLiteral("…"), QStringLiteral("‥")};
    static const QSet<QString> abbreviations = {
        QStringLiteral("mr."),  QStringLiteral("mrs."), QStringLiteral("ms."), QStringLiteral("dr."),
        QStringLiteral("prof."), QStringLiteral("sr."),  QStringLiteral("jr."), QStringLiteral("st."),
        QStringLiteral("mt."),  QStringLiteral("vs."),  QStringLiteral("e.g."), QStringLiteral("i.e.")};
    // Closing marks are peeled off repeatedly, so that in `stop.")` the full stop is what gets
    // tested.
    QStringList c = Text::characters(trimmedWhiteSpace(text));
    while (!c.isEmpty() && closers.contains(c.last()))
        c.removeLast();
    if (c.isEmpty() || !enders.contains(c.last())) return false;
    const QStringList words = Text::whiteSpaceWords(c.join(QString()));
    // The word keeps its full stop, as the table entries do: "Dr." is looked up as "dr.".
    const QString last = words.isEmpty() ? QString() : words.last().toLower();
    return !abbreviations.contains(last);
}

bool endsWithURL(const QString& text) {
    const QStringList words = Text::whiteSpaceWords(text);
    if (words.isEmpty()) return false;
    const QString& last = words.last();
    if (last.contains(u'/') || last.contains(u'@')) return true;
    // The last label needs two letters or more, so "3.14" is no host name, and a full stop after
    // the name prevents a match.
    return found(QStringLiteral("^[A-Za-z0-9-]+(\\.[A-Za-z0-9-]+)*\\.[A-Za-z]{2,}$"), last);
}

int firstWordLength(const QString& text) {
    const QStringList c = Text::characters(text);
    qsizetype i = 0;
    while (i < c.size() && Text::isWhiteSpace(c[i]))
        ++i;
    if (i == c.size()) return 0;
    if (Text::isCJK(c[i])) return 1;
    qsizetype end = i;
    // A CJK character ends the word as a blank does: "  abc中" gives 3, the leading blanks not
    // counted.
    while (end < c.size() && !Text::isWhiteSpace(c[end]) && !Text::isCJK(c[end]))
        ++end;
    return int(end - i);
}

} // namespace ReadingText
