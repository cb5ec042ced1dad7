#include "Zephlet/Text/TermFinder.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <bitset>
#include <unicode/uchar.h>

#include "Zephlet/Text/PlatformRegex.h"
#include "Zephlet/Text/TermTables.h"

namespace {

using Found = TermGuard::Found;
using Kind = TermGuard::Kind;
using Lang = TermGuard::Lang;
using Range = TermGuard::Range;

bool isCJKUnit(char16_t u) {
    return (u >= 0x3000 && u <= 0x303F) || (u >= 0x3040 && u <= 0x30FF) || (u >= 0x3400 && u <= 0x4DBF) ||
           (u >= 0x4E00 && u <= 0x9FFF) || (u >= 0xAC00 && u <= 0xD7AF) || (u >= 0xF900 && u <= 0xFAFF) ||
           (u >= 0xFF00 && u <= 0xFFEF);
}

bool isBlank(char16_t u) { return u == u'\t' || u == u'\n' || u == u'\r' || u == u' ' || u == 0x3000 || u == 0x00A0; }

bool isUrlCloser(char16_t u) {
    switch (u) {
    case u'.':
    case u',':
    case u';':
    case u':':
    case u'!':
    case u'?':
    case u')':
    case u']':
    case u'}':
    case u'\'':
    case u'"':
    case 0x201D:
    case 0x2019: return true;
    default: return false;
    }
}

bool isCloser(char16_t u) {
    switch (u) {
    case 0x201D:
    case 0x2019:
    case u'"':
    case u'\'':
    case u'」':
    case u'』':
    case u'）':
    case u')':
    case u'】':
    case u']': return true;
    default: return false;
    }
}

bool isTerminator(char16_t u) { return QStringView(u"。！？!?…；;｡؟").contains(QChar(u)); }

const QSet<QString>& abbreviations() {
    static const QSet<QString> set = {u"no"_qs, u"nr"_qs, u"ref"_qs, u"inv"_qs,    u"tel"_qs, u"fax"_qs,
                                      u"id"_qs, u"pt"_qs, u"vol"_qs, u"dr"_qs,     u"mr"_qs,  u"mrs"_qs,
                                      u"ms"_qs, u"st"_qs, u"vs"_qs,  u"etc"_qs,    u"inc"_qs, u"ltd"_qs,
                                      u"co"_qs, u"jr"_qs, u"sr"_qs,  u"approx"_qs, u"fig"_qs};
    return set;
}

// The platform's letter and alphanumeric sets: Unicode categories L and M,
// and L, M and N.
bool isLetterScalar(char32_t c) { return QChar::isLetter(c) || QChar::isMark(c); }
bool isAlphanumericScalar(char32_t c) { return isLetterScalar(c) || QChar::isNumber(c); }

template <typename Test>
bool anyScalar(QStringView text, Test test) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text.at(i).unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            ++i;
        }
        if (test(c)) return true;
    }
    return false;
}

bool hasAsciiLetterAndDigit(QStringView text) {
    bool letter = false, digit = false;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z'))
            letter = true;
        else if (u >= '0' && u <= '9')
            digit = true;
    }
    return letter && digit;
}

QRegularExpression rx(const QString& pattern) { return TermGuard::regex(pattern); }

const QString kPath = u"(?<![A-Za-z0-9_./:@-])(?:~|\\.{1,2})?/?(?:[A-Za-z0-9_.@-]+/)+[A-Za-z0-9_.@-]*[A-Za-z0-9_]"_qs;

// The street-name ending is followed by a word boundary as the desktop's
// usual regex engine draws it: no word character (Alphabetic, marks,
// decimal digits, connectors, ZWNJ/ZWJ) and no combining or format
// character may follow.
const QString kWordEnd = u"(?![\\p{Grapheme_Extend}\\p{Cf}\\p{Alphabetic}\\p{M}\\p{Nd}\\p{Pc}\\x{200C}\\x{200D}])"_qs;

