/*
 * Decides whether a text and its back-translation disagree on a hard fact: a protected term, a
 * number, a part of the day or a weekday. The top-level check reduces each text to small sets and
 * compares them, stopping at the first mismatch; wording, order and repetition play no part. Both
 * texts are read in the same language, so their sets share one vocabulary. Digits and Chinese
 * numerals form the main number sets, while spelled-out English numbers serve only as extra
 * permitted values. Nothing is kept between calls except constant tables and the caches of
 * compiled patterns and locale names.
 */
#include "Zephlet/Text/BackCheck.h"

#include <QHash>
#include <QRegularExpression>

#include <mutex>
#include <unicode/dtfmtsym.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>

#include "Foundation/Memo.h"
#include "Zephlet/Text/LanguageTag.h"
#include "Zephlet/Text/RegexCache.h"
#include "Zephlet/Text/TermGuard.h"
#include "Zephlet/Text/Text.h"

namespace BackCheck {

namespace {

// ---- Checked arithmetic: a value that leaves the signed 64-bit range makes
// the number it belongs to a plain word.

bool mulAdd(qint64 a, qint64 b, qint64 c, qint64& out) { // out = a * b + c
    // The product goes to a local first, so callers may pass the same variable as input and as
    // `out`. On false, `out` may hold an unusable value, and the caller has to drop the number.
    qint64 product;
    return !__builtin_mul_overflow(a, b, &product) && !__builtin_add_overflow(product, c, &out);
}

// Makes 24-hour and 12-hour times compare equal: 15 becomes 3, while 12 and 24 stay as they are.
// Numbers that are not hours are folded too, so both sides of a comparison must go through it.
qint64 hourFold(qint64 v) { return v >= 13 && v <= 23 ? v - 12 : v; }

// Falls back to the identifier itself when no code can be taken from it, so comparisons with "en"
// or "zh" simply fail for such input.
QString languageCode(const QString& identifier) {
    const QString code = LanguageTag::languageCode(identifier);
    return code.isEmpty() ? identifier : code;
}

QRegularExpression caseless(const QString& pattern) {
    return RegexCache::get(pattern, QRegularExpression::CaseInsensitiveOption);
}

// ---- Tables.

const QHash<QString, qint64>& cjkValue() {
    // Values from 10 up act as multipliers in parseCJK and smaller ones as digits, so a new entry
    // has to fit that split.
    static const QHash<QString, qint64> table = {
        {QStringLiteral("〇"), 0},    {QStringLiteral("零"), 0},  {QStringLiteral("一"), 1},
        {QStringLiteral("二"), 2},    {QStringLiteral("两"), 2},  {QStringLiteral("兩"), 2},
        {QStringLiteral("三"), 3},    {QStringLiteral("四"), 4},  {QStringLiteral("五"), 5},
        {QStringLiteral("六"), 6},    {QStringLiteral("七"), 7},  {QStringLiteral("八"), 8},
        {QStringLiteral("九"), 9},    {QStringLiteral("十"), 10}, {QStringLiteral("百"), 100},
        {QStringLiteral("千"), 1000},
    };
    return table;
}

// A run of numerals counts as a number only when one of these characters follows it directly;
// otherwise 一 and the like would turn up inside ordinary words.
const QString kUnitCharacters = QStringLiteral("点點时時号號日月年岁歳块塊元円");

// Position gives the value: index + 1, so "one" is 1 and "nineteen" is 19. The order must not
// change.
const QStringList kCardinals = {"one",     "two",     "three",     "four",     "five",    "six",      "seven",
                                "eight",   "nine",    "ten",       "eleven",   "twelve",  "thirteen", "fourteen",
                                "fifteen", "sixteen", "seventeen", "eighteen", "nineteen"};
// Runs parallel to kCardinals with the same index + 1 rule. The first three entries get an extra
// context test in numberWords, which relies on their position.
const QStringList kOrdinals = {"first",     "second",      "third",      "fourth",     "fifth",
                               "sixth",     "seventh",     "eighth",     "ninth",      "tenth",
                               "eleventh",  "twelfth",     "thirteenth", "fourteenth", "fifteenth",
                               "sixteenth", "seventeenth", "eighteenth", "nineteenth"};
// The value is (index + 2) * 10, so "twenty" at index 0 is 20. kTensOrdinals follows the same
// order.
const QStringList kTensCardinals = {"twenty", "thirty", "forty", "fifty", "sixty", "seventy", "eighty", "ninety"};
const QStringList kTensOrdinals = {"twentieth", "thirtieth",  "fortieth",  "fiftieth",
                                   "sixtieth",  "seventieth", "eightieth", "ninetieth"};
// Nouns that, coming right after "first", "second" or "third", show that the word is a number.
const QStringList kOrdinalContext = {"floor",    "place", "row",  "grade", "class", "edition", "century", "anniversary",
                                     "birthday", "day",   "week", "month", "year",  "time",    "prize"};
// A month right before the word does the same, as in "may second". Only membership matters here,
// not the order.
const QStringList kMonths = {"january", "february", "march",     "april",   "may",      "june",
                             "july",    "august",   "september", "october", "november", "december"};

struct DayPartWords {
    const char* key;
    QStringList words;
};
// The keys are only compared with each other, so any distinct strings would do. Words under one
// key count as equal: 早上 and 上午 do not differ.
const QList<DayPartWords>& chineseDayParts() {
    static const QList<DayPartWords> table = {
        {"morning", {"早上", "上午", "早晨", "清晨"}},
        {"noon", {"中午"}},
        {"afternoon", {"下午"}},
        {"evening", {"傍晚", "晚上", "今晚", "明晚", "昨晚", "夜里", "夜晚"}},
        {"night", {"凌晨", "半夜", "深夜"}},
    };
    return table;
}

using NamedDays = QList<std::pair<QString, int>>;

// Joins every prefix with every day character, giving 40 names. Sunday is 0, as in the locale
// lists, and has two characters, 日 and 天.
const NamedDays& chineseWeekdays() {
    static const NamedDays names = [] {
        NamedDays out;
        const QStringList prefixes = {"星期", "礼拜", "禮拜", "周", "週"};
        const QList<std::pair<QString, int>> days = {{"日", 0}, {"一", 1}, {"二", 2}, {"三", 3},
                                                     {"四", 4}, {"五", 5}, {"六", 6}, {"天", 0}};
        for (const QString& p : prefixes)
            for (const auto& [d, n] : days)
                out.append({p + d, n});
        return out;
    }();
    return names;
}

// Inflected forms to go with the locale's own names. Cyrillic and Latin words are matched whole,
// so "среду" would not be found through "среда".
const NamedDays kRussianExtra = {{"понедельника", 1}, {"вторника", 2},   {"среду", 3},   {"среды", 3},
                                 {"четверга", 4},     {"пятницу", 5},    {"пятницы", 5}, {"субботу", 6},
                                 {"субботы", 6},      {"воскресенья", 0}};
const NamedDays kPolishExtra = {{"poniedziałku", 1}, {"wtorku", 2}, {"środę", 3},  {"środy", 3},     {"czwartku", 4},
                                {"piątku", 5},       {"sobotę", 6}, {"soboty", 6}, {"niedzielę", 0}, {"niedzieli", 0}};

// ---- Locale data: full weekday names (Sunday first) and the AM/PM markers,
// lower-cased. A language the locale data does not have gives none, rather
// than another language's names.

struct LocaleWords {
    // Either empty or in index order with Sunday at 0; weekdays() uses the index as the day
    // number.
    QStringList weekdays;
    QString am, pm;
};

// Both sides hold UTF-16, so the units are taken over unchanged. The QString copies them and does
// not depend on the ICU string afterwards.
QString fromIcu(const icu::UnicodeString& s) {
    return QString(reinterpret_cast<const QChar*>(s.getBuffer()), s.length());
}

// Each failure returns empty words, which callers treat as "nothing to compare" and not as an
// error.
LocaleWords loadLocaleWords(const QString& identifier) {
    LocaleWords words;
    const QString code = LanguageTag::languageCode(identifier);
    if (code.isEmpty()) return words;
    QByteArray tag = identifier.trimmed().toUtf8();
    // Language tags are written with hyphens, so "pt_BR" has to become "pt-BR" before ICU parses
    // it.
    tag.replace('_', '-');
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale locale =
        icu::Locale::forLanguageTag(icu::StringPiece(tag.constData(), int32_t(tag.size())), status);
    if (U_FAILURE(status) || locale.isBogus()) return words;
    status = U_ZERO_ERROR;
    const icu::DateFormatSymbols symbols(locale, status);
    if (U_FAILURE(status)) return words;
    // The data may live under another code of the same language (nb under
    // no, iw under he), so the locale ICU resolved to is compared with the
    // canonical form of the one asked for; an unknown language resolves to
    // the default locale and fails the test.
    status = U_ZERO_ERROR;
    const icu::Locale valid = symbols.getLocale(ULOC_VALID_LOCALE, status);
    const icu::Locale canonical = icu::Locale::createCanonical(locale.getName());
    if (U_FAILURE(status) || qstrcmp(canonical.getLanguage(), valid.getLanguage()) != 0) return words;
    int32_t count = 0;
    // The array belongs to `symbols`, so the names are copied out before that object goes away.
    const icu::UnicodeString* days =
        symbols.getWeekdays(count, icu::DateFormatSymbols::FORMAT, icu::DateFormatSymbols::WIDE);
    // Index 0 is unused; 1 is Sunday.
    for (int32_t i = 1; i < count && i <= 7; ++i)
        words.weekdays.append(fromIcu(days[i]).toLower());
    const icu::UnicodeString* markers = symbols.getAmPmStrings(count);
    if (count >= 2) {
        words.am = fromIcu(markers[0]).toLower();
        words.pm = fromIcu(markers[1]).toLower();
    }
    return words;
}

// Keyed by the identifier as given, so "en_US" and "en-US" are loaded separately. Empty results
// are remembered as well.
LocaleWords localeWords(const QString& identifier) {
    static BoundedMemo<QString, LocaleWords> known(256);
    return known.get(identifier, loadLocaleWords);
}

// ---- Digits.

// The value of a character that is a decimal digit (any script's, not
// superscripts, circled digits or Chinese numerals), else -1.
int digitValue(const QString& text, const Text::Range& r) {
    // The range must not be empty. Only its first code point is examined, joined from a surrogate
    // pair where needed, so marks attached to a digit do not hide it.
    const QChar first = text.at(r.location);
    char32_t c = first.unicode();
    if (first.isHighSurrogate() && r.length > 1 && text.at(r.location + 1).isLowSurrogate())
        c = QChar::surrogateToUcs4(first, text.at(r.location + 1));
    if (u_charType(UChar32(c)) != U_DECIMAL_DIGIT_NUMBER) return -1;
    const int v = u_charDigitValue(UChar32(c));
    return v >= 0 && v <= 9 ? v : -1;
}

// A written "3rd" on one side allows a bare "third" on the other to count without further context.
bool hasDigitOrdinal(const QString& text) {
    return caseless(QStringLiteral("\\d(st|nd|rd|th)\\b")).match(text).hasMatch();
}

// The phrase goes into the pattern unescaped, so pass plain words only, and text that is already
// lower-case.
bool has(const QString& lowered, const QString& phrase) {
    return RegexCache::get(QStringLiteral("\\b") + phrase + QStringLiteral("\\b")).match(lowered).hasMatch();
}

// True when each value of `part` is in `a` or in `b`; an empty `part` passes.
bool isSubset(const QSet<qint64>& part, const QSet<qint64>& a, const QSet<qint64>& b) {
    for (qint64 v : part)
        if (!a.contains(v) && !b.contains(v)) return false;
    return true;
}

} // namespace

bool differs(const QString& sourceIn, const QString& backIn, const QString& language) {
    const QString source = sourceIn.trimmed();
    const QString back = backIn.trimmed();
    if (source.isEmpty() || back.isEmpty()) return false;

    // One-way and literal: each protected term of the source must appear unchanged, case included,
    // in the back text. Additional terms there are ignored.
    for (const QString& term : keptWords(source))
        if (!back.contains(term)) return true;

    // Without a number in the source this check is skipped, so numbers found only in the back text
    // are not judged.
    const QSet<qint64> s = numbers(source, language);
    if (!s.isEmpty()) {
        const QSet<qint64> b = numbers(back, language);
        // Each side's numbers must be covered by the other side's numbers or number words. For
        // "3rd floor" against "third floor", the source gives {3}, the back text gives no digits,
        // and its words supply 3 because the source has a digit ordinal.
        if (!isSubset(s, b, numberWords(back, language, hasDigitOrdinal(source)))) return true;
        if (!isSubset(b, s, numberWords(source, language, hasDigitOrdinal(back)))) return true;
    }

    const QSet<QString> p = dayParts(source, language);
    const QSet<QString> q = dayParts(back, language);
    // Silence on one side is no contradiction; only two non-empty sets that are not equal count.
    // The weekday check below works the same way.
    if (!p.isEmpty() && !q.isEmpty() && p != q) return true;

    const QSet<int> w = weekdays(source, language);
    const QSet<int> v = weekdays(back, language);
    if (!w.isEmpty() && !v.isEmpty() && w != v) return true;

    return false;
}

// Runs the guard only to learn what it would protect, and returns those originals. "und" stands
// for an undetermined language.
QStringList keptWords(const QString& text) {
    const TermGuard guard(text, QStringLiteral("und"), QStringLiteral("und"), TermGuard::PlaceholderStyle::whiteSquare,
                          TermGuard::Scope::privacy);
    QStringList words;
    for (const TermGuard::Slot& slot : guard.slots())
        words.append(slot.original);
    return words;
}

QSet<qint64> numbers(const QString& textIn, const QString& language) {
    const QString code = languageCode(language);
    // Thousands separators: "1,234,567" and "1 000" are plain numbers; "3.5"
    // and "1,5" are not touched.
    QString text = textIn;
    // A separator goes only between a digit and exactly three further digits: "1,234" becomes
    // 1234, while "1,2345" keeps its comma.
    text.replace(RegexCache::get(QStringLiteral("(?<=\\d)[,.'\\x{2019} \\x{00A0}\\x{202F}](?=\\d{3}(?!\\d))")),
                 QString());
    // Must run before the digit scan: "quarter to 5" becomes "4:45" and yields 4 and 45 instead of
    // 5.
    if (code == QLatin1String("en")) text = quarterTo(text);

    QSet<qint64> out;
    qint64 run = 0;
    bool inRun = false, tooLong = false;
    // Ends the current run of digits. Zero and numbers beyond 64 bits are dropped, so "0:30"
    // yields only 30.
    const auto flush = [&] {
        if (inRun && !tooLong && run > 0) out.insert(hourFold(run));
        run = 0;
        inRun = tooLong = false;
    };
    for (const Text::Range& r : Text::characterRanges(text)) {
        const int d = digitValue(text, r);
        if (d < 0) {
            flush();
            continue;
        }
        inRun = true;
        // The flag lasts until the run ends, so the remaining digits of an oversized number are
        // not mistaken for a new one.
        if (!tooLong && !mulAdd(run, 10, d, run)) tooLong = true;
    }
    // Text that ends in a digit has no following character to close its last number.
    flush();

    if (code == QLatin1String("zh") || code == QLatin1String("ja")) {
        for (qint64 v : cjkNumbers(text))
            out.insert(hourFold(v));
        // A half hour adds 30 beside the hour: 三点半 yields 3 and 30.
        if (text.contains(QStringLiteral("点半")) || text.contains(QStringLiteral("點半")) ||
            text.contains(QStringLiteral("時半")))
            out.insert(30);
    }
    return out;
}

QString quarterTo(const QString& text) {
    const QRegularExpression re = caseless(QStringLiteral("\\bquarter (?:to|till) (\\d{1,2})(?!\\d)"));
    if (!re.isValid()) return text;
    QList<QRegularExpressionMatch> matches;
    for (auto it = re.globalMatch(text); it.hasNext();)
        matches.append(it.next());
    QString out = text;
    // Replaces from the last match to the first, because the captured offsets refer to the
    // original text and a replacement can change its length.
    for (auto m = matches.crbegin(); m != matches.crend(); ++m) {
        int hour = 0;
        for (const QChar c : m->captured(1))
            hour = hour * 10 + std::max(0, c.digitValue());
        // The hour before 1 is 12, so "quarter to 1" becomes "12:45"; 0 is treated alike.
        const int before = hour <= 1 ? 12 : hour - 1;
        out.replace(m->capturedStart(), m->capturedLength(), QString::number(before) + QStringLiteral(":45"));
    }
    return out;
}

QList<qint64> cjkNumbers(const QString& text) {
    const QStringList chars = Text::characters(text);
    const auto& table = cjkValue();
    QList<qint64> out;
    const qsizetype n = chars.size();
    for (qsizetype start = 0; start < n;) {
        qsizetype end = start;
        while (end < n && table.contains(chars[end]))
            ++end;
        // The unit test needs a character after the run, so numerals at the very end of the text
        // yield nothing.
        if (end > start && end < n && chars[end].size() == 1 && kUnitCharacters.contains(chars[end])) {
            // 一点 is also "a little".
            const bool aLittle = end - start == 1 && chars[start] == QStringLiteral("一") &&
                                 (chars[end] == QStringLiteral("点") || chars[end] == QStringLiteral("點"));
            if (!aLittle) {
                if (const auto v = parseCJK(chars.mid(start, end - start)); v && *v >= 1) out.append(*v);
            }
        }
        // Jumps past the whole run so that its tail is not read again as a shorter number, and
        // moves on by at least one character where there was no run.
        start = std::max(start + 1, end);
    }
    return out;
}

// Digits gather in `group`, and a multiplier moves them into `total`. For 二十三, 二 sets group to 2,
// 十 makes total 20 and clears group, 三 sets group to 3, and the sum is 23. Plain digit strings
// work as well: 二〇二五 gives 2025. An unknown character or an overflow gives nothing.
std::optional<qint64> parseCJK(const QStringList& characters) {
    const auto& table = cjkValue();
    qint64 total = 0, group = 0;
    for (const QString& c : characters) {
        const auto it = table.constFind(c);
        if (it == table.constEnd()) return std::nullopt;
        const qint64 v = *it;
        if (v >= 10) { // a multiplier
            // A multiplier with no digit before it counts once, so 十五 is 10 + 5.
            if (!mulAdd(v, group <= 1 ? 1 : group, total, total)) return std::nullopt;
            group = 0;
        } else if (!mulAdd(group, 10, v, group)) {
            return std::nullopt;
        }
    }
    qint64 sum;
    if (__builtin_add_overflow(total, group, &sum)) return std::nullopt;
    return sum;
}

// Reads English number phrases word by word; other languages give an empty set. `total` holds
// finished thousands and `group` the part still growing: "two thousand three hundred and five"
// goes through total 2000, group 300 and group 305 to 2305. differs() uses the result only as
// permitted values, so an extra reading can make the check more lenient but never stricter.
QSet<qint64> numberWords(const QString& text, const QString& language, bool ordinalsAnywhere) {
    QSet<qint64> out;
    if (languageCode(language) != QLatin1String("en")) return out;

    const QString lowered = text.toLower();
    QString copy = lowered;
    // Punctuation becomes a word of its own that ends a phrase, so "two, three" is 2 and 3.
    // Hyphens merely separate, which lets "twenty-three" join up to 23.
    copy.replace(RegexCache::get(QStringLiteral("[,.;:!?()]")), QStringLiteral(" | "));
    const QStringList words = copy.split(RegexCache::get(QStringLiteral("[^\\p{L}|]+")), Qt::SkipEmptyParts);

    qint64 total = 0, group = 0;
    bool active = false;
    // Set when a phrase grew past the 64-bit range: the rest of its number
    // words belong to the same out-of-range number and add nothing.
    bool outOfRange = false;
    // Stores the finished phrase, if there is one, and resets for the next. Zero is not stored.
    const auto close = [&] {
        qint64 value;
        if (active && !__builtin_add_overflow(total, group, &value) && value > 0) out.insert(hourFold(value));
        total = group = 0;
        active = false;
    };
    const auto overflow = [&] {
        total = group = 0;
        active = false;
        outOfRange = true;
    };

    for (qsizetype i = 0; i < words.size(); ++i) {
        const QString& w = words[i];
        const QString previous = i > 0 ? words[i - 1] : QString();
        const QString next = i + 1 < words.size() ? words[i + 1] : QString();

        qsizetype small = kCardinals.indexOf(w);
        bool ordinal = false;
        if (small < 0) {
            small = kOrdinals.indexOf(w);
            ordinal = small >= 0;
            // "first", "second", "third" are also plain words (a second).
            if (ordinal && small < 3) {
                // The second condition accepts a word that completes a round number: in "twenty
                // second", group is 20 and the phrase becomes 22. In "wait a second" no condition
                // holds, and the word is treated as ordinary text.
                const bool counts = ordinalsAnywhere || (active && group > 19 && group % 10 == 0) ||
                                    previous == QLatin1String("the") || kMonths.contains(previous) ||
                                    kOrdinalContext.contains(next);
                if (!counts) small = -1;
            }
        }
        qsizetype tens = kTensCardinals.indexOf(w);
        bool tensOrdinal = false;
        if (tens < 0) {
            tens = kTensOrdinals.indexOf(w);
            tensOrdinal = tens >= 0;
        }
        const bool isHundred = w == QLatin1String("hundred");
        const bool isThousand = w == QLatin1String("thousand");
        const bool isAnd = w == QLatin1String("and");

        if (outOfRange) {
            if (small >= 0 || tens >= 0 || isHundred || isThousand || isAnd) continue;
            outOfRange = false;
        }

        if (small >= 0) {
            const qint64 v = small + 1;
            const qint64 r = group % 100;
            // Starts a new number when the word cannot extend the current one. After "twenty",
            // "three" makes 23, but "twelve" closes 20 first; "two three" and "ten five" also
            // split. After a full hundred the remainder is 0, so "hundred five" becomes 105.
            if (active && r != 0 && (v >= 10 || r % 10 != 0 || r < 20)) close();
            if (__builtin_add_overflow(group, v, &group)) {
                overflow();
                continue;
            }
            // An ordinal ends its phrase and counts ("the second floor").
            active = true;
            if (ordinal) close();
        } else if (tens >= 0) {
            const qint64 t = (tens + 2) * 10;
            // Tens fit only after a round hundred: "hundred twenty" is 120, while "five twenty" is
            // 5 and 20.
            if (active && group % 100 != 0) close();
            if (__builtin_add_overflow(group, t, &group)) {
                overflow();
                continue;
            }
            active = true;
            if (tensOrdinal) close();
        } else if (w == QLatin1String("quarter") && i + 2 < words.size() &&
                   (next == QLatin1String("to") || next == QLatin1String("till")) &&
                   kCardinals.indexOf(words[i + 2]) >= 0) {
            const qint64 v = kCardinals.indexOf(words[i + 2]) + 1;
            close();
            out.insert(45);
            // Gives the preceding hour, already on the 12-hour scale: five gives 4, one gives 12,
            // fifteen gives 2. The hour word is still read on a later turn, so its own value joins
            // the set as well.
            out.insert(v == 1 ? 12 : v <= 13 ? v - 1 : v - 13);
        } else if (isHundred) {
            // "three hundred" multiplies to 300 and "twenty five hundred" to 2500; "a hundred" and
            // "one hundred" are both 100.
            if (active && group >= 2) {
                if (!mulAdd(group, 100, 0, group)) {
                    overflow();
                    continue;
                }
            } else {
                group = 100;
            }
            active = true;
        } else if (isThousand) {
            // Moves the group into the thousands and clears it, so that the words after it start a
            // fresh part below a thousand. A bare "thousand" counts as 1000.
            if (!mulAdd(active && group >= 2 ? group : 1, 1000, total, total)) {
                overflow();
                continue;
            }
            group = 0;
            active = true;
        } else if (isAnd) {
            // Leaves an open phrase open, so "hundred and five" stays one number. In "five and
            // six" the test on the next small number does the splitting.
            if (!active) total = group = 0;
        } else {
            close();
        }
    }
    // A phrase that reaches the end of the text has no following word to close it.
    close();

    if (has(lowered, QStringLiteral("half past"))) out.insert(30);
    if (has(lowered, QStringLiteral("quarter past"))) out.insert(15);
    // numbers() reads "3.5" as 3 and 5, so "three and a half" has to offer a 5 too.
    if (has(lowered, QStringLiteral("and a half"))) out.insert(5);
    return out;
}

bool contains(const QString& text, const QString& word) {
    if (word.isEmpty()) return false;
    bool wholeWord = true;
    // Alphabetic words below U+2E80, dots allowed, are matched whole. Any other character, such as
    // a Chinese one or a space, switches to a plain substring search, since such scripts often put
    // no space between words.
    for (const char32_t c : Text::scalars(word)) {
        if (!((u_isUAlphabetic(UChar32(c)) && c < 0x2E80) || c == U'.')) {
            wholeWord = false;
            break;
        }
    }
    if (!wholeWord) return text.contains(word);
    // Look-arounds are used because \b would need a letter right after a marker that ends in a
    // dot. Escaping keeps that dot literal. Matching is case-sensitive, so callers lower-case both
    // sides.
    return RegexCache::get(QStringLiteral("(?<![\\p{L}\\p{N}])") + QRegularExpression::escape(word) +
                           QStringLiteral("(?![\\p{L}\\p{N}])"))
        .match(text)
        .hasMatch();
}

// Chinese gives up to five finer keys and other languages just "am" and "pm", so only sets made
// with the same language can be compared.
QSet<QString> dayParts(const QString& text, const QString& language) {
    const QString lowered = text.toLower();
    const QString code = languageCode(language);
    QSet<QString> out;
    if (code == QLatin1String("zh")) {
        for (const DayPartWords& part : chineseDayParts()) {
            for (const QString& word : part.words) {
                if (contains(lowered, word)) {
                    out.insert(QString::fromLatin1(part.key));
                    break;
                }
            }
        }
    } else if (code == QLatin1String("en")) {
        if (contains(lowered, QStringLiteral("morning")) ||
            RegexCache::get(QStringLiteral("\\d\\s*a\\.?m\\b")).match(lowered).hasMatch())
            out.insert(QStringLiteral("am"));
        if (contains(lowered, QStringLiteral("afternoon")) || contains(lowered, QStringLiteral("evening")) ||
            contains(lowered, QStringLiteral("tonight")) ||
            RegexCache::get(QStringLiteral("\\d\\s*p\\.?m\\b")).match(lowered).hasMatch())
            out.insert(QStringLiteral("pm"));
    } else {
        // Only markers of their own script take part (午前, 오후); plain
        // ASCII markers such as "am" would match ordinary words.
        const LocaleWords words = localeWords(language);
        const auto usable = [](const QString& marker) {
            // A one-character marker would turn up inside too many unrelated words.
            if (Text::characterCount(marker) < 2) return false;
            for (const char32_t c : Text::scalars(marker))
                if (c > 0x7F) return true;
            return false;
        };
        if (usable(words.am) && contains(lowered, words.am)) out.insert(QStringLiteral("am"));
        if (usable(words.pm) && contains(lowered, words.pm)) out.insert(QStringLiteral("pm"));
    }
    return out;
}

QSet<int> weekdays(const QString& text, const QString& language) {
    const QString code = languageCode(language);
    NamedDays names;
    const LocaleWords words = localeWords(language);
    for (qsizetype i = 0; i < words.weekdays.size(); ++i)
        names.append({words.weekdays[i], int(i)});
    if (code == QLatin1String("zh")) {
        names.append(chineseWeekdays());
    } else if (code == QLatin1String("ja")) {
        // 月曜日 also matches as 月曜.
        for (qsizetype i = 0; i < words.weekdays.size(); ++i) {
            // Drops the final character of each name, so the short form is found where the full
            // one is not written out.
            const QStringList chars = Text::characters(words.weekdays[i]);
            names.append({chars.mid(0, chars.size() - 1).join(QString()), int(i)});
        }
    } else if (code == QLatin1String("ru")) {
        names.append(kRussianExtra);
    } else if (code == QLatin1String("pl")) {
        names.append(kPolishExtra);
    }

    // Text and names are both composed, so an accented letter matches whether it is stored as one
    // code point or as a letter plus a mark.
    const QString lowered = text.toLower().normalized(QString::NormalizationForm_C);
    QSet<int> out;
    for (const auto& [name, day] : names) {
        const QString composed = name.normalized(QString::NormalizationForm_C);
        if (!composed.isEmpty() && contains(lowered, composed)) out.insert(day);
    }
    return out;
}

} // namespace BackCheck
