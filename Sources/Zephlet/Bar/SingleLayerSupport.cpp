/*
 * Works out, from a field's text and a caret, range or baseline, which stretch is the user's
 * typing and what a Return should do with it. No state is kept between calls: callers pass in the
 * inserted texts, the baseline and the pending miss, and get new values back. caretParagraph
 * bounds the stretch nativeSpan examines, and isNewlineUnit and isBlankUnit decide where
 * paragraphs and spans end, so a change to either shifts the results of several functions at once.
 */
#include "Zephlet/Bar/SingleLayerSupport.h"

#include <algorithm>
#include <vector>

#include "Zephlet/Text/CharacterClass.h"
#include "Zephlet/Text/LanguageTag.h"

namespace SingleLayer {

namespace {

constexpr qsizetype kRemembered = 20;

qsizetype clamp(qsizetype index, qsizetype length) { return std::clamp<qsizetype>(index, 0, length); }

} // namespace

bool isNewlineUnit(QChar unit) {
    const char16_t c = unit.unicode();
    // The first range also takes in vertical tab and form feed. A carriage return and line feed
    // pair counts as two breaking units.
    return (c >= 0x000A && c <= 0x000D) || c == 0x0085 || c == 0x2028 || c == 0x2029;
}

bool isBlankUnit(QChar unit) {
    const char16_t c = unit.unicode();
    // Half of a surrogate pair is not a code point, so it must not reach isWhiteSpace as a
    // char32_t.
    if (unit.isSurrogate()) return false;
    switch (c) {
    case 0x200B:
    case 0x200C:
    case 0x200D:
    case 0x2060:
    case 0xFEFF:
    case 0xFFFC: return true;
    default: return Text::isWhiteSpace(char32_t(c)) || isNewlineUnit(unit);
    }
}

bool nativeUsesCJK(const QString& language) {
    const QString code = LanguageTag::languageCode(language);
    return code == QLatin1String("zh") || code == QLatin1String("ja") || code == QLatin1String("ko");
}

Range caretParagraph(const QString& value, qsizetype caret) {
    const qsizetype at = clamp(caret, value.size());
    // In the text ab, line feed, cd, caret 2 walks back to 0 and stops at once going forward,
    // giving {0, 2}; caret 3 gives {3, 2}. On an empty line neither walk moves and the length is
    // 0.
    qsizetype start = at;
    while (start > 0 && !isNewlineUnit(value[start - 1]))
        --start;
    qsizetype end = at;
    while (end < value.size() && !isNewlineUnit(value[end]))
        ++end;
    return Range{start, end - start};
}

std::optional<Range> nativeSpan(const QString& value, qsizetype caret, const QStringList& inserted) {
    const Range paragraph = caretParagraph(value, caret);
    // One flag per unit of the paragraph, counted from its start, hence the subtraction of
    // paragraph.location at each access.
    std::vector<bool> covered(size_t(paragraph.length), false);
    for (const QString& text : inserted) {
        QString piece;
        const auto mark = [&](const QString& raw) {
            const QString trimmed = raw.trimmed();
            if (trimmed.isEmpty()) return;
            qsizetype from = paragraph.location;
            for (;;) {
                const qsizetype found = value.indexOf(trimmed, from);
                // The search runs over the whole value, so the first match that reaches past the
                // paragraph ends it: later matches lie further on still.
                if (found < 0 || found + trimmed.size() > paragraph.end()) break;
                for (qsizetype i = found; i < found + trimmed.size(); ++i)
                    covered[size_t(i - paragraph.location)] = true;
                from = found + trimmed.size();
            }
        };
        // Split at every line break.
        for (QChar c : text) {
            // A paragraph holds no line break, so a text inserted over several lines can match
            // only piece by piece.
            if (isNewlineUnit(c)) {
                mark(piece);
                piece.clear();
            } else {
                piece.append(c);
            }
        }
        mark(piece);
    }
    qsizetype first = -1;
    qsizetype last = -1;
    QString counted;
    for (qsizetype i = paragraph.location; i < paragraph.end(); ++i) {
        if (covered[size_t(i - paragraph.location)] || isBlankUnit(value[i])) continue;
        if (first < 0) first = i;
        last = i;
        counted.append(value[i]);
    }
    // The script test sees just the uncovered units, but the range runs from the first to the last
    // of them and may enclose inserted text in between.
    if (first < 0 || !hasCJKScript(counted)) return std::nullopt;
    return Range{first, last + 1 - first};
}

Range trimmingBlank(const QString& value, std::optional<Range> range) {
    const Range whole = range.value_or(Range{0, value.size()});
    qsizetype start = clamp(whole.location, value.size());
    const qsizetype limit = clamp(whole.end(), value.size());
    while (start < limit && isBlankUnit(value[start]))
        ++start;
    if (start >= limit) return Range{limit, 0};
    qsizetype end = limit;
    while (end > start && isBlankUnit(value[end - 1]))
        --end;
    return Range{start, end - start};
}

QStringList remember(const QString& text, const QStringList& list) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return list;
    QStringList out = list;
    // Removing before appending moves a repeated text to the newest place instead of listing it
    // twice.
    out.removeAll(trimmed);
    out.append(trimmed);
    while (out.size() > kRemembered)
        out.removeFirst();
    return out;
}

