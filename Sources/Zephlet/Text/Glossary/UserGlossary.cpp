#include "Zephlet/Text/Glossary/UserGlossary.h"

#include <QSet>

#include <algorithm>
#include <memory>

#include "Zephlet/Core/Prefs.h"
#include "Zephlet/Text/LanguageTag.h"
#include "Zephlet/Text/PlatformRegex.h"
#include "Zephlet/Text/Text.h"

namespace {

using Range = UserGlossary::Range;

constexpr int kMaxAccepted = 20;
constexpr qsizetype kBudget = 600;
constexpr qsizetype kMaxPiece = 64;
constexpr qsizetype kMaxTerm = 60;

bool sharesUnit(const Range& a, const Range& b) {
    return std::max(a.location, b.location) < std::min(a.end(), b.end());
}

char32_t scalarAt(const QString& text, qsizetype i) {
    const QChar c = text.at(i);
    if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
        return QChar::surrogateToUcs4(c, text.at(i + 1));
    return c.unicode();
}

// The first scalar of the character (grapheme cluster) that covers unit i.
char32_t clusterScalar(const QString& text, qsizetype i) {
    // ASCII starts its own cluster (a line feed after a carriage return
    // aside, and neither is a word character).
    if (text.at(i).unicode() < 0x80) return text.at(i).unicode();
    const qsizetype start = Text::characterStart(text, i);
    return scalarAt(text, start);
}

bool isWordScalar(char32_t c) {
    return (QChar::isLetterOrNumber(c) || QChar::isMark(c)) && !UserGlossary::isUnspacedScript(c);
}

bool isLatinLetter(char32_t c) {
    return (c >= 0x41 && c <= 0x5A) || (c >= 0x61 && c <= 0x7A) || (c >= 0xC0 && c <= 0xD6) ||
           (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x24F);
}

bool pluralAt(const QString& text, qsizetype p) {
    for (QStringView suffix : {QStringView(u"s"), QStringView(u"es")}) {
        if (!QStringView(text).mid(p).startsWith(suffix, Qt::CaseInsensitive)) continue;
        const qsizetype after = p + suffix.size();
        if (after >= text.size() || !isWordScalar(clusterScalar(text, after))) return true;
    }
    return false;
}

// Word bounds around an occurrence, decided by what the term looks like.
struct TermShape {
    bool unspaced = false;
    bool startsWord = false;
    bool endsWord = false;
    bool endsLatin = false;

    explicit TermShape(const QString& term) {
        const QList<char32_t> s = Text::scalars(term);
        if (s.isEmpty()) return;
        unspaced = std::any_of(s.begin(), s.end(), UserGlossary::isUnspacedScript);
        startsWord = isWordScalar(s.first());
        endsWord = isWordScalar(s.last());
        endsLatin = isLatinLetter(s.last());
    }

    bool accepts(const QString& text, qsizetype location, qsizetype length) const {
        if (unspaced) return true;
        if (startsWord && location > 0 && isWordScalar(clusterScalar(text, location - 1))) return false;
        const qsizetype end = location + length;
        if (endsWord && end < text.size() && isWordScalar(clusterScalar(text, end)) &&
            !(endsLatin && pluralAt(text, end)))
            return false;
        return true;
    }
};

bool isLineBreak(char32_t c) { return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029; }

} // namespace

UserGlossary UserGlossary::active(int limit) { return active(Prefs::shared(), limit); }

UserGlossary UserGlossary::active(const Prefs& prefs, int limit) { return active(prefs.userGlossary(), limit); }

UserGlossary UserGlossary::active(const QList<GlossaryEntry>& stored, int limit) {
    return UserGlossary(stored.mid(0, std::max(limit, 0)));
}

QList<GlossaryEntry> UserGlossary::candidates(const QString& target) const {
    const QString key = languageKey(target);
    QList<GlossaryEntry> out;
    for (const GlossaryEntry& e : m_entries)
        if (e.keeps() || (e.language && languageKey(*e.language) == key)) out.append(e);
    return out;
}

UserGlossary UserGlossary::keepsOnly() const {
    QList<GlossaryEntry> keeps;
    for (const GlossaryEntry& e : m_entries)
        if (e.keeps()) keeps.append(e);
    return UserGlossary(keeps);
}

QStringList UserGlossary::sources(const QString& target) const {
    QStringList out;
    for (const GlossaryEntry& e : candidates(target))
        out.append(e.source);
    return out;
}