struct Patterns {
    QRegularExpression code = rx(u"`[^`\n]+`"_qs);
    QRegularExpression url = rx(u"(?i)(?:https?://|www\\.)[^\\s<>\"'“”‘’（）【】「」，。！？；：、]+"_qs);
    QRegularExpression email = rx(u"[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\\.[A-Za-z]{2,}"_qs);
    QRegularExpression handle = rx(u"(?<![A-Za-z0-9._%+-])@[A-Za-z0-9_](?:[A-Za-z0-9_.-]*[A-Za-z0-9_])?"_qs);
    QRegularExpression hashtag = rx(u"(?<![A-Za-z0-9_&#])#[A-Za-z0-9](?:[A-Za-z0-9_-]*[A-Za-z0-9])?"_qs);
    QRegularExpression path = rx(kPath);
    QList<QRegularExpression> cjkQuotes = {rx(u"“([^”\n]{1,60})”"_qs), rx(u"\"([^\"\n]{1,60})\""_qs),
                                           rx(u"「([^」\n]{1,60})」"_qs), rx(u"『([^』\n]{1,60})』"_qs),
                                           rx(u"‘([^’\n]{1,40})’"_qs)};
    QRegularExpression street = rx(
        u"\\d{1,6}\\s+(?:[A-Z][A-Za-z]*\\.?\\s+){1,4}(?:Ave|Avenue|St|Street|Rd|Road|Blvd|Boulevard|Dr|Drive|Ln|Lane|"
        u"Way|Ct|Court|Pl|Place|Ter|Terrace|Pkwy|Parkway|Hwy|Highway|Cir|Circle)"_qs +
        kWordEnd +
        u"\\.?(?:,?\\s+(?:Apt|Apartment|Suite|Ste|Unit|Fl|Floor|#)\\.?\\s*[A-Za-z0-9-]+)?(?:,\\s*[A-Z][A-Za-z.]*(?:\\s+"
        u"["
        u"A-Z][A-Za-z.]*){0,3},\\s*[A-Z]{2}\\s+\\d{5}(?:-\\d{4})?)?"_qs);
    QRegularExpression city = rx(u"[A-Z][A-Za-z.]*(?:\\s+[A-Z][A-Za-z.]*){0,3},\\s*[A-Z]{2}\\s+\\d{5}(?:-\\d{4})?"_qs);
    QList<QRegularExpression> latinQuotes = {
        rx(u"\"([^\"\n]{1,60})\""_qs), rx(u"“([^”\n]{1,60})”"_qs), rx(u"‘([^’\n]{1,40})’"_qs),
        rx(u"(?<![A-Za-z0-9])'([^'\\s](?:[^'\n]{0,38}[^'\\s])?)'(?![A-Za-z0-9])"_qs)};
    QRegularExpression call = rx(u"(?<![A-Za-z0-9_])[A-Za-z_][A-Za-z0-9_]*(?:\\.[A-Za-z_][A-Za-z0-9_]*)*\\(\\)"_qs);
    QRegularExpression dotted =
        rx(u"(?<![A-Za-z0-9_@./-])[A-Za-z_][A-Za-z0-9_]*(?:\\.[A-Za-z_][A-Za-z0-9_]*)+(?![A-Za-z0-9_])"_qs);
    QRegularExpression snake = rx(u"(?<![A-Za-z0-9_])[A-Za-z][A-Za-z0-9]*(?:_[A-Za-z0-9]+)+(?![A-Za-z0-9_])"_qs);
    QRegularExpression lowerCamel = rx(u"(?<![A-Za-z0-9_])[a-z]+[A-Z][A-Za-z0-9]*(?![A-Za-z0-9_])"_qs);
    QRegularExpression upperCamel = rx(u"(?<![A-Za-z0-9_])[A-Z][a-z0-9]+[A-Z][A-Za-z0-9]*(?![A-Za-z0-9_])"_qs);
    QRegularExpression letterDigitLetter =
        rx(u"(?<![A-Za-z0-9_])[A-Za-z]+[0-9]+[A-Za-z][A-Za-z0-9]*(?![A-Za-z0-9_])"_qs);
    QRegularExpression hyphenCaps = rx(u"(?<![A-Za-z0-9_-])[A-Z0-9]+(?:-[A-Z0-9]+)+(?![A-Za-z0-9_-])"_qs);
    QRegularExpression longCaps = rx(u"(?<![A-Za-z0-9_])[A-Z0-9]{8,}(?![A-Za-z0-9_])"_qs);
    QRegularExpression version =
        rx(u"(?<![A-Za-z0-9_.])v[0-9]+(?:\\.[0-9]+)+(?:[-+][0-9A-Za-z.]+)?(?![A-Za-z0-9_])"_qs);
    QRegularExpression threePart = rx(u"(?<![A-Za-z0-9_.])[0-9]+\\.[0-9]+\\.[0-9]+(?![0-9.])"_qs);
    QRegularExpression letterCode =
        rx(u"(?<![A-Za-z0-9_])[A-Za-z]{1,6}[0-9]{3,}(?![A-Za-z0-9_])(?![.\\-][A-Za-z0-9])"_qs);
    QRegularExpression keywords = rx(u"(?<![A-Za-z0-9_])(?:true|false|null|nil|undefined|None|NaN)(?![A-Za-z0-9_])"_qs);
};

