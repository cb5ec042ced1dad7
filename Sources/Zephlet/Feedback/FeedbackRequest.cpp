/*
 * Turns a message, a reply address and the installation facts into the JSON body of a feedback
 * request, and supplies the text rules around it. body() trims the message, clips it, serialises
 * everything and repeats with a smaller clip until the result fits the byte limit. Message lengths
 * are counted in Unicode scalars, while the body limit is in bytes, which is why the loop has to
 * measure real output. The only shared state is the address pattern, compiled on first use.
 */
#include "Zephlet/Feedback/FeedbackRequest.h"

#include <QMap>

#include <unicode/regex.h>
#include <unicode/uchar.h>

#include <memory>

#include "Zephlet/Feedback/FeedbackInfo.h"
#include "Zephlet/Text/Text.h"

namespace FeedbackRequest {

namespace {

// Works on the White_Space property, so a zero-width space (U+200B), which lacks it, is not
// trimmed.
bool trimmable(char32_t c) { return u_isUWhiteSpace(UChar32(c)) || c == 0x85 || c == 0x2028 || c == 0x2029; }

const char16_t kEmailPattern[] =
    u"\\A[A-Za-z0-9._%+'-]+@[\\p{L}\\p{N}](?:[\\p{L}\\p{M}\\p{N}-]*[\\p{L}\\p{M}\\p{N}])?"
    u"(?:\\.[\\p{L}\\p{N}](?:[\\p{L}\\p{M}\\p{N}-]*[\\p{L}\\p{M}\\p{N}])?)+\\z";

// Compiled once; ICU patterns are safe to share, matchers are not.
const icu::RegexPattern* emailPattern() {
    static const std::unique_ptr<icu::RegexPattern> pattern = [] {
        UErrorCode status = U_ZERO_ERROR;
        UParseError parse{};
        std::unique_ptr<icu::RegexPattern> p(
            icu::RegexPattern::compile(icu::UnicodeString(kEmailPattern), 0, parse, status));
        // A failed compilation is remembered as null, and emailMatches() then answers false for
        // every address.
        return U_SUCCESS(status) ? std::move(p) : nullptr;
    }();
    return pattern.get();
}

// One scalar as UTF-8, written straight into the body: a temporary string
// per character made a long message cost several milliseconds.
void appendUtf8(QByteArray& out, char32_t c) {
    // The first byte carries the length mark and the top bits, each further byte six more bits.
    // U+4E2D takes the three-byte branch and becomes E4 B8 AD.
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

void appendEscaped(QByteArray& out, const QString& text) {
    // Three bytes per UTF-16 unit covers unescaped text, since a surrogate pair needs four bytes
    // for two units; the 2 is for the quotes. Text with many escapes can exceed this, and the
    // array then grows.
    out.reserve(out.size() + text.size() * 3 + 2);
    out += '"';
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text.at(i).unicode();
        const bool paired = QChar::isHighSurrogate(u) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
        if (paired) {
            appendUtf8(out, QChar::surrogateToUcs4(u, text.at(i + 1).unicode()));
            ++i;
            continue;
        }
        switch (u) {
        case u'"': out += "\\\""; continue;
        case u'\\': out += "\\\\"; continue;
        case u'\n': out += "\\n"; continue;
        case u'\r': out += "\\r"; continue;
        case u'\t': out += "\\t"; continue;
        case u'\b': out += "\\b"; continue;
        case u'\f': out += "\\f"; continue;
        default: break;
        }
        // Control characters must be escaped; a lone surrogate has no UTF-8
        // form, so it travels escaped too rather than being lost.
        if (u < 0x20 || QChar::isSurrogate(u)) {
            static const char hex[] = "0123456789abcdef";
            out += "\\u";
            for (int shift = 12; shift >= 0; shift -= 4) out += hex[(u >> shift) & 0xF];
            continue;
        }
        appendUtf8(out, u);
    }
    out += '"';
}

// QMap iterates in key order, which is what gives the body its sorted keys.
QByteArray serialise(const QMap<QString, QString>& map) {
    QByteArray out = "{";
    bool first = true;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        if (!first) out += ',';
        first = false;
        appendEscaped(out, it.key());
        out += ':';
        appendEscaped(out, it.value());
    }
    out += '}';
    return out;
}

} // namespace

