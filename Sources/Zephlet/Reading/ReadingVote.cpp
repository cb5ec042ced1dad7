#include "Zephlet/Reading/ReadingVote.h"

#include <QtGlobal>

#include <algorithm>
#include <limits>
#include <vector>

#include "Zephlet/Reading/PasteTokens.h"
#include "Zephlet/Reading/ReadingSwitches.h"
#include "Zephlet/Text/CharacterClass.h"
#include "Zephlet/Text/Text.h"

namespace ReadingText {

namespace {

bool isCJKOrHangul(const QString& character) { return Text::isCJK(character) || Text::holdsHangul(character); }

// Whether the differing middle X[from, to) of one side, with its
// neighbours, leaves the meaning alone.
bool harmlessMiddle(const QStringList& x, qsizetype from, qsizetype to, qsizetype suffix) {
    const qsizetype end = x.size();
    for (qsizetype k = from; k < to; ++k)
        if (Text::isNumber(x[k]) || x[k] == kPastePlaceholder || ReadingOCR::negations().contains(x[k])) return false;
    const bool numberBefore = from > 0 && Text::isNumber(x[from - 1]);
    const bool numberAfter = to < end && Text::isNumber(x[to]);
    if (numberBefore || numberAfter) {
        // Next to a number only a letter may change: "12" is not "l2".
        if (from == to) return false;
        for (qsizetype k = from; k < to; ++k)
            if (!Text::isLetter(x[k])) return false;
    }
    // The Latin word around the difference: a change inside a word of at
    // most three letters makes another word ("cat", "car").
    qsizetype left = from;
    while (left > 0 && Text::isAsciiLetter(x[left - 1]))
        --left;
    qsizetype right = to;
    if (suffix > 0)
        while (right < end && Text::isAsciiLetter(x[right]))
            ++right;
    bool letter = false;
    for (qsizetype k = left; k < right; ++k)
        letter = letter || Text::isAsciiLetter(x[k]);
    return !(letter && right - left <= 3);
}

} // namespace

QString meaning(const QString& text) {
    QString s = text;
    s.replace(QStringLiteral("×"), QStringLiteral("x"))
        .replace(QStringLiteral("’"), QStringLiteral("'"))
        .replace(QStringLiteral("‘"), QStringLiteral("'"))
        .replace(QStringLiteral("“"), QStringLiteral("\""))
        .replace(QStringLiteral("”"), QStringLiteral("\""))
        .replace(u'|', u'l')
        .replace(u'I', u'l');
    QString out;
    out.reserve(s.size());
    bool pendingBlank = false;
    for (const Text::Range& r : Text::characterRanges(s)) {
        const QString c = s.mid(r.location, r.length);
        if (Text::isWhiteSpace(c)) {
            pendingBlank = !out.isEmpty();
            continue;
        }
        if (pendingBlank) out += u' ';
        pendingBlank = false;
        out += c;
    }
    return out;
}

QString voteKey(const QString& text) {
    const QStringList characters = Text::characters(meaning(text));
    QString out;
    for (qsizetype i = 0; i < characters.size(); ++i) {
        if (characters[i] == u" " && ((i > 0 && isCJKOrHangul(characters[i - 1])) ||
                                      (i + 1 < characters.size() && isCJKOrHangul(characters[i + 1]))))
            continue;
        out += characters[i];
    }
    return out;
}

namespace {

template <typename List>
int levenshtein(const List& a, const List& b) {
    if (a.isEmpty()) return int(b.size());
    if (b.isEmpty()) return int(a.size());
    std::vector<int> previous(b.size() + 1);
    std::vector<int> current(b.size() + 1);
    for (qsizetype j = 0; j <= b.size(); ++j)
        previous[j] = int(j);
    for (qsizetype i = 1; i <= a.size(); ++i) {
        current[0] = int(i);
        for (qsizetype j = 1; j <= b.size(); ++j) {
            const int substitution = previous[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1, substitution});
        }
        std::swap(previous, current);
    }
    return previous[b.size()];
}

} // namespace

int editDistance(const QStringList& a, const QStringList& b) { return levenshtein(a, b); }

int editDistance(const QString& a, const QString& b) { return levenshtein(a.toUcs4(), b.toUcs4()); }

