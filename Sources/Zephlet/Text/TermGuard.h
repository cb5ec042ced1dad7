#pragma once

#include <QList>
#include <QRegularExpression>
#include <QString>

#include <map>
#include <optional>

#include "Zephlet/Text/Text.h"

// Term protection. Before a text is translated, the terms that must survive
// unchanged (URLs, e-mail addresses, handles, hashtags, paths, code, version
// numbers, codes, street addresses, quoted Latin text, the glossary's kept
// terms) are replaced by numbered placeholders, terms with a fixed
// translation are replaced by that translation, and a trailing run of kept
// terms may be cut off (the tail). restore() checks a translation and puts
// the terms back; when it cannot do so safely it gives nothing and the
// caller falls back.
//
// A guard is an immutable value; every static here is pure apart from the
// process-wide cache of compiled expressions. Ranges are UTF-16 ranges.
class TermGuard {
public:
    using Range = Text::Range;

    // Coarse language class used by the guard and the finder.
    enum class Lang { chinese, english, japaneseOrKorean, other };

    // Which terms the finder looks for: `full` for on-device translation,
    // `privacy` (URLs, e-mail addresses, handles, hashtags, paths) for
    // online translation and checks.
    enum class Scope { full, privacy };

    // How placeholder tokens are written. Everything in the program uses
    // whiteSquare ("⟦1⟧"); the others follow the same rules.
    enum class PlaceholderStyle { whiteSquare, doubleSquare, brace, doubleBrace, underscore, zxq, xmlTag, square };

    struct Slot {
        int index = 0;    // from 1
        QString token;    // the exact placeholder text in `masked`
        QString original; // the source text it stands for
        bool operator==(const Slot&) const = default;
    };

    struct Rewrite {
        QString original;
        QString replacement; // without any space added around it
        bool mustAppear = false;
        bool operator==(const Rewrite&) const = default;
    };

    // What becomes of a found span: kept behind a placeholder, or rewritten
    // to a fixed text before translation.
    struct Kind {
        bool isRewrite = false;
        QString replacement; // rewrites only
        bool mustAppear = false;

        static Kind keep() { return {}; }
        static Kind rewrite(const QString& text, bool mustAppear) { return {true, text, mustAppear}; }
        bool operator==(const Kind&) const = default;
    };

    struct Found {
        Range range;
        Kind kind;
        bool operator==(const Found&) const = default;
    };

    // A trailing run of kept spans: `first` is the index of its first span
    // in the sorted list; the head ends at `headEnd`, the text (without
    // trailing blanks) at `textEnd`.
    struct Fragment {
        qsizetype first = 0;
        qsizetype headEnd = 0;
        qsizetype textEnd = 0;
        bool operator==(const Fragment&) const = default;
    };

    struct RangeOrder {
        bool operator()(const Range& a, const Range& b) const {
            return a.location != b.location ? a.location < b.location : a.length < b.length;
        }
    };
    // Ranges the caller wants rewritten, with their fixed translations.
    using Rewriting = std::map<Range, QString, RangeOrder>;

    class Finder;   // TermFinder.h
    class Glossary; // TermTables.h

    // `from` and `to` are language identifiers ("zh-Hans", "en-GB", ...).
    // Never fails.
    TermGuard(const QString& source, const QString& from, const QString& to,
              PlaceholderStyle style = PlaceholderStyle::whiteSquare, Scope scope = Scope::full,
              bool callerPlaceholders = false, const QList<Range>& keeping = {}, const Rewriting& rewriting = {});

    const QString& masked() const { return m_masked; }
    bool unprotectable() const { return m_unprotectable; }
    const QList<Slot>& slots() const { return m_slots; }
    const QList<Rewrite>& rewrites() const { return m_rewrites; }
    const std::optional<QString>& tail() const { return m_tail; }
    const QString& plainHead() const { return m_plainHead; }
    PlaceholderStyle style() const { return m_style; }
    bool targetIsCJK() const { return m_targetIsCJK; }

    // The translation with the terms put back and the tail appended, or
    // nothing when a placeholder was lost, doubled, invented, nested or a
    // must-appear rewrite is missing.
    std::optional<QString> restore(const QString& translation) const;

    // The translation with the tail appended (unchanged without a tail).
    // Only white space at the very end is removed before the tail.
    QString withTail(const QString& translation) const;
    QString appendTail(const QString& translation) const { return withTail(translation); }

    // Whether `text` contains `part`, ignoring letter case, spaces and
    // hyphen-minus.
    static bool containsLoosely(const QString& text, const QString& part);

    // The token of slot n and the tolerant expression around a number
    // pattern that finds such a token again.
    static QString token(PlaceholderStyle style, int n);
    static QString body(PlaceholderStyle style, const QString& numberPattern);
    // Any number, and exactly the number i.
    static QString countPattern();
    static QString indexPattern(int i);
    // The style's name ("whiteSquare", ...), and back.
    static QString rawValue(PlaceholderStyle style);
    static std::optional<PlaceholderStyle> placeholderStyle(const QString& rawValue);
    static const QList<PlaceholderStyle>& allStyles();

    // The compiled expression for a pattern, from the process-wide cache;
    // `^` and `$` match at every line start and end.
    static QRegularExpression regex(const QString& pattern);

    // The language class of a language identifier; for identifiers that say
    // nothing ("", "und", "mul", "zxx") the sample decides.
    static Lang langOf(const QString& language, const std::optional<QString>& sample = std::nullopt);

    // The trailing run of kept spans that follows a finished sentence or
    // stands on its own line. `found` is sorted by location.
    static std::optional<Fragment> trailingFragment(const QString& text, const QList<Found>& found);

    // The ranges the privacy scope protects (URLs, e-mail addresses,
    // handles, hashtags, paths).
    static QList<Range> privacyRanges(const QString& text);

    // Rewrites three pieces of Chinese shop slang (亲, 慎拍, 拍下), sparing
    // occurrences of the given terms.
    static QString normalizeChineseSlang(const QString& text, const QStringList& except);

private:
    QString m_masked;
    bool m_unprotectable = false;
    QList<Slot> m_slots;
    QList<Rewrite> m_rewrites;
    std::optional<QString> m_tail;
    QString m_plainHead;
    PlaceholderStyle m_style = PlaceholderStyle::whiteSquare;
    bool m_targetIsCJK = false;
};
