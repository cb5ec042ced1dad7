#include "Platform/Linux/AtspiScale.h"

#include <cmath>

namespace Platform::Linux::AtspiScale {

namespace {

// Ratios outside this range are not a toolkit's scale but a chance pairing.
constexpr double kLowest = 0.2;
constexpr double kHighest = 5.0;

// How far a reported length may be off the listed one times the ratio: both
// sides round to whole pixels, the reported one in the application's units.
double slack(double ratio) { return 1.5 + ratio; }

bool sizesAgree(const QRectF& reported, const QRectF& listed, double ratio) {
    return std::abs(reported.width() - ratio * listed.width()) <= slack(ratio) &&
           std::abs(reported.height() - ratio * listed.height()) <= slack(ratio);
}

bool placesAgree(const QRectF& reported, const QRectF& listed, double ratio) {
    return std::abs(reported.x() - ratio * listed.x()) <= slack(ratio) &&
           std::abs(reported.y() - ratio * listed.y()) <= slack(ratio);
}

// The ratio under which the two sizes agree, or none.
std::optional<double> sizeRatio(const QRectF& reported, const QRectF& listed) {
    if (!(reported.width() > 0 && reported.height() > 0 && listed.width() > 0 && listed.height() > 0))
        return std::nullopt;
    const double raw = (reported.width() + reported.height()) / (listed.width() + listed.height());
    if (!(raw >= kLowest && raw <= kHighest)) return std::nullopt;
    const double stepped = std::round(raw * 8) / 8;
    if (stepped > 0 && sizesAgree(reported, listed, stepped)) return stepped;
    if (sizesAgree(reported, listed, raw)) return raw;
    return std::nullopt;
}

} // namespace

std::optional<double> reportedPerQtUnit(const QList<QRectF>& reported, const QList<ListedWindow>& listed) {
    std::optional<double> placed, sized;
    double placedError = 0;
    bool sizesDiffer = false;
    for (const QRectF& r : reported) {
        for (const ListedWindow& w : listed) {
            for (const QRectF& f : {w.frame, w.outerFrame}) {
                const std::optional<double> ratio = sizeRatio(r, f);
                if (!ratio) continue;
                if (placesAgree(r, f, *ratio)) {
                    const double error = std::abs(r.x() - *ratio * f.x()) + std::abs(r.y() - *ratio * f.y()) +
                                         std::abs(r.width() - *ratio * f.width()) +
                                         std::abs(r.height() - *ratio * f.height());
                    if (!placed || error < placedError) {
                        placed = ratio;
                        placedError = error;
                    }
                } else if (!sized) {
                    sized = ratio;
                } else if (std::abs(*sized - *ratio) > 0.01 * *sized) {
                    sizesDiffer = true;
                }
            }
        }
    }
    if (placed) return placed;
    if (sized && !sizesDiffer) return sized;
    return std::nullopt;
}

} // namespace Platform::Linux::AtspiScale
