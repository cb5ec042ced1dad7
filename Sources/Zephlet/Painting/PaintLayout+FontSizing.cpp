// How big translations are painted: from the source lines' heights, or from
// the width per character of a short line of CJK text.
#include "Zephlet/Painting/PaintLayout.h"

#include <QStringView>

#include <algorithm>
#include <cmath>

#include "Zephlet/Reading/ReadingText.h"
#include "Zephlet/Text/CharacterClass.h"

namespace {

bool wideCJK(char32_t c) {
    return (c >= 0x3000 && c <= 0x30FF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) ||
           (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xFF00 && c <= 0xFFEF);
}

// Horizontal white space: line breaks do not count.
bool horizontalSpace(char32_t c) {
    if (c == U'\n' || c == U'\r' || c == 0x0B || c == 0x0C || c == 0x85 || c == 0x2028 || c == 0x2029) return false;
    return Text::isWhiteSpace(c);
}

} // namespace

namespace PaintLayout {

std::optional<double> cjkFontSize(const Segment& segment) {
    const double lineHeight = segment.lineHeight;
    if (!(lineHeight > 0) || !(segment.frame.height() < 1.5 * lineHeight)) return std::nullopt;
    qsizetype n = 0;
    for (const char32_t c : QStringView(segment.text).toUcs4()) {
        if (horizontalSpace(c)) continue;
        if (!wideCJK(c)) return std::nullopt;
        ++n;
    }
    if (n < 2) return std::nullopt;
    return segment.frame.width() / double(n);
}

double lineHeightFactor(const QString&) { return 1.0; }

double boxFontSize(const QList<Segment>& segments) {
    QList<double> estimates;
    for (const Segment& segment : segments) {
        const std::optional<double> cjk = cjkFontSize(segment);
        const double estimate = cjk ? *cjk / 0.9 : segment.lineHeight * lineHeightFactor(segment.text);
        if (estimate > 0) estimates.append(estimate);
    }
    const std::optional<double> median = ReadingText::median(estimates);
    if (!median) return 10;
    return std::clamp(0.9 * *median, 10.0, 48.0);
}

} // namespace PaintLayout
