/*
 * Decides from the text alone which words and blanks deserve a look at the pixels. Words are cut
 * out first; a word then either gets a run count for each of its characters or is ruled out as a
 * whole. Words come back as UTF-16 ranges but blanks as character positions, and the two differ
 * once a character takes two UTF-16 units.
 */
#include "Zephlet/Reading/GlyphWords.h"

#include <QStringList>

#include "Zephlet/Text/CharacterClass.h"

namespace ReadingGlyphs {

namespace {

bool isOneOf(const QString& c, const QString& set) { return c.size() == 1 && set.contains(c.at(0)); }

} // namespace

QList<Text::Range> wordRanges(const QString& text) {
    QList<Text::Range> words;
    qsizetype open = -1; // where the open word starts
    for (const Text::Range& r : Text::characterRanges(text)) {
        const QString c = text.mid(r.location, r.length);
        if (Text::isWhiteSpace(c) || Text::isCJK(c)) {
            if (open >= 0) words.append({open, r.location - open});
            open = -1;
        } else if (open < 0) {
            open = r.location;
        }
    }
    if (open >= 0) words.append({open, text.size() - open});
    return words;
}

// One character outside the list, such as "%" or "é", rules out the whole word, because the runs
// after it could not be assigned. An empty word gives an empty list, not nothing.
std::optional<QList<int>> expectedRuns(const QString& word) {
    static const QString marks = QStringLiteral("-_.,:;!?'‘’()@#$+&*");
    QList<int> out;
    for (const QString& c : Text::characters(word)) {
        if (c == u"\"" || c == u"“" || c == u"”") out.append(2);
        else if (Text::isAsciiLetterOrDigit(c) || isOneOf(c, marks)) out.append(1);
        else return std::nullopt;
    }
    return out;
}

bool worthChecking(const QString& word) {
    if (!expectedRuns(word)) return false;
    const QStringList c = Text::characters(word);
    if (c.contains(QStringLiteral("0")) || c.contains(QStringLiteral("O")) || c.contains(QStringLiteral("1")))
        return true;
    qsizetype first = 0;
    while (first < c.size() && !Text::isAsciiLetterOrDigit(c[first]))
        ++first;
    // Here the word has no letter or digit. Returning now also lets the search from the end below
    // run without a bound, since it must meet one.
    if (first == c.size()) return c.contains(QStringLiteral("'")) && c.size() > 2;
    qsizetype last = c.size() - 1;
    while (!Text::isAsciiLetterOrDigit(c[last]))
        --last;
    // Equal positions mean a single letter or digit: "(l)" qualifies, "Il" does not.
    return first == last && (c[first] == u"l" || c[first] == u"I");
}

QList<Text::Range> invertedExclamationWords(const QString& text) {
    QList<Text::Range> out;
    for (const Text::Range& word : wordRanges(text)) {
        const QStringList c = Text::characters(Text::substring(text, word));
        // The size test comes first because it guards the reads of the second and third
        // characters.
        if (c.size() <= 2 || c[0] != u"i" || !Text::isLowercase(c[1]) || !Text::isLowercase(c[2])) continue;
        // Words also start right after a CJK character; those are dropped here.
        if (word.location > 0) {
            const qsizetype before = Text::characterStart(text, word.location - 1);
            if (!Text::isWhiteSpace(text.mid(before, word.location - before))) continue;
        }
        if (!text.mid(word.end()).contains(u'!')) continue;
        out.append(word);
    }
    return out;
}

QList<qsizetype> suspiciousSpaces(const QString& text) {
    const QStringList c = Text::characters(text);
    QList<qsizetype> out;
    // Starts at 1 and stops before the last character, so both neighbours exist and a blank at
    // either end of the text is not reported.
    for (qsizetype k = 1; k + 1 < c.size(); ++k) {
        if (c[k] != u" ") continue;
        if (c[k - 1] == u"-" && Text::isAsciiDigit(c[k + 1])) {
            // "- 5" and "(- 5" are a negative number; "3 - 5" a subtraction.
            const bool first = k - 1 == 0;
            const bool afterSpace = k >= 2 && Text::isWhiteSpace(c[k - 2]);
            const bool afterBracket = k >= 2 && c[k - 2] == u"(";
            // "x - 5" is reported too, since only a number before the minus makes it a
            // subtraction.
            if (first || afterBracket || (afterSpace && !(k >= 3 && Text::isNumber(c[k - 3])))) {
                out.append(k);
                continue;
            }
        }
        // "end. Then" is left alone because of its capital, and "... and" because no letter or
        // digit stands before the last dot.
        if (c[k - 1] == u"." && k >= 2 && Text::isAsciiLetterOrDigit(c[k - 2]) && Text::isAsciiLetter(c[k + 1]) &&
            Text::isLowercase(c[k + 1]))
            out.append(k);
    }
    return out;
}

} // namespace ReadingGlyphs
