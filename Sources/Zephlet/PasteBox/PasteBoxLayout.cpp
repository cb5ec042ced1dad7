/*
 * Works out where new text continues after a measured draft, and how far baselines shift so that
 * CJK and other text share a line. Everything is computed from the arguments alone.
 */
#include "PasteBoxLayout.h"

#include <algorithm>
#include <cmath>

namespace PasteBox {

std::optional<DraftStart> draftStart(const Box& box, double lineHeight) {
    if (box.empty || !box.lastLineEnd || !(lineHeight > 0)) return std::nullopt;
    const QRectF& area = box.textArea;
    const double lines = std::floor(area.height() / lineHeight);
    const int lastLine = int(std::clamp(lines >= 2 ? lines : 1.0, 1.0, 1e6)) - 1;
    // Global points grow upwards: lines count down from the area's top.
    const double fromTop = std::floor((area.bottom() - box.lastLineEnd->y()) / lineHeight);
    const int line = std::isfinite(fromTop) ? int(std::clamp(fromTop, 0.0, double(lastLine))) : 0;
    double x = box.lastLineEnd->x() - area.left();
    if (!(x > 0)) x = 0; // negative or not a number
    x = std::min(x, std::max(0.0, area.width()));
    // With 300 wide, x at 290 and lines of 20, only 10 remain, so the text starts the next line,
    // which may lie past the area's last one.
    if (area.width() - x < lineHeight) return DraftStart{line + 1, 0};
    return DraftStart{line, x};
}

DraftRoom draftRoom(const std::optional<DraftStart>& start, double lineHeight) {
    if (!start) return {};
    return DraftRoom{start->line * lineHeight, start->x};
}

Baselines baselines(double naturalBaseline, double firstBaseline, double cjkBaselineDrop) {
    const double b = naturalBaseline;
    // For baselines 12 and 14.5 and a drop of 1, the shared baseline is ceil(15.5) = 16: a shift
    // of 4, then lifts of 1.5 and 0.5.
    const double t = std::ceil(std::max({b, firstBaseline, firstBaseline + cjkBaselineDrop})) - b;
    return Baselines{t, std::max(0.0, b + t - firstBaseline), std::max(0.0, b + t - (firstBaseline + cjkBaselineDrop))};
}

bool takesCjkLift(const QString& sequence) {
    if (sequence.isEmpty()) return false;
    // The first code point alone decides. An unpaired high surrogate keeps its own value, which is
    // in none of the ranges.
    const char32_t c = sequence.at(0).isHighSurrogate() && sequence.size() > 1
                           ? QChar::surrogateToUcs4(sequence.at(0), sequence.at(1))
                           : sequence.at(0).unicode();
    return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0x20000 && c <= 0x3134F);
}

} // namespace PasteBox