const Patterns& patterns() {
    static const Patterns p;
    return p;
}

// Several literals searched in one pass over the text. For each literal the
// occurrences are what searching it alone gives: left to right, without
// overlapping each other.
class LiteralSet {
public:
    explicit LiteralSet(const QStringList& literals = {}) : m_literals(literals) {
        for (qsizetype k = 0; k < literals.size(); ++k) {
            if (literals[k].isEmpty()) continue;
            const char16_t u = literals[k].at(0).unicode();
            m_first.set(u);
            m_byFirst[u].append(k);
        }
    }

    QList<QList<Range>> occurrences(const QString& text) const {
        QList<QList<Range>> found(m_literals.size());
        QList<qsizetype> free(m_literals.size(), 0);
        const QStringView view(text);
        for (qsizetype i = 0; i < view.size(); ++i) {
            const char16_t u = view.at(i).unicode();
            if (!m_first.test(u)) continue;
            for (qsizetype k : m_byFirst.value(u)) {
                const QString& literal = m_literals[k];
                if (i >= free[k] && view.mid(i).startsWith(literal)) {
                    found[k].append({i, literal.size()});
                    free[k] = i + literal.size();
                }
            }
        }
        return found;
    }

private:
    QStringList m_literals;
    std::bitset<65536> m_first;
    QHash<char16_t, QList<qsizetype>> m_byFirst;
};

// A wording rule: an expression, or a plain literal searched as text.
struct Wording {
    QRegularExpression re;
    QString literal; // set when the pattern is a plain literal
    QString replacement;
};

struct Builtins {
    QRegularExpression discount = rx(u"打?([一二三四五六七八九1-9])([五5])?折"_qs);
    QList<Wording> wording;
    LiteralSet wordingLiterals;              // the literal wording rules, by rule index
    QList<TermGuard::Glossary::Pair> zhToEn; // longest key first; keys are literals
    LiteralSet zhToEnKeys;
    QList<std::pair<QRegularExpression, QString>> enToZh; // longest key first

