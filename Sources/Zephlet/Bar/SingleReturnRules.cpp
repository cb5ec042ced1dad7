/*
 * Settles in separate steps who gets a held-back Return and keeps no state: the answers follow
 * from the arguments alone. An empty result from passAtLook means the look did not settle it, and
 * a retry from inputMethod becomes another answer only when it is asked again with changed
 * arguments, such as a larger elapsed.
 */
#include "Zephlet/Bar/SingleReturnRules.h"

namespace SingleReturn {

std::optional<QString> passAtLook(Look look, bool typed, bool noMiss, std::optional<bool> peekHasCJK) {
    const QString untyped = noMiss ? QStringLiteral("passed") : QStringLiteral("miss_elsewhere");
    switch (look) {
    case Look::native: return std::nullopt;
    case Look::released: return QStringLiteral("released");
    case Look::absent:
        // An empty peek equals neither true nor false, so without one an absent look passes here
        // while a typed, unchecked look goes on.
        if (peekHasCJK == true) return std::nullopt;
        return typed ? QStringLiteral("no_native") : untyped;
    case Look::unchecked:
        if (!typed) return untyped;
        if (peekHasCJK == false) return QStringLiteral("no_native");
        return std::nullopt;
    }
    return std::nullopt;
}

bool wantsPeek(Look look, bool modeOn, bool typed, bool nativeUsesCJK) {
    return modeOn && typed && nativeUsesCJK && (look == Look::absent || look == Look::unchecked);
}

Ime inputMethod(bool composingByKeys, bool candidate, std::optional<qint64> marked, bool endsInLetter, double elapsed) {
    const auto whileComposing = [&] {
        if (candidate) return Ime::pass;
        // The 1e-9 lets a time summed to just under 0.15 count as the limit.
        return elapsed < kImeLimit - 1e-9 ? Ime::retry : Ime::hold;
    };
    if (!marked) {
        if (composingByKeys) return whileComposing();
        return candidate && endsInLetter ? Ime::hold : Ime::goOn;
    }
    // Marked text that the keys do not account for gets a short wait: retry at 0.02 s, pass at
    // 0.03 s.
    if (*marked > 0) return composingByKeys || elapsed >= kImeRetry - 1e-9 ? Ime::pass : Ime::retry;
    return composingByKeys ? whileComposing() : Ime::goOn;
}

Range widened(const std::optional<Range>& segment, const Range& span) {
    if (!segment || segment->length == 0) return span;
    if (segment->location > span.end() || span.location > segment->end()) return *segment;
    // A segment 2..5 touching a span 5..9 gives location 2 and length 7.
    const qsizetype start = std::min(segment->location, span.location);
    const qsizetype end = std::max(segment->end(), span.end());
    return Range{start, end - start};
}

bool endsInLetter(const QString& text) {
    if (text.isEmpty()) return false;
    const QChar last = text.back();
    return (last >= QLatin1Char('a') && last <= QLatin1Char('z')) || (last >= QLatin1Char('A') && last <= QLatin1Char('Z')) ||
           last == QLatin1Char('\'');
}

} // namespace SingleReturn