QString UserGlossary::keepsFingerprint() const {
    QStringList sources;
    for (const GlossaryEntry& e : m_entries)
        if (e.keeps()) sources.append(e.source.toLower());
    std::sort(sources.begin(), sources.end());
    return sources.join(QChar(0x0004));
}

QList<QList<UserGlossary::Range>> UserGlossary::keepRanges(const QStringList& texts, const QString& target) const {
    const UserGlossary keeps = keepsOnly();
    if (keeps.m_entries.isEmpty() || texts.isEmpty()) return {};
    QList<QList<Range>> out;
    out.reserve(texts.size());
    for (const QString& text : texts) {
        QList<Range> ranges;
        for (const GlossaryMatch& m : keeps.hits(text, target).keeps)
            ranges.append(m.range);
        out.append(ranges);
    }
    return out;
}

GlossaryHits UserGlossary::hits(const QString& text, const QString& target, const QList<Range>& excluding) const {
    if (text.isEmpty()) return GlossaryHits::none();
    QList<GlossaryEntry> ordered = candidates(target);
    if (ordered.isEmpty()) return GlossaryHits::none();
    QList<qsizetype> lengths;
    QList<qsizetype> order;
    for (qsizetype i = 0; i < ordered.size(); ++i) {
        lengths.append(Text::characterCount(ordered[i].source));
        order.append(i);
    }
    std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) { return lengths[a] > lengths[b]; });

    QList<Range> taken = placeholderRanges(text) + excluding;
    GlossaryHits hits;
    int accepted = 0;
    qsizetype cost = 0;
    for (qsizetype index : order) {
        const GlossaryEntry& entry = ordered[index];
        QList<Range> remaining = occurrences(entry.source, text, false);
        remaining.removeIf([&](const Range& r) {
            return std::any_of(taken.begin(), taken.end(), [&](const Range& t) { return sharesUnit(r, t); });
        });
        if (remaining.isEmpty()) continue;
        taken += remaining;

        const QString piece = Text::substring(text, remaining.first());
        const qsizetype pieceScalars = Text::scalarCount(piece);
        const qsizetype entryCost = pieceScalars + (entry.target ? Text::scalarCount(*entry.target) : pieceScalars);
        const bool fits = accepted < kMaxAccepted && cost + entryCost <= kBudget && pieceScalars <= kMaxPiece;

        QList<GlossaryMatch> matches;
        for (const Range& r : remaining) {
            const QString at = Text::substring(text, r);
            matches.append({r, at, entry.target ? *entry.target : at, entry.keeps()});
        }
        if (fits) {
            ++accepted;
            cost += entryCost;
            (entry.keeps() ? hits.keeps : hits.pairs) += matches;
        } else {
            hits.overflow += matches;
        }
    }
    for (QList<GlossaryMatch>* list : {&hits.keeps, &hits.pairs, &hits.overflow})
        std::stable_sort(list->begin(), list->end(), [](const GlossaryMatch& a, const GlossaryMatch& b) {
            return a.range.location < b.range.location;
        });
    return hits;
}

QList<UserGlossary::Range> UserGlossary::occurrences(const QString& term, const QString& text, bool loose) {
    if (term.isEmpty() || text.isEmpty()) return {};
    const TermShape shape(term);
    QList<Range> out;
    if (!loose) {
        qsizetype pos = 0;
        while (pos < text.size()) {
            const qsizetype at = text.indexOf(term, pos, Qt::CaseInsensitive);
            if (at < 0) break;
            if (shape.accepts(text, at, term.size())) {
                out.append({at, term.size()});
                pos = at + term.size();
            } else {
                pos = at + 1;
            }
        }
        return out;
    }
    QStringList words;
    const QString matchableTerm = PlatformRegex::matchable(term);
    for (const QString& w : matchableTerm.split(PlatformRegex::get(u"[\\s\\-]+"_qs, false), Qt::SkipEmptyParts))
        words.append(QRegularExpression::escape(w));
    // A term of nothing but white space and hyphens has no words to look for.
    if (words.isEmpty()) return {};
    // Compiled per call: terms are user text and must not fill the cache.
    const QRegularExpression re = PlatformRegex::compile(words.join(u"[\\s\\-]*"_qs), false, true);
    auto it = re.globalMatch(PlatformRegex::matchable(text));
    while (it.hasNext()) {
        const auto m = it.next();
        if (m.capturedLength() > 0 && shape.accepts(text, m.capturedStart(), m.capturedLength()))
            out.append({m.capturedStart(), m.capturedLength()});
    }
    return out;
}