    Builtins() {
        for (const auto& [pattern, replacement] : TermGuard::Glossary::zhNormalize()) {
            const bool literal = std::none_of(pattern.begin(), pattern.end(),
                                              [](QChar c) { return QStringView(u"\\^$.|?*+()[]{}").contains(c); });
            wording.append({rx(pattern), literal ? pattern : QString(), replacement});
        }
        auto longestFirst = [](QList<TermGuard::Glossary::Pair> pairs) {
            std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) {
                return Text::characterCount(a.first) > Text::characterCount(b.first);
            });
            return pairs;
        };
        QStringList literals;
        for (const Wording& w : wording)
            literals.append(w.literal);
        wordingLiterals = LiteralSet(literals);
        zhToEn = longestFirst(TermGuard::Glossary::zhToEn());
        QStringList keys;
        for (const auto& pair : zhToEn)
            keys.append(pair.first);
        zhToEnKeys = LiteralSet(keys);
        for (const auto& [key, chinese] : longestFirst(TermGuard::Glossary::enToZh())) {
            QStringList words;
            for (const QString& w : key.split(QLatin1Char(' '), Qt::SkipEmptyParts))
                words.append(QRegularExpression::escape(w));
            QString pattern = u"(?i)(?<![A-Za-z0-9_])"_qs + words.join(u"[\\s-]+"_qs);
            if (!key.isEmpty() && key.back().isLetter()) pattern += u"(?:s|es)?"_qs;
            pattern += u"(?![A-Za-z0-9_])"_qs;
            enToZh.append({rx(pattern), chinese});
        }
    }
};

const Builtins& builtins() {
    static const Builtins b;
    return b;
}

// The list being built during one call.
class Spans {
public:
    bool add(Range range, const Kind& kind) {
        if (range.length < 1) return false;
        for (const Found& f : m_found)
            if (f.range.intersects(range)) return false;
        m_found.append({range, kind});
        return true;
    }
    void code(Range range) {
        if (add(range, Kind::keep())) m_codeSeen = true;
    }
    bool codeSeen() const { return m_codeSeen; }
    QList<Found> sorted() && {
        std::stable_sort(m_found.begin(), m_found.end(),
                         [](const Found& a, const Found& b) { return a.range.location < b.range.location; });
        return std::move(m_found);
    }

private:
    QList<Found> m_found;
    bool m_codeSeen = false;
};

template <typename Visit>
void eachMatch(const QRegularExpression& re, const QString& subject, Visit visit) {
    auto it = re.globalMatch(subject);
    while (it.hasNext())
        visit(it.next());
}

Range whole(const QRegularExpressionMatch& m) { return {m.capturedStart(), m.capturedLength()}; }

// First capture group, or nothing when it took no part in the match.
std::optional<Range> group1(const QRegularExpressionMatch& m) {
    if (m.capturedStart(1) < 0) return std::nullopt;
    return Range{m.capturedStart(1), m.capturedLength(1)};
}

// A unit that a following digit would continue as part of one number:
// a digit, a Han numeral or a decimal point.
bool continuesNumber(QChar c) { return c.isDigit() || QStringView(u"〇零一二三四五六七八九十.．点").contains(c); }

bool isCJK(Lang lang) { return lang == Lang::chinese || lang == Lang::japaneseOrKorean; }

