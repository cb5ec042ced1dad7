#include "Zephlet/Text/PlatformRegex.h"

#include <unicode/uchar.h>

#include "Zephlet/Text/RegexCache.h"

namespace PlatformRegex {

QString dialect(const QString& pattern) {
    // PCRE2's \s also takes U+180E; spell the set out as White_Space.
    if (!pattern.contains(QLatin1Char('\\'))) return pattern;
    QString out;
    out.reserve(pattern.size() + 16);
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        if (c == QLatin1Char('\\') && i + 1 < pattern.size()) {
            const QChar next = pattern.at(i + 1);
            if (next == QLatin1Char('s'))
                out += QStringLiteral("\\p{White_Space}");
            else if (next == QLatin1Char('S'))
                out += QStringLiteral("\\P{White_Space}");
            else {
                out += c;
                out += next;
            }
            ++i;
            continue;
        }
        out += c;
    }
    return out;
}

namespace {

QRegularExpression::PatternOptions optionsFor(bool anchorsMatchLines, bool caseInsensitive) {
    QRegularExpression::PatternOptions options;
    if (anchorsMatchLines) options |= QRegularExpression::MultilineOption;
    if (caseInsensitive) options |= QRegularExpression::CaseInsensitiveOption;
    return options;
}

// (*ANY): every Unicode line terminator ends a line, for ^ and $ alike. A
// pattern is text like any other: an unpaired surrogate in it would make it
// invalid.
QString prepared(const QString& pattern) { return QStringLiteral("(*ANY)") + dialect(matchable(pattern)); }

} // namespace

QRegularExpression get(const QString& pattern, bool anchorsMatchLines, bool caseInsensitive) {
    return RegexCache::get(prepared(pattern), optionsFor(anchorsMatchLines, caseInsensitive));
}

QRegularExpression compile(const QString& pattern, bool anchorsMatchLines, bool caseInsensitive) {
    return QRegularExpression(prepared(pattern), optionsFor(anchorsMatchLines, caseInsensitive) |
                                                     QRegularExpression::UseUnicodePropertiesOption);
}

bool isWhiteSpace(char32_t scalar) { return u_hasBinaryProperty(UChar32(scalar), UCHAR_WHITE_SPACE); }

QString matchable(const QString& text) {
    const QChar* data = text.constData();
    const qsizetype n = text.size();
    qsizetype i = 0;
    for (; i < n; ++i) {
        if (!data[i].isSurrogate()) continue;
        if (data[i].isHighSurrogate() && i + 1 < n && data[i + 1].isLowSurrogate()) {
            ++i;
            continue;
        }
        break;
    }
    if (i == n) return text;
    QString copy = text;
    for (qsizetype j = i; j < n; ++j) {
        const QChar c = copy.at(j);
        if (!c.isSurrogate()) continue;
        if (c.isHighSurrogate() && j + 1 < n && copy.at(j + 1).isLowSurrogate()) {
            ++j;
            continue;
        }
        copy[j] = QChar(0xFFFD);
    }
    return copy;
}

QString trimmedEnd(const QString& text) {
    qsizetype end = text.size();
    while (end > 0) {
        const QChar c = text.at(end - 1);
        char32_t scalar = c.unicode();
        qsizetype width = 1;
        if (c.isLowSurrogate() && end >= 2 && text.at(end - 2).isHighSurrogate()) {
            scalar = QChar::surrogateToUcs4(text.at(end - 2), c);
            width = 2;
        }
        if (!isWhiteSpace(scalar)) break;
        end -= width;
    }
    return end == text.size() ? text : text.left(end);
}

} // namespace PlatformRegex
