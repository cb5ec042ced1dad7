/*
 * Splits, counts and slices UTF-16 strings without cutting a user-perceived character or a
 * surrogate pair in the functions that work by character or scalar. The character functions share
 * one walk over an ICU break iterator kept per thread, which is pointed at the caller's buffer and
 * released again after use. The scalar functions pair surrogates themselves and need no ICU.
 */
#include "Zephlet/Text/Text.h"

#include <memory>
#include <unicode/brkiter.h>
#include <unicode/unistr.h>

#include "Zephlet/Text/CharacterClass.h"
#include "Zephlet/Text/CleanForDocument.h"

namespace Text {

namespace {

// ICU break iterators are not thread-safe; each thread keeps its own.
icu::BreakIterator* characterIterator() {
    thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> it(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        // A failed creation leaves a null pointer for the life of the thread; callers then treat
        // each UTF-16 unit as a character.
        if (U_FAILURE(status)) it.reset();
        return it;
    }();
    return iterator.get();
}

// Calls visit once per character, in order. The iterator is shared within the thread and is in
// mid-walk during the call, so visit must not use another function that moves it, such as
// characterCount().
template <typename Visit>
void forEachCharacter(const QString& text, Visit visit) {
    if (text.isEmpty()) return;
    icu::BreakIterator* it = characterIterator();
    if (!it) {
        for (qsizetype i = 0; i < text.size(); ++i)
            visit(Range{i, 1});
        return;
    }
    // Read-only alias: no copy of the text.
    icu::UnicodeString alias(false, reinterpret_cast<const UChar*>(text.utf16()), static_cast<int32_t>(text.size()));
    it->setText(alias);
    int32_t start = it->first();
    for (int32_t end = it->next(); end != icu::BreakIterator::DONE; start = end, end = it->next())
        visit(Range{start, end - start});
    // Do not leave the iterator pointing at our buffer.
    it->setText(icu::UnicodeString());
}

} // namespace

qsizetype characterCount(const QString& text) {
    qsizetype count = 0;
    forEachCharacter(text, [&](const Range&) { ++count; });
    return count;
}

QList<Range> characterRanges(const QString& text) {
    QList<Range> ranges;
    forEachCharacter(text, [&](const Range& r) { ranges.append(r); });
    return ranges;
}

// An index outside the text is clamped to 0 or the size, so the end of the text is a valid answer.
qsizetype characterStart(const QString& text, qsizetype index) {
    if (index <= 0 || index >= text.size()) return std::clamp<qsizetype>(index, 0, text.size());
    icu::BreakIterator* it = characterIterator();
    if (!it) return index;
    icu::UnicodeString alias(false, reinterpret_cast<const UChar*>(text.utf16()), static_cast<int32_t>(text.size()));
    it->setText(alias);
    // preceding() looks strictly before its argument, hence the + 1, which lets a boundary at
    // index itself count. With a surrogate pair at units 1 and 2, index 2 asks for the boundary
    // before 3 and gets 1.
    int32_t start = it->preceding(static_cast<int32_t>(index) + 1);
    it->setText(icu::UnicodeString());
    if (start == icu::BreakIterator::DONE || start > index) return index;
    return start;
}

QStringList characters(const QString& text) {
    QStringList list;
    forEachCharacter(text, [&](const Range& r) { list.append(text.mid(r.location, r.length)); });
    return list;
}

QStringList whiteSpaceWords(const QString& text) {
    QStringList out;
    QString word;
    for (const QString& c : characters(text)) {
        if (isWhiteSpace(c)) {
            if (!word.isEmpty()) out.append(word);
            word.clear();
        } else {
            word += c;
        }
    }
    // The last word has no white space after it to trigger the append above.
    if (!word.isEmpty()) out.append(word);
    return out;
}

QString prefixCharacters(const QString& text, qsizetype count) {
    if (count <= 0) return {};
    qsizetype end = 0, seen = 0;
    forEachCharacter(text, [&](const Range& r) {
        if (seen < count) {
            end = r.end();
            ++seen;
        }
    });
    return text.left(end);
}

QList<char32_t> scalars(const QString& text) {
    QList<char32_t> out;
    // The UTF-16 size is an upper bound, since a scalar takes one or two units.
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            out.append(QChar::surrogateToUcs4(c, text.at(i + 1)));
            ++i;
        } else if (c.isSurrogate()) {
            out.append(0xFFFD);
        } else {
            out.append(c.unicode());
        }
    }
    return out;
}

// Must pair surrogates just as scalars() does, so that the result equals the size of that list. An
// unpaired surrogate counts as one.
qsizetype scalarCount(const QString& text) {
    qsizetype n = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) ++i;
        ++n;
    }
    return n;
}

QString substring(const QString& text, const Range& range) {
    const qsizetype start = std::clamp<qsizetype>(range.location, 0, text.size());
    // The end comes from the unclamped location, so location -2 with length 5 gives units 0 to 2,
    // not five units. A range past the end gives an empty string.
    const qsizetype end = std::clamp<qsizetype>(range.end(), start, text.size());
    return text.mid(start, end - start);
}

} // namespace Text

namespace Text {

QString withoutControls(const QString& text) {
    // A lone carriage return ends a line in text the user typed or pasted;
    // everything else is the cleaning all outside text gets.
    QString lines = text;
    // Pairs go first; otherwise the next step would turn "\r\n" into two line feeds.
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    lines.replace(u'\r', u'\n');
    return cleanForDocument(lines);
}

} // namespace Text