bool nearSafe(const QStringList& a, const QStringList& b) {
    qsizetype p = 0;
    while (p < a.size() && p < b.size() && a[p] == b[p])
        ++p;
    // The common suffix never reaches into the common prefix.
    qsizetype s = 0;
    while (a.size() - s > p && b.size() - s > p && a[a.size() - 1 - s] == b[b.size() - 1 - s])
        ++s;
    return harmlessMiddle(a, p, a.size() - s, s) && harmlessMiddle(b, p, b.size() - s, s);
}

int nearLimitFrom(const std::optional<QByteArray>& variable) {
    if (!variable) return 1;
    const QByteArray& v = *variable;
    qsizetype start = (v.startsWith('+') || v.startsWith('-')) ? 1 : 0;
    if (start >= v.size()) return 1;
    for (qsizetype i = start; i < v.size(); ++i)
        if (v[i] < '0' || v[i] > '9') return 1;
    bool ok = false;
    const long long value = v.toLongLong(&ok);
    if (!ok) return 1; // beyond any integer: not one
    return int(std::clamp<long long>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

int nearLimit() {
    // Function-local statics are initialised once, thread-safely.
    static const int value = nearLimitFrom(qEnvironmentVariableIsSet("ZL_F3A_NEAR")
                                               ? std::optional(qgetenv("ZL_F3A_NEAR"))
                                               : std::nullopt);
    return value;
}

std::optional<QString> nearPick(const QStringList& texts, int limit) {
    const qsizetype n = texts.size();
    if (n < 3 || limit <= 0) return std::nullopt;
    QList<QStringList> keys;
    for (const QString& t : texts)
        keys.append(Text::characters(voteKey(t)));
    std::vector<int> d(std::size_t(n * n), 0);
    for (qsizetype i = 0; i < n; ++i)
        for (qsizetype j = i + 1; j < n; ++j)
            d[std::size_t(i * n + j)] = d[std::size_t(j * n + i)] = editDistance(keys[i], keys[j]);
    std::vector<long long> total(std::size_t(n), 0);
    for (qsizetype i = 0; i < n; ++i)
        for (qsizetype j = 0; j < n; ++j)
            total[std::size_t(i)] += d[std::size_t(i * n + j)];
    const long long smallest = *std::min_element(total.begin(), total.end());
    if (std::count(total.begin(), total.end(), smallest) != 1) return std::nullopt;
    const qsizetype l = std::find(total.begin(), total.end(), smallest) - total.begin();

    qsizetype b = -1;
    for (qsizetype j = 0; j < n; ++j)
        if (j != l && (b < 0 || d[std::size_t(l * n + j)] < d[std::size_t(l * n + b)])) b = j;
    const int distance = d[std::size_t(l * n + b)];
    if (distance < 1 || distance > limit) return std::nullopt;

    // Short lines have too little context for a near match: fewer than six
    // characters of CJK or Hangul, fewer than ten of anything else.
    const qsizetype shortest = std::min(keys[l].size(), keys[b].size());
    const bool dense = std::any_of(keys[l].begin(), keys[l].end(), [](const QString& c) {
        return Text::isCJK(c) || Text::holdsHangulSyllable(c);
    });
    if (shortest <= (dense ? 5 : 9)) return std::nullopt;
    if (!nearSafe(keys[l], keys[b])) return std::nullopt;
    return texts[l];
}

Vote vote(const QStringList& texts, bool near) {
    if (texts.isEmpty()) return {VoteKind::split, {}};
    struct Group {
        QString key;
        qsizetype first = 0;
        int count = 0;
    };
    QList<Group> groups;
    for (qsizetype i = 0; i < texts.size(); ++i) {
        const QString key = voteKey(texts[i]);
        auto it = std::find_if(groups.begin(), groups.end(), [&](const Group& g) { return g.key == key; });
        if (it == groups.end()) groups.append({key, i, 1});
        else ++it->count;
    }
    if (groups.size() == 1) return {VoteKind::unanimous, texts.first()};
    const Group* leading = &groups.first();
    for (const Group& g : groups)
        if (g.count > leading->count) leading = &g;
    if (leading->count > texts.size() / 2) return {VoteKind::majority, texts[leading->first]};
    if (near)
        if (auto picked = nearPick(texts)) return {VoteKind::near, *picked};
    return {VoteKind::split, texts.first()};
}

bool allConsistent(const QStringList& texts) {
    if (texts.isEmpty()) return true;
    const QString key = voteKey(texts.first());
    return std::all_of(texts.begin() + 1, texts.end(), [&](const QString& t) { return voteKey(t) == key; });
}

} // namespace ReadingText
