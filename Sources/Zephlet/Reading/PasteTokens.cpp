/*
 * Finds code-like tokens whose letters and digits are easily mistaken for one another, and
 * replaces each with a placeholder. The search works on whole characters but returns ranges in
 * string units, which the masking then replaces directly. Ordinals and clock times also mix
 * letters and digits, so they are tested for and left as text.
 */
#include "Zephlet/Reading/PasteTokens.h"

#include <algorithm>

#include "Zephlet/Text/CharacterClass.h"
#include "Zephlet/Text/PlatformRegex.h"

namespace ReadingText {

namespace {

bool isJoiner(const QString& c) {
    static const QString joiners = QStringLiteral("-_./:@+&=?%");
    return c.size() == 1 && joiners.contains(c.at(0));
}

bool isConfusable(const QString& c) {
    static const QString confusable = QStringLiteral("I1lO0");
    return c.size() == 1 && confusable.contains(c.at(0));
}

// ASCII punctuation that travels with a token: brackets, quotes, a dash.
bool isTokenEdge(const QString& c) { return Text::isAscii(c) && !Text::isWhiteSpace(c) && !Text::isLetterOrNumber(c); }

} // namespace

// Splits at dashes and slashes and wants at least one ordinal or time among the parts, the rest
// being pure letters or pure digits. "Mon-3rd" passes; "A1-3rd" fails on the mixed "A1", and
// "12-34" fails because no part is an ordinal or time.
bool isOrdinalOrTime(const QString& piece) {
    static const QString pattern =
        QStringLiteral("^[0-9]+([:.][0-9]{2}){0,2}(st|nd|rd|th|am|pm|a\\.m\\.?|p\\.m\\.?)$");
    const QRegularExpression ordinal = PlatformRegex::get(pattern, false, true);
    QStringList parts;
    QString part;
    for (const QChar c : piece) {
        if (c == u'-' || c == u'/') {
            if (!part.isEmpty()) parts.append(part);
            part.clear();
        } else {
            part += c;
        }
    }
    if (!part.isEmpty()) parts.append(part);
    // A piece made only of dashes and slashes leaves no parts.
    if (parts.isEmpty()) return false;
    bool any = false;
    for (const QString& p : parts) {
        if (ordinal.match(PlatformRegex::matchable(p)).hasMatch()) {
            any = true;
            continue;
        }
        const QStringList characters = Text::characters(p);
        const bool letters = std::all_of(characters.begin(), characters.end(), Text::isAsciiLetter);
        const bool digits = std::all_of(characters.begin(), characters.end(), Text::isAsciiDigit);
        if (!letters && !digits) return false;
    }
    return any;
}

QList<Text::Range> pasteTokenRanges(const QString& text) {
    const QList<Text::Range> chars = Text::characterRanges(text);
    QStringList c;
    c.reserve(chars.size());
    for (const Text::Range& r : chars)
        c.append(text.mid(r.location, r.length));
    const auto inRun = [&](qsizetype k) { return Text::isAsciiLetterOrDigit(c[k]) || isJoiner(c[k]); };

    QList<Text::Range> out;
    // Where the last token's range ended: the next one's leading
    // punctuation never reaches back into it.
    qsizetype taken = 0;
    qsizetype i = 0;
    const qsizetype n = c.size();
    while (i < n) {
        if (!inRun(i)) {
            ++i;
            continue;
        }
        qsizetype end = i;
        while (end < n && inRun(end))
            ++end;
        // Joiners hold a run together but do not count at its ends: "-A1-B2." is judged as
        // "A1-B2".
        qsizetype first = i;
        while (first < end && !Text::isAsciiLetterOrDigit(c[first]))
            ++first;
        qsizetype last = end;
        while (last > first && !Text::isAsciiLetterOrDigit(c[last - 1]))
            --last;
        if (first < last) {
            bool letter = false, digit = false, confusable = false;
            QString candidate;
            for (qsizetype k = first; k < last; ++k) {
                letter = letter || Text::isAsciiLetter(c[k]);
                digit = digit || Text::isAsciiDigit(c[k]);
                confusable = confusable || isConfusable(c[k]);
                candidate += c[k];
            }
            // All three kinds are needed: "A1B" qualifies, "X7Z" has nothing confusable, and
            // "10th" is an ordinal.
            if (letter && digit && confusable && !isOrdinalOrTime(candidate)) {
                // The range grows over touching punctuation, so "(AB1)" is taken with its
                // brackets.
                qsizetype from = first;
                while (from > taken && isTokenEdge(c[from - 1]))
                    --from;
                qsizetype to = last;
                while (to < n && isTokenEdge(c[to]))
                    ++to;
                out.append({chars[from].location, chars[to - 1].end() - chars[from].location});
                // In "A1b)-C0d" the first range takes ")-" and ends at 5, where the second token
                // starts, so the two ranges do not overlap.
                taken = to;
            }
        }
        i = end;
    }
    return out;
}

QString maskPasteTokens(const QString& text) {
    const QList<Text::Range> ranges = pasteTokenRanges(text);
    QString out = text;
    // Replacing from the back keeps the earlier ranges valid, because a placeholder may differ in
    // length from its token.
    for (qsizetype k = ranges.size() - 1; k >= 0; --k)
        out.replace(ranges[k].location, ranges[k].length, kPastePlaceholder);
    return out;
}

int placeholderCount(const QString& text) {
    // The plain search spares splitting the text into characters when there is nothing to count.
    if (!text.contains(kPastePlaceholder)) return 0;
    const QStringList characters = Text::characters(text);
    return int(std::count(characters.begin(), characters.end(), kPastePlaceholder));
}

} // namespace ReadingText