// Moves over whole scalars from both ends, so a surrogate pair is tested as one character and
// never cut in half. Text made up entirely of white space comes back empty.
QString trimmed(const QString& text) {
    qsizetype start = 0;
    qsizetype end = text.size();
    auto scalarAt = [&](qsizetype i) -> char32_t {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            return QChar::surrogateToUcs4(c, text.at(i + 1));
        return c.unicode();
    };
    while (start < end && trimmable(scalarAt(start)))
        start += QChar::requiresSurrogates(scalarAt(start)) ? 2 : 1;
    while (end > start) {
        const QChar last = text.at(end - 1);
        qsizetype from = end - 1;
        if (last.isLowSurrogate() && from > start && text.at(from - 1).isHighSurrogate()) --from;
        if (!trimmable(scalarAt(from))) break;
        end = from;
    }
    return text.mid(start, end - start);
}

bool emailMatches(const QString& address) {
    const icu::RegexPattern* pattern = emailPattern();
    if (!pattern) return false;
    UErrorCode status = U_ZERO_ERROR;
    // The matcher keeps a reference to this string instead of a copy, so it must be declared
    // before the matcher and outlive it.
    const icu::UnicodeString input(reinterpret_cast<const char16_t*>(address.utf16()), int32_t(address.size()));
    std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(input, status));
    if (U_FAILURE(status) || !matcher) return false;
    const bool found = matcher->find(status);
    return U_SUCCESS(status) && found;
}

qsizetype length(const QString& text) { return Text::scalarCount(trimmed(text)); }

// A character that would pass the limit is left out whole. With a limit of 5 and characters of two
// scalars each, the total runs 2, 4, 6, and the first two characters are kept.
QString clip(const QString& text, qsizetype limit) {
    if (Text::scalarCount(text) <= limit) return text;
    qsizetype total = 0;
    qsizetype end = 0;
    for (const Text::Range& r : Text::characterRanges(text)) {
        // Scalars of the character: its code units less the second halves
        // of surrogate pairs, counted in place.
        qsizetype scalars = r.length;
        for (qsizetype i = r.location + 1; i < r.end(); ++i)
            if (text.at(i).isLowSurrogate() && text.at(i - 1).isHighSurrogate()) --scalars;
        total += scalars;
        if (total > limit) break;
        end = r.end();
    }
    return text.left(end);
}

QString buildDigits(const QString& build) {
    QString digits;
    for (QChar c : build) {
        if (c.unicode() >= u'0' && c.unicode() <= u'9') digits += c;
        if (digits.size() == kMaxBuildDigits) break;
    }
    return digits.isEmpty() ? QStringLiteral("0") : digits;
}

QByteArray body(const QString& message, const QString& email, const FeedbackInfo& info) {
    const QString text = trimmed(message);
    QMap<QString, QString> map{
        {QStringLiteral("version"), info.version},
        {QStringLiteral("build"), buildDigits(info.build)},
        {QStringLiteral("edition"), info.edition == FeedbackInfo::Edition::website ? QStringLiteral("website")
                                                                                   : QStringLiteral("appstore")},
        {QStringLiteral("os"), clip(info.os, kMaxOS)},
        {QStringLiteral("lang"), info.lang},
    };
    if (!email.isEmpty()) map.insert(QStringLiteral("email"), email);
    qsizetype budget = kMaxMessage;
    for (;;) {
        map.insert(QStringLiteral("message"), clip(text, budget));
        const QByteArray out = serialise(map);
        if (out.size() <= kMaxBody || budget == 0) return out;
        budget = std::max<qsizetype>(0, budget - (out.size() - (kMaxBody - 5)) / 6);
    }
}

} // namespace FeedbackRequest
