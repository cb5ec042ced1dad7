#include "Zephlet/Text/Glossary/GlossaryCheck.h"

#include <QSet>

#include <algorithm>

#include "Zephlet/Text/Glossary/UserGlossary.h"
#include "Zephlet/Text/LanguageTag.h"
#include "Zephlet/Text/ScriptTransform.h"
#include "Zephlet/Text/Text.h"

namespace GlossaryCheck {

namespace {

char16_t asciiFor(char16_t c) {
    if ((c >= 0x2010 && c <= 0x2015) || c == 0x2212 || c == 0xFE63 || c == 0xFF0D) return u'-';
    if ((c >= 0x2018 && c <= 0x201B) || c == 0x2032 || c == 0xFF07) return u'\'';
    if ((c >= 0x201C && c <= 0x201F) || c == 0x2033 || c == 0xFF02) return u'"';
    return c;
}

// White space that is not a line break: tab and the space separators.
bool isBlank(QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; }

QString trimmedBlanks(const QString& text) {
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isBlank(text.at(start)))
        ++start;
    while (end > start && isBlank(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

QString squashed(const QString& text) {
    QString out = text.toLower();
    out.remove(u' ');
    out.remove(u'-');
    return out;
}

} // namespace

bool checksFixed(const QString& target) {
    static const QSet<QString> checked = {QStringLiteral("en"), QStringLiteral("zh"), QStringLiteral("ja"),
                                          QStringLiteral("ko")};
    return checked.contains(LanguageTag::languageCode(target));
}

QString normalize(const QString& text, const QString& target) {
    QString out = text;
    for (QChar& c : out)
        c = QChar(asciiFor(c.unicode()));
    if (auto half = ScriptTransform::toHalfwidth(out)) out = *half;
    const QString script = LanguageTag::maximalScript(target);
    std::optional<QString> converted;
    if (script == u"Hans" && LanguageTag::languageCode(target) == u"zh") {
        converted = ScriptTransform::toSimplified(out);
    } else if (script == u"Hant") {
        converted = ScriptTransform::toTraditional(out);
    }
    return converted ? *converted : out;
}

bool contains(const QString& text, const QString& term) {
    const QList<char32_t> scalars = Text::scalars(term);
    if (std::any_of(scalars.begin(), scalars.end(), UserGlossary::isUnspacedScript))
        return squashed(text).contains(squashed(term));
    const bool loose = term.contains(u' ') || term.contains(u'-');
    return !UserGlossary::occurrences(term, text, loose).isEmpty();
}

std::optional<GlossaryMatch> firstMissing(const QString& translation, const GlossaryHits& hits, const QString& target) {
    const QString text = normalize(translation, target);
    const bool fixedChecked = checksFixed(target);
    for (const GlossaryMatch& match : hits.all()) {
        if (!match.keeps && !fixedChecked) continue;
        const QString expected = trimmedBlanks(normalize(match.target, target));
        if (expected.isEmpty()) continue;
        if (!contains(text, expected)) return match;
    }
    return std::nullopt;
}

GlossaryOutcome outcome(const QString& translation, const GlossaryHits& hits, const QString& target) {
    if (hits.isEmpty()) return GlossaryOutcome::none();
    const auto missing = firstMissing(translation, hits, target);
    if (!missing) return GlossaryOutcome::applied();
    return GlossaryOutcome::missed(missing->source,
                                   missing->keeps ? std::nullopt : std::optional<QString>(missing->target));
}

} // namespace GlossaryCheck
