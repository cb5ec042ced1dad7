/*
 * Decides which words of recognised text are noise and removes them. One verdict on a single word
 * feeds both the comparison of two passes and the cleaning of a whole text, but the two use it
 * differently: the comparison can accept weak verdicts and checks lone edge letters against the
 * other pass, while the cleaning acts on strong verdicts and then applies symbol rules of its own.
 * Paste tokens and words with numbers are largely shielded, because losing them would change the
 * meaning. Nothing is kept between calls but constant tables.
 */
#include "Zephlet/Reading/JunkJudgement.h"

#include <QList>
#include <QStringList>

#include <algorithm>
#include <vector>

#include "Zephlet/Reading/PasteTokens.h"
#include "Zephlet/Reading/ReadingVote.h"
#include "Zephlet/Text/CharacterClass.h"
#include "Zephlet/Text/PlatformRegex.h"
#include "Zephlet/Text/Text.h"

namespace ReadingText {

namespace {

const QString kBullet = QStringLiteral("\u2022");    // •
const QString kReference = QStringLiteral("\u203B"); // ※

bool isBullet(const QString& c) { return c == kBullet || c == kReference; }

// What may stand beside a bullet without making the word meaningful: "•." and "•1" can still be
// junk, "•a" cannot.
bool isBulletCompanion(const QString& c) {
    static const QString marks = QStringLiteral("*,.-=_");
    return Text::isAsciiDigit(c) || (c.size() == 1 && marks.contains(c.at(0)));
}

int countNumbers(const QStringList& characters) {
    return int(std::count_if(characters.begin(), characters.end(), [](const QString& c) { return Text::isNumber(c); }));
}

bool allLowercase(const QString& word) {
    const QStringList characters = Text::characters(word);
    return std::all_of(characters.begin(), characters.end(), Text::isLowercase);
}

// The verdict of an only-in-one-pass word, an edge letter settled against
// the same end of the other pass.
JunkKind settled(qsizetype index, const QStringList& own, const QStringList& other, const QList<qsizetype>& otherOnly) {
    const JunkKind kind = emojiJunk(own[index], own.join(u' '));
    if (kind != JunkKind::edgeLetter) return kind;
    // Only the first and last words have a counterpart; a letter inside the line keeps -1 and is
    // not junk. A single-word line is treated as a start.
    qsizetype partner = -1;
    if (index == 0) partner = 0;
    else if (index == own.size() - 1) partner = other.size() - 1;
    // The counterpart must be unmatched too. In "x Save file" against "Save file" the other pass
    // has nothing in place of the "x", so the letter stays meaningful.
    if (partner < 0 || !otherOnly.contains(partner)) return JunkKind::no;
    switch (emojiJunk(other[partner], other.join(u' '))) {
    case JunkKind::weak:
    case JunkKind::strong: return JunkKind::weak;
    case JunkKind::edgeLetter:
        // "x" against "v": a mark read as two different letters.
        return allLowercase(own[index]) && allLowercase(other[partner]) && own[index] != other[partner]
                   ? JunkKind::weak
                   : JunkKind::no;
    case JunkKind::no: return JunkKind::no;
    }
    return JunkKind::no;
}

qsizetype characterSum(const QStringList& list) {
    qsizetype sum = 0;
    for (const QString& w : list)
        sum += Text::characterCount(w);
    return sum;
}

// A word with a run of one or two stray marks at either end loses it; a
// run of three or more is meant ("***" around a heading).
QString trimmedStrays(const QString& word) {
    static const QString strays = QStringLiteral("◎•※*_");
    const QStringList c = Text::characters(word);
    const auto stray = [&](const QString& ch) { return ch.size() == 1 && strays.contains(ch.at(0)); };
    qsizetype lead = 0;
    while (lead < c.size() && stray(c[lead]))
        ++lead;
    qsizetype trail = 0;
    // Stops where the leading run ended, so a word made of marks alone is not counted from both
    // ends.
    while (trail < c.size() - lead && stray(c[c.size() - 1 - trail]))
        ++trail;
    // "**note*" becomes "note", while "***note***" keeps both runs. Each end is judged by itself.
    const qsizetype from = (lead >= 1 && lead <= 2) ? lead : 0;
    const qsizetype to = c.size() - ((trail >= 1 && trail <= 2) ? trail : 0);
    return c.mid(from, to - from).join(QString());
}

} // namespace

const QSet<QString>& weakJunkSymbols() {
    static const QSet<QString> set = {QStringLiteral("*"), QStringLiteral("»"), QStringLiteral("."),
                                      QStringLiteral("☆")};
    return set;
}

bool isPercentJunk(const QString& word) {
    const QStringList c = Text::characters(word);
    if (c.size() != 3 || c[2] != u"%") return false;
    const auto lower = [](const QString& ch) { return ch.size() == 1 && ch.at(0) >= u'a' && ch.at(0) <= u'z'; };
    if (!lower(c[0]) || !lower(c[1])) return false;
    static const QString digitLike = QStringLiteral("lisbzgqo");
    // One letter that does not resemble a digit is enough: "ab%" is junk because of the "a".
    return !digitLike.contains(c[0].at(0)) || !digitLike.contains(c[1].at(0));
}

JunkKind emojiJunk(const QString& word, const QString& line) {
    const QStringList c = Text::characters(word);
    // The placeholder stands for a masked paste token, so it outranks the symbol rules below.
    if (c.contains(kPastePlaceholder)) return JunkKind::no;
    if (std::any_of(c.begin(), c.end(), isBullet)) {
        QStringList rest;
        for (const QString& ch : c)
            if (!isBullet(ch)) rest.append(ch);
        const int numbers = countNumbers(rest);
        // "※1" is a footnote mark.
        if (c.contains(kReference) && numbers > 0) return JunkKind::no;
        if (!std::all_of(rest.begin(), rest.end(), isBulletCompanion)) return JunkKind::no;
        // Short words with at most one number count as a bullet: "•1" is junk, "•12" is kept.
        return c.size() < 5 && numbers < 2 ? JunkKind::strong : JunkKind::no;
    }
    if (countNumbers(c) > 0) return JunkKind::no;
    if (isPercentJunk(word)) return JunkKind::strong;
    if (c.size() != 1) return JunkKind::no;
    const QString& ch = c.first();
    // A closing quote is meaningful when its opening partner stands anywhere in the line.
    if (ch == u"»") return line.contains(u'«') ? JunkKind::no : JunkKind::weak;
    if (weakJunkSymbols().contains(ch)) return JunkKind::weak;
    if (Text::isAsciiLetter(ch) && ch != u"a" && ch != u"A" && ch != u"I") return JunkKind::edgeLetter;
    return JunkKind::no;
}

std::optional<QString> junkConsensus(const QString& a, const QString& b, bool allowWeak) {
    const QStringList wordsA = Text::whiteSpaceWords(a);
    const QStringList wordsB = Text::whiteSpaceWords(b);
    QStringList keysA, keysB;
    for (const QString& w : wordsA)
        keysA.append(meaning(w));
    for (const QString& w : wordsB)
        keysB.append(meaning(w));
    // Passes with equal keys have nothing to settle, and an empty pass cannot confirm the other.
    if (keysA == keysB || keysA.isEmpty() || keysB.isEmpty()) return std::nullopt;

    // Longest common subsequence of the word keys, filled from the ends.
    const qsizetype n = keysA.size();
    const qsizetype m = keysB.size();
    // at(i, j) is the length of the longest match between the words from i in A and from j in B.
    // The extra row and column stay 0 and serve as the ends, so at(i + 1, j + 1) needs no bounds
    // check.
    std::vector<int> table(std::size_t((n + 1) * (m + 1)), 0);
    const auto at = [&](qsizetype i, qsizetype j) -> int& { return table[std::size_t(i * (m + 1) + j)]; };
    for (qsizetype i = n - 1; i >= 0; --i)
        for (qsizetype j = m - 1; j >= 0; --j)
            at(i, j) = keysA[i] == keysB[j] ? 1 + at(i + 1, j + 1) : std::max(at(i + 1, j), at(i, j + 1));
    QStringList common;
    QList<qsizetype> onlyA, onlyB;
    qsizetype i = 0, j = 0;
    while (i < n && j < m) {
        if (keysA[i] == keysB[j]) {
            // The keys match but the spelling may differ; the result takes A's words, so the order
            // of the arguments matters.
            common.append(wordsA[i]);
            ++i;
            ++j;
        } else if (at(i + 1, j) < at(i, j + 1)) {
            // Steps past the word whose loss keeps the longer match; on a tie A's word is set
            // aside first.
            onlyB.append(j++);
        } else {
            onlyA.append(i++);
        }
    }
    for (; i < n; ++i)
        onlyA.append(i);
    for (; j < m; ++j)
        onlyB.append(j);

    // At most two odd words on each side and at least two shared ones, otherwise the passes are
    // too far apart to confirm each other.
    if (onlyA.size() > 2 || onlyB.size() > 2 || common.size() < 2) return std::nullopt;
    const auto anyOf = [](const QList<qsizetype>& only, const QStringList& list, auto test) {
        return std::any_of(only.begin(), only.end(), [&](qsizetype k) { return test(list[k]); });
    };
    const auto number = [](const QString& w) { return Text::holdsNumber(w); };
    // "Pay 15" against "Pay 16": a number is never junk.
    if (anyOf(onlyA, wordsA, number) && anyOf(onlyB, wordsB, number)) return std::nullopt;
    // Both would be strong junk and vanish, although two differing percent tokens in both passes
    // suggest that something real stands there.
    if (anyOf(onlyA, wordsA, isPercentJunk) && anyOf(onlyB, wordsB, isPercentJunk)) return std::nullopt;

    const auto acceptable = [&](JunkKind kind) {
        return kind == JunkKind::strong || (kind == JunkKind::weak && allowWeak);
    };
    for (const qsizetype k : onlyA)
        if (!acceptable(settled(k, wordsA, wordsB, onlyB))) return std::nullopt;
    for (const qsizetype k : onlyB)
        if (!acceptable(settled(k, wordsB, wordsA, onlyA))) return std::nullopt;

    // Counted in characters without spaces. "• Save file" against "Save file" shares 8 of 9 and
    // passes; "• Go on" against "Go on" shares 4 of 5, which is 0.8, and does not.
    const double commonLength = double(characterSum(common));
    if (commonLength < 0.85 * double(characterSum(wordsA)) || commonLength < 0.85 * double(characterSum(wordsB)))
        return std::nullopt;
    return common.join(u' ');
}

QString stripLeadingJunk(const QString& text) {
    static const QString pattern = QStringLiteral("^[(\\[]?[+|¦•]+(?=\\p{L})");
    // The lookahead demands a letter directly after the marks: "(•Save" loses "(•", but "+ Save"
    // is left alone.
    const QRegularExpressionMatch match = PlatformRegex::get(pattern, false).match(PlatformRegex::matchable(text));
    if (!match.hasMatch()) return text;
    // "+1O4" is a code, not a bullet before a word.
    const QList<Text::Range> tokens = pasteTokenRanges(text);
    if (!tokens.isEmpty() && tokens.first().location == 0) return text;
    // The offset was found in the matchable form and is applied to `text`, so both must keep the
    // same positions.
    return text.mid(match.capturedEnd());
}

bool lostToSymbols(const QString& text, const QString& first) {
    const QStringList c = Text::characters(text);
    // An empty text has no letter either and goes on to the test of the first pass.
    if (std::any_of(c.begin(), c.end(), [](const QString& ch) { return Text::isLetterOrNumber(ch); })) return false;
    const QStringList f = Text::characters(first);
    // "***" after "Save" counts as lost, after "OK" it does not, since two letters are too few to
    // tell.
    return std::count_if(f.begin(), f.end(), [](const QString& ch) { return Text::isLetter(ch); }) > 2;
}

QString withoutStraySymbols(const QString& text) {
    QStringList lines;
    for (const QString& line : text.split(u'\n')) {
        QStringList kept;
        // Empty parts are skipped, so runs of spaces shrink to one when the line is joined again.
        for (const QString& word : line.split(u' ', Qt::SkipEmptyParts)) {
            if (emojiJunk(word, line) == JunkKind::strong) continue;
            const QStringList c = Text::characters(word);
            const bool meaningful = c.contains(kPastePlaceholder) ||
                                    std::any_of(c.begin(), c.end(), [](const QString& ch) {
                                        return Text::isLetterOrNumber(ch);
                                    });
            if (meaningful) {
                // In a word with "@" an underscore or star at the end may belong to the name, so
                // it is not trimmed.
                kept.append(word.contains(u'@') ? word : trimmedStrays(word));
                continue;
            }
            const auto allOf = [&](const QString& set) {
                return std::all_of(c.begin(), c.end(),
                                   [&](const QString& ch) { return ch.size() == 1 && set.contains(ch.at(0)); });
            };
            // Comes before the length test, since a run of five or more bullets is too long for
            // the strong verdict and would otherwise be kept.
            if (allOf(QStringLiteral("•※"))) continue;
            if (c.size() > 2) {
                kept.append(word);
                continue;
            }
            // One or two marks go, while three or more were kept above as deliberate. Other short
            // symbols such as "»" or "--" stay.
            if (allOf(QStringLiteral("*_•"))) continue;
            kept.append(word);
        }
        // A trailing slash or bar is the edge of a box, not text.
        if (!kept.isEmpty() && (kept.last() == u"/" || kept.last() == u"|")) kept.removeLast();
        // A line that lost all its words is still appended, so the number of lines does not
        // change.
        lines.append(kept.join(u' '));
    }
    return lines.join(u'\n');
}

} // namespace ReadingText