void builtinRules(const QString& subject, Lang src, Lang tgt, Spans& spans) {
    const Builtins& b = builtins();
    if (src == Lang::chinese && tgt == Lang::english) {
        const auto& digits = TermGuard::Glossary::discountDigits();
        eachMatch(b.discount, subject, [&](const QRegularExpressionMatch& m) {
            // The digit must stand alone: in 8.5折, 八点五折 or 九八折 it ends a
            // larger number, and rewriting it alone would state another price.
            if (const qsizetype at = m.capturedStart(1); at > 0 && continuesNumber(subject.at(at - 1))) return;
            const QString digit = m.captured(1);
            if (digit.size() != 1) return;
            int p = 100 - 10 * digits.value(digit.at(0), 0);
            if (m.capturedStart(2) >= 0) p -= 5;
            if (p > 0) spans.add(whole(m), Kind::rewrite(u"优惠"_qs + QString::number(p) + u"%"_qs, false));
        });
        const QList<QList<Range>> literal = b.wordingLiterals.occurrences(subject);
        for (qsizetype i = 0; i < b.wording.size(); ++i) {
            const Wording& rule = b.wording[i];
            if (!rule.literal.isEmpty()) {
                for (const Range& r : literal[i])
                    spans.add(r, Kind::rewrite(rule.replacement, false));
            } else {
                eachMatch(rule.re, subject,
                          [&](const auto& m) { spans.add(whole(m), Kind::rewrite(rule.replacement, false)); });
            }
        }
        const QList<QList<Range>> terms = b.zhToEnKeys.occurrences(subject);
        for (qsizetype k = 0; k < b.zhToEn.size(); ++k)
            for (const Range& r : terms[k])
                spans.add(r, Kind::rewrite(b.zhToEn[k].second, true));
    } else if (src == Lang::english && tgt == Lang::chinese) {
        for (const auto& term : b.enToZh)
            eachMatch(term.first, subject,
                      [&](const auto& m) { spans.add(whole(m), Kind::rewrite(term.second, false)); });
    }
}

} // namespace

bool TermGuard::Finder::looksLikePath(const QString& text) {
    if (!anyScalar(text, isLetterScalar)) return false;
    if (text.startsWith(u'/') || text.startsWith(u"~/") || text.startsWith(u"./") || text.startsWith(u"../"))
        return true;
    if (text.count(u'/') > 1) return true;
    if (text.contains(u'-') || text.contains(u'_')) return true;
    const QStringList parts = text.split(u'/', Qt::SkipEmptyParts);
    if (!parts.isEmpty()) {
        static const QRegularExpression extension = TermGuard::regex(u"\\.[A-Za-z0-9]{1,6}$"_qs);
        if (extension.match(PlatformRegex::matchable(parts.last())).hasMatch()) return true;
    }
    return false;
}

bool TermGuard::Finder::keepQuotedLatin(const QString& text) {
    // Spaces and tabs: the white space set without line breaks.
    auto isSpace = [](QChar c) { return c == u'\t' || (c.category() == QChar::Separator_Space); };
    qsizetype start = 0, end = text.size();
    while (start < end && isSpace(text.at(start)))
        ++start;
    while (end > start && isSpace(text.at(end - 1)))
        --end;
    const QString trimmed = text.mid(start, end - start);
    if (trimmed.isEmpty() || !anyScalar(trimmed, isLetterScalar)) return false;
    if (!trimmed.contains(u' ')) return true;
    const QStringList words = trimmed.split(u' ', Qt::SkipEmptyParts);
    if (words.size() > 3) return false;
    for (const QString& word : words) {
        const QList<char32_t> first = Text::scalars(word.left(2));
        if (!first.isEmpty() && u_hasBinaryProperty(UChar32(first.first()), UCHAR_UPPERCASE)) return true;
    }
    return false;
}

