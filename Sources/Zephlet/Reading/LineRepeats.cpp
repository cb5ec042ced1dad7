#include "Zephlet/Reading/LineRepeats.h"

#include <algorithm>

#include "Foundation/Geometry.h"

namespace ReadingText {

QList<WholeLine> withoutRepeats(const QList<WholeLine>& lines) {
    const qsizetype n = lines.size();
    QList<QRectF> boxes;
    for (const WholeLine& line : lines)
        boxes.append(Geometry::standardized(line.box));
    const auto area = [](const QRectF& r) { return r.width() * r.height(); };
    // Whether line a gives way to line b.
    const auto weaker = [&](qsizetype a, qsizetype b) {
        if (lines[a].confidence != lines[b].confidence) return lines[a].confidence < lines[b].confidence;
        if (lines[a].first.size() != lines[b].first.size()) return lines[a].first.size() < lines[b].first.size();
        return a > b;
    };
    QList<bool> dropped(n, false);
    for (qsizetype a = 0; a < n; ++a)
        for (qsizetype b = a + 1; b < n; ++b) {
            if (dropped[a] || dropped[b]) continue;
            const QRectF both = boxes[a].intersected(boxes[b]);
            const double smaller = std::min(area(boxes[a]), area(boxes[b]));
            if (!(smaller > 0) || area(both) < 0.5 * smaller) continue;
            dropped[weaker(a, b) ? a : b] = true;
        }
    QList<WholeLine> out;
    for (qsizetype k = 0; k < n; ++k)
        if (!dropped[k]) out.append(lines[k]);
    return out;
}

} // namespace ReadingText