QList<UserGlossary::Range> UserGlossary::placeholderRanges(const QString& text) {
    if (!text.contains(u'⟦')) return {};
    QList<Range> out;
    auto it = PlatformRegex::get(u"⟦[^⟦⟧]*⟧"_qs, false).globalMatch(PlatformRegex::matchable(text));
    while (it.hasNext()) {
        const auto m = it.next();
        out.append({m.capturedStart(), m.capturedLength()});
    }
    return out;
}

QString UserGlossary::languageKey(const QString& identifier) {
    const QString code = LanguageTag::languageCode(identifier);
    if (code.isEmpty()) return identifier;
    if (code == u"zh") return LanguageTag::maximalScript(identifier) == u"Hant" ? u"zh-Hant"_qs : u"zh-Hans"_qs;
    if (code == u"nb") return u"no"_qs;
    return code;
}

bool UserGlossary::isUnspacedScript(char32_t c) {
    static constexpr std::pair<char32_t, char32_t> ranges[] = {
        {0x0E00, 0x0EFF}, {0x1100, 0x11FF}, {0x1780, 0x17FF}, {0x19E0, 0x19FF},  {0x2E80, 0x2FDF},
        {0x3005, 0x3007}, {0x3021, 0x3029}, {0x3040, 0x30FF}, {0x3100, 0x312F},  {0x3130, 0x318F},
        {0x31A0, 0x31BF}, {0x31F0, 0x31FF}, {0x3400, 0x4DBF}, {0x4E00, 0x9FFF},  {0xA960, 0xA97F},
        {0xAC00, 0xD7FF}, {0xF900, 0xFAFF}, {0xFF66, 0xFF9F}, {0x20000, 0x3FFFF}};
    for (const auto& [from, to] : ranges)
        if (c >= from && c <= to) return true;
    return false;
}

std::optional<QString> UserGlossary::cleaned(const QString& term) {
    qsizetype start = 0;
    while (start < term.size() && PlatformRegex::isWhiteSpace(scalarAt(term, start)))
        start += QChar::requiresSurrogates(scalarAt(term, start)) ? 2 : 1;
    const QString trimmed = PlatformRegex::trimmedEnd(term.mid(start));
    if (trimmed.isEmpty()) return std::nullopt;
    const QList<char32_t> s = Text::scalars(trimmed);
    if (s.size() > kMaxTerm) return std::nullopt;
    for (char32_t c : s) {
        const auto category = QChar::category(c);
        if (isLineBreak(c) || category == QChar::Other_Control || category == QChar::Other_Format || c == U'⟦' ||
            c == U'⟧')
            return std::nullopt;
    }
    return trimmed;
}

bool UserGlossary::conflicts(const GlossaryEntry& e, const GlossaryEntry& entry) {
    if (e.id == entry.id || e.source.compare(entry.source, Qt::CaseInsensitive) != 0) return false;
    if (e.keeps() || entry.keeps()) return true;
    return e.language && entry.language && languageKey(*e.language) == languageKey(*entry.language);
}

QList<GlossaryEntry> UserGlossary::saving(const GlossaryEntry& entry, const QList<GlossaryEntry>& list) {
    QList<qsizetype> positions;
    for (qsizetype i = 0; i < list.size(); ++i)
        if (list[i].id == entry.id || conflicts(list[i], entry)) positions.append(i);
    if (positions.isEmpty()) {
        if (list.size() >= defaultLimit) return list;
        return list + QList<GlossaryEntry>{entry};
    }
    QList<GlossaryEntry> out = list;
    for (qsizetype i = positions.size() - 1; i >= 0; --i)
        out.removeAt(positions[i]);
    out.insert(positions.first(), entry);
    return out;
}

QList<GlossaryPair> UserGlossary::terms(const QList<GlossaryHits>& hits) {
    QList<GlossaryPair> out;
    QSet<QString> seen;
    qsizetype total = 0;
    for (const GlossaryHits& h : hits) {
        for (const GlossaryPair& pair : h.terms()) {
            if (out.size() >= kMaxAccepted) return out;
            const QString key = pair.s == pair.t ? pair.s.toLower() : pair.s.toLower() + QChar(0x0002) + pair.t;
            if (seen.contains(key)) continue;
            const qsizetype cost = Text::scalarCount(pair.s) + Text::scalarCount(pair.t);
            if (total + cost > kBudget) continue;
            seen.insert(key);
            total += cost;
            out.append(pair);
        }
    }
    return out;
}
