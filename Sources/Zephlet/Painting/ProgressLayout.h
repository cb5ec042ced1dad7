#pragma once

#include <QColor>
#include <QList>
#include <QObject>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>
#include <utility>

#include "Zephlet/Scene/WatchedWindow.h"

// The progress glow's geometry and colours, and the watch badge's text.
namespace ProgressLayout {

// The ring the glow runs along, in the overlay's coordinates (points, top
// left origin).
struct Ring {
    QRectF rect;
    double radius = 0;
    // The ring follows a watched region, which the selection outline
    // already borders: no base line of its own.
    bool hasOutline = false;
    bool operator==(const Ring&) const = default;
};

// The corner radius of an ordinary window here.
inline constexpr double windowRadius = 13;

// Around the watched pane or region (grown by 2, kept 1 inside the window;
// radius 6), else 3 inside the whole window when it is wider and higher
// than twice the window radius; else none.
std::optional<Ring> ring(const std::optional<QRectF>& area, const QSizeF& windowSize);

// The conic gradient of `beams` tapering beams: colours and their
// positions (0 ... 1 of a turn). Empty below one beam.
std::pair<QList<QColor>, QList<double>> sweepStops(int beams, const QColor& color);

// The watch badge: what the watch is doing, saying when only on-device
// translation is in use.
QString badgeText(WatchProgress progress, bool localOnly);

} // namespace ProgressLayout

// The present progress of the watch, for the selection outline and the
// badge. Main thread.
class WatchProgressModel final : public QObject {
    Q_OBJECT
public:
    static WatchProgressModel& shared();

    WatchProgress state() const { return m_state; }
    // Notifies only a change.
    void setState(WatchProgress state);

Q_SIGNALS:
    void stateChanged(WatchProgress state);

private:
    WatchProgress m_state = WatchProgress::idle;
};