std::optional<Range> relocate(const QString& original, const QString& value, qsizetype caret) {
    if (original.isEmpty()) return std::nullopt;
    std::optional<Range> best;
    qsizetype bestDistance = 0;
    // Stepping on by one unit rather than by the length also finds overlapping occurrences, such
    // as both places of aa in aaa.
    for (qsizetype found = value.indexOf(original); found >= 0; found = value.indexOf(original, found + 1)) {
        const Range occurrence{found, original.size()};
        qsizetype distance = 0;
        if (occurrence.location > caret)
            distance = occurrence.location - caret;
        else if (occurrence.end() < caret)
            distance = caret - occurrence.end();
        // The strict comparison keeps the earlier occurrence on a tie, since matches come in
        // ascending order.
        if (!best || distance < bestDistance) {
            best = occurrence;
            bestDistance = distance;
        }
    }
    return best;
}

Range changedRange(const QString& value, const QString& baseline) {
    const qsizetype shorter = std::min(value.size(), baseline.size());
    qsizetype prefix = 0;
    while (prefix < shorter && value[prefix] == baseline[prefix])
        ++prefix;
    // Two emoji can share their high surrogate and differ in the low one. The prefix would then be
    // 1, so it steps back to 0 and the change covers the whole pair.
    if (prefix > 0 && prefix < value.size() && value[prefix].isLowSurrogate()) --prefix;

    qsizetype suffix = 0;
    // Both limits keep the suffix from reusing units the prefix already matched. With value aaa
    // and baseline aa the prefix is 2, the suffix stays 0 and the range is {2, 1}.
    while (suffix < value.size() - prefix && suffix < baseline.size() - prefix &&
           value[value.size() - 1 - suffix] == baseline[baseline.size() - 1 - suffix])
        ++suffix;
    const qsizetype suffixStart = value.size() - suffix;
    // Here the unchanged tail would begin with a low surrogate whose high half lies in the change,
    // so the low half is handed to the change as well.
    if (suffix > 0 && prefix < suffixStart && value[suffixStart].isLowSurrogate()) --suffix;
    return Range{prefix, value.size() - suffix - prefix};
}

Absorbed absorbLeadingNewlines(const QString& value, const Range& range) {
    qsizetype count = 0;
    // For ab, line feed, cd and the range {2, 3}, one break is counted: the anchor becomes 3, the
    // rest {3, 2}, and the baseline keeps ab and the line feed.
    while (count < range.length && range.location + count < value.size() &&
           isNewlineUnit(value[range.location + count]))
        ++count;
    const qsizetype anchor = range.location + count;
    const Range rest{anchor, range.length - count};
    QString baseline = value;
    baseline.remove(rest.location, rest.length);
    return Absorbed{baseline, anchor, rest};
}

MissReturn missReturn(const std::optional<QString>& segment, Miss miss) {
    if (!segment) return MissReturn::hold;
    // Characters that show nothing (zero-width spaces and the like) are as
    // empty as spaces: nothing to swap.
    if (Text::holdsVisible(*segment)) return MissReturn::translate;
    return miss == Miss::none ? MissReturn::pass : MissReturn::hold;
}

QString missName(Miss miss) {
    switch (miss) {
    case Miss::none: return QStringLiteral("none");
    case Miss::failed: return QStringLiteral("failed");
    case Miss::unread: return QStringLiteral("unread");
    case Miss::garbled: return QStringLiteral("garbled");
    }
    return {};
}

} // namespace SingleLayer
