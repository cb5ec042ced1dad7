#include "Zephlet/Painting/ProgressLayout.h"

#include "Foundation/Geometry.h"
#include "Zephlet/Core/Localized.h"

namespace ProgressLayout {

std::optional<Ring> ring(const std::optional<QRectF>& area, const QSizeF& windowSize) {
    const QRectF bounds(QPointF(0, 0), windowSize);
    if (area) {
        const QRectF grown = Geometry::standardized(*area).adjusted(-2, -2, 2, 2);
        const QRectF inside = bounds.adjusted(1, 1, -1, -1);
        if (inside.width() >= 0 && inside.height() >= 0) {
            const std::optional<QRectF> clipped = Geometry::intersection(grown, inside);
            if (clipped && !clipped->isEmpty() && clipped->width() >= 2 && clipped->height() >= 2)
                return Ring{*clipped, 6, true};
        }
    }
    const QRectF inset = bounds.adjusted(3, 3, -3, -3);
    if (inset.width() > 2 * windowRadius && inset.height() > 2 * windowRadius) return Ring{inset, windowRadius, false};
    return std::nullopt;
}

std::pair<QList<QColor>, QList<double>> sweepStops(int beams, const QColor& color) {
    std::pair<QList<QColor>, QList<double>> out;
    if (beams < 1) return out;
    QColor clear = color;
    clear.setAlphaF(0);
    const double step = 1.0 / beams;
    for (int i = 0; i < beams; ++i) {
        const double start = i * step;
        out.first += {clear, clear, color, clear};
        out.second += {start, start + 0.45 * step, start + step - 0.03, start + step};
    }
    return out;
}

QString badgeText(WatchProgress progress, bool localOnly) {
    switch (progress) {
    case WatchProgress::reading: return tr_("Watch", "watch.badge.reading", "正在读这一屏…");
    case WatchProgress::translating:
        return localOnly ? tr_("Watch", "watch.badge.local.working", "本机正在翻译…")
                         : tr_("Watch", "watch.badge.working", "正在翻译…");
    case WatchProgress::idle:
        return localOnly ? tr_("Watch", "watch.badge.local", "本机翻译中") : tr_("Watch", "watch.badge", "翻译中");
    }
    return {};
}

} // namespace ProgressLayout

WatchProgressModel& WatchProgressModel::shared() {
    static WatchProgressModel* model = new WatchProgressModel;
    return *model;
}

void WatchProgressModel::setState(WatchProgress state) {
    if (state == m_state) return;
    m_state = state;
    Q_EMIT stateChanged(state);
}