QList<TermGuard::Found> TermGuard::Finder::find(const QString& text, Lang src, Lang tgt, Scope scope,
                                                const QList<Range>& userKeeps, const Rewriting& userRewrites) {
    const Patterns& p = patterns();
    const QString subject = PlatformRegex::matchable(text);
    const qsizetype length = text.size();
    Spans spans;
    auto keep = [&](const QRegularExpression& re) {
        eachMatch(re, subject, [&](const QRegularExpressionMatch& m) { spans.add(whole(m), Kind::keep()); });
    };
    auto isPath = [&](const QRegularExpressionMatch& m) { return looksLikePath(m.captured(0)); };

    // Characters the rules cannot match without; a rule whose character is
    // absent is skipped (a shortcut only: it would find nothing).
    const bool hasAt = subject.contains(u'@'), hasSlash = subject.contains(u'/'), hasDot = subject.contains(u'.');
    const bool hasAsciiLetter = std::any_of(subject.begin(), subject.end(), [](QChar c) {
        return (c.unicode() >= 'a' && c.unicode() <= 'z') || (c.unicode() >= 'A' && c.unicode() <= 'Z');
    });
    const bool mayHaveUrl = subject.contains(u"://") || subject.contains(u"www.", Qt::CaseInsensitive);

    // 1. Code between grave accents.
    if (scope == Scope::full && subject.contains(u'`'))
        eachMatch(p.code, subject, [&](const auto& m) { spans.code(whole(m)); });

    // 2. URLs, without the punctuation that closes a sentence or a bracket.
    if (mayHaveUrl)
        eachMatch(p.url, subject, [&](const QRegularExpressionMatch& m) {
            Range r = whole(m);
            while (r.length > 1 && isUrlCloser(text.at(r.end() - 1).unicode()))
                --r.length;
            spans.add(r, Kind::keep());
        });
    // 3.–5. E-mail addresses, handles, hashtags.
    if (hasAt) {
        keep(p.email);
        keep(p.handle);
    }
    if (subject.contains(u'#')) keep(p.hashtag);

    if (scope == Scope::privacy) {
        // 6. Paths; nothing else is protected in this scope.
        if (hasSlash)
            eachMatch(p.path, subject, [&](const auto& m) {
                if (isPath(m)) spans.add(whole(m), Kind::keep());
            });
        return std::move(spans).sorted();
    }

    // 7. The caller's keeps and rewrites, never inside a path.
    if (!userKeeps.isEmpty() || !userRewrites.empty()) {
        QList<Range> paths;
        if (hasSlash)
            eachMatch(p.path, subject, [&](const auto& m) {
                if (isPath(m)) paths.append(whole(m));
            });
        auto usable = [&](const Range& r) {
            if (r.location < 0 || r.length < 1 || r.end() > length) return false;
            for (const Range& path : paths)
                if (path.intersects(r)) return false;
            return true;
        };
        for (const Range& r : userKeeps)
            if (usable(r)) spans.add(r, Kind::keep());
        for (const auto& [r, replacement] : userRewrites)
            if (usable(r)) spans.add(r, Kind::rewrite(replacement, true));
    }

    // 8. Quoted text, and in Latin-script sources street addresses.
    if (isCJK(src)) {
        for (const QRegularExpression& re : p.cjkQuotes)
            eachMatch(re, subject, [&](const QRegularExpressionMatch& m) {
                const auto inner = group1(m);
                if (!inner) return;
                const QStringView t = QStringView(text).mid(inner->location, inner->length);
                const bool hasCJK = std::any_of(t.begin(), t.end(), [](QChar c) { return isCJKUnit(c.unicode()); });
                if (!hasCJK && anyScalar(t, isAlphanumericScalar)) spans.add(*inner, Kind::keep());
            });
    } else {
        if (isCJK(tgt) && hasAsciiLetter) {
            keep(p.street);
            keep(p.city);
        }
        for (const QRegularExpression& re : p.latinQuotes)
            eachMatch(re, subject, [&](const QRegularExpressionMatch& m) {
                const auto inner = group1(m);
                if (inner && keepQuotedLatin(text.mid(inner->location, inner->length))) spans.add(*inner, Kind::keep());
            });
    }

    // 9.–13. Code-like spans.
    if (hasSlash)
        eachMatch(p.path, subject, [&](const auto& m) {
            if (isPath(m)) spans.code(whole(m));
        });
    if (subject.contains(u"()")) eachMatch(p.call, subject, [&](const auto& m) { spans.code(whole(m)); });
    if (hasDot)
        eachMatch(p.dotted, subject, [&](const QRegularExpressionMatch& m) {
            const QStringList parts = m.captured(0).split(u'.');
            if (std::all_of(parts.begin(), parts.end(), [](const QString& part) { return part.size() >= 2; }))
                spans.code(whole(m));
        });
    if (subject.contains(u'_')) eachMatch(p.snake, subject, [&](const auto& m) { spans.code(whole(m)); });
    if (hasAsciiLetter) {
        eachMatch(p.lowerCamel, subject, [&](const QRegularExpressionMatch& m) {
            const QStringView t = QStringView(text).mid(m.capturedStart(), m.capturedLength());
            const bool lowerAfterFirst =
                std::any_of(t.begin() + 1, t.end(), [](QChar c) { return c.unicode() >= 'a' && c.unicode() <= 'z'; });
            if (lowerAfterFirst && t.size() > 4)
                spans.code(whole(m));
            else
                spans.add(whole(m), Kind::keep());
        });
        // 14.–17. Names and codes.
        keep(p.upperCamel);
        keep(p.letterDigitLetter);
        for (const QRegularExpression* re : {&p.hyphenCaps, &p.longCaps})
            eachMatch(*re, subject, [&](const QRegularExpressionMatch& m) {
                if (hasAsciiLetterAndDigit(QStringView(text).mid(m.capturedStart(), m.capturedLength())))
                    spans.add(whole(m), Kind::keep());
            });
    }
    // 18.–20. Versions, numbers, letter codes.
    if (hasDot) {
        keep(p.version);
        keep(p.threePart);
    }
    if (hasAsciiLetter) keep(p.letterCode);
    // 21. Literals, once the text is known to hold code.
    if (spans.codeSeen()) keep(p.keywords);

    // 22. Built-in rewrites between Chinese and English.
    builtinRules(subject, src, tgt, spans);

    return std::move(spans).sorted();
}

std::optional<TermGuard::Fragment> TermGuard::trailingFragment(const QString& text, const QList<Found>& found) {
    auto backOverBlanks = [&](qsizetype i) {
        while (i > 0 && isBlank(text.at(i - 1).unicode()))
            --i;
        return i;
    };
    const qsizetype textEnd = backOverBlanks(text.size());
    qsizetype headEnd = textEnd;
    qsizetype k = found.size();
    while (k > 0 && !found[k - 1].kind.isRewrite && found[k - 1].range.end() == headEnd) {
        headEnd = backOverBlanks(std::clamp<qsizetype>(found[k - 1].range.location, 0, text.size()));
        --k;
    }
    if (k == found.size() || headEnd <= 0) return std::nullopt;
    if (!anyScalar(QStringView(text).left(headEnd), isAlphanumericScalar)) return std::nullopt;

    qsizetype b = headEnd;
    while (b > 1 && isCloser(text.at(b - 1).unicode()))
        --b;
    const char16_t last = text.at(b - 1).unicode();

    const qsizetype gapEnd = std::max(headEnd, found[k].range.location);
    const bool gapBreaks = QStringView(text).mid(headEnd, gapEnd - headEnd).contains(u'\n');

    bool fragment;
    if (last == u'.') {
        qsizetype start = b - 1;
        while (start > 0) {
            const QChar c = text.at(start - 1);
            char32_t scalar = c.unicode();
            qsizetype width = 1;
            if (c.isLowSurrogate() && start >= 2 && text.at(start - 2).isHighSurrogate()) {
                scalar = QChar::surrogateToUcs4(text.at(start - 2), c);
                width = 2;
            }
            if (!isLetterScalar(scalar)) break;
            start -= width;
        }
        const QString word = text.mid(start, b - 1 - start).toLower();
        fragment = abbreviations().contains(word) ? gapBreaks : true;
    } else {
        fragment = isTerminator(last) || gapBreaks;
    }
    if (!fragment) return std::nullopt;
    return Fragment{k, headEnd, textEnd};
}

QList<TermGuard::Range> TermGuard::privacyRanges(const QString& text) {
    QList<Range> ranges;
    for (const Found& f : Finder::find(text, Lang::english, Lang::english, Scope::privacy))
        ranges.append(f.range);
    return ranges;
}
