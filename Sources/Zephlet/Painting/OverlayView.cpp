#include "Zephlet/Painting/OverlayView.h"

#include <QConicalGradient>
#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <memory>

#include "Foundation/Geometry.h"
#include "Platform/Platform.h"
#include "Zephlet/Painting/PaintDrawing.h"
#include "Zephlet/Views/Appearance.h"

namespace {

constexpr double fadeSeconds = 0.2;
constexpr double turnSeconds = 2.2;
// Frames of the glow a second: enough for a slow turn, cheap on a desktop
// without a compositor's rotation.
constexpr double glowFrames = 30;

QRectF grown(const QRectF& rect, double by) { return rect.adjusted(-by, -by, by, by); }

QStringList segmentIDs(const QString& blockID) { return blockID.split(QChar(u'\u001E')); }

// The ring's band: four strips 3 points either side of its edge.
QList<QRectF> ringBand(const QRectF& r) {
    return {QRectF(r.left() - 3, r.top() - 3, r.width() + 6, 6), QRectF(r.left() - 3, r.bottom() - 3, r.width() + 6, 6),
            QRectF(r.left() - 3, r.top() - 3, 6, r.height() + 6), QRectF(r.right() - 3, r.top() - 3, 6, r.height() + 6)};
}

} // namespace

OverlayView::OverlayView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setAutoFillBackground(false);
}

OverlayView::~OverlayView() { stopTimers(); }

void OverlayView::stopTimers() {
    m_fades.clear();
    m_fadeTimer.cancel();
    m_fadeTimer = {};
    m_spin.cancel();
    m_spin = {};
}

double OverlayView::scale() const {
    const QWidget* top = window();
    if (!top || !top->windowHandle()) return 2;
    return std::max(1.0, devicePixelRatioF());
}

void OverlayView::mark(const QRectF& rect) {
    m_marked.append(rect);
    update(rect.toAlignedRect());
}

QList<QRectF> OverlayView::takeMarked() { return std::exchange(m_marked, {}); }

bool OverlayView::isCovered(const QRectF& rect) const {
    for (const QRectF& c : m_covered) {
        const std::optional<QRectF> overlap = Geometry::intersection(c, rect);
        if (overlap && overlap->width() > 2 && overlap->height() > 2) return true;
    }
    return false;
}

void OverlayView::setDrawsBlocks(bool on) {
    if (on == m_drawsBlocks) return;
    m_drawsBlocks = on;
    mark(QRectF(rect()));
    Q_EMIT shapeChanged();
}

void OverlayView::setBlocks(const QList<PaintBlock>& blocks) {
    QSet<QString> shown;
    if (m_drawsBlocks)
        for (const PaintBlock& b : m_blocks)
            if (!isCovered(b.rect))
                for (const QString& id : segmentIDs(b.id)) shown.insert(id);
    QHash<QString, const PaintBlock*> old;
    for (const PaintBlock& b : m_blocks) old.insert(b.id, &b);
    QSet<QString> newIDs;
    for (const PaintBlock& b : blocks) newIDs.insert(b.id);

    QList<QRectF> changed;
    for (const PaintBlock& b : blocks) {
        const PaintBlock* before = old.value(b.id);
        if (before && *before == b) continue;
        changed.append(grown(b.rect, 1));
        if (before) changed.append(grown(before->rect, 1));
    }
    for (const PaintBlock& b : m_blocks)
        if (!newIDs.contains(b.id)) changed.append(grown(b.rect, 1));

    m_blocks = blocks;
    for (const QRectF& r : changed) mark(r);
    updateTips();
    for (auto it = m_fades.begin(); it != m_fades.end();) it = newIDs.contains(it.key()) ? std::next(it) : m_fades.erase(it);
    QStringList fresh;
    for (const PaintBlock& b : m_blocks) {
        if (isCovered(b.rect)) continue;
        const QStringList ids = segmentIDs(b.id);
        if (std::none_of(ids.begin(), ids.end(), [&](const QString& id) { return shown.contains(id); })) fresh.append(b.id);
    }
    startFades(fresh);
    if (!changed.isEmpty()) Q_EMIT shapeChanged();
}

void OverlayView::setMarkers(const QList<PaintMarker>& markers) {
    if (markers == m_markers) return;
    QList<QRectF> changed;
    for (const PaintMarker& m : m_markers) changed.append(grown(m.rect, 1));
    for (const PaintMarker& m : markers) changed.append(grown(m.rect, 1));
    m_markers = markers;
    for (const QRectF& r : changed) mark(r);
    Q_EMIT shapeChanged();
}

void OverlayView::setCovered(const QList<QRectF>& covered) {
    if (covered == m_covered) return;
    QSet<QString> before;
    for (const PaintBlock& b : m_blocks)
        if (isCovered(b.rect)) before.insert(b.id);
    QList<bool> markersBefore;
    for (const PaintMarker& m : m_markers) markersBefore.append(isCovered(m.rect));
    m_covered = covered;
    QStringList revealed;
    for (const PaintBlock& b : m_blocks) {
        const bool now = isCovered(b.rect);
        if (now != before.contains(b.id)) mark(grown(b.rect, 1));
        if (before.contains(b.id) && !now) revealed.append(b.id);
    }
    for (qsizetype i = 0; i < m_markers.size(); ++i)
        if (isCovered(m_markers[i].rect) != markersBefore[i]) mark(grown(m_markers[i].rect, 1));
    startFades(revealed);
    Q_EMIT shapeChanged();
}

void OverlayView::startFades(const QStringList& ids) {
    if (!fadesIn || ids.isEmpty()) return;
    const double now = Platform::clock().monotonic();
    for (const QString& id : ids) m_fades.insert(id, now);
    if (m_fadeTimer.isValid() && !m_fadeTimer.isCancelled()) return;
    QPointer<OverlayView> weak = this;
    m_fadeTimer = Platform::scheduler().every(1.0 / 60, [weak] {
        if (weak) weak->stepFades();
    });
}

void OverlayView::stepFades() {
    const double now = Platform::clock().monotonic();
    for (const PaintBlock& b : m_blocks)
        if (m_fades.contains(b.id)) mark(grown(b.rect, 1));
    for (auto it = m_fades.begin(); it != m_fades.end();)
        it = now - it.value() >= fadeSeconds ? m_fades.erase(it) : std::next(it);
    if (m_fades.isEmpty()) {
        m_fadeTimer.cancel();
        m_fadeTimer = {};
    }
}

double OverlayView::fadeOpacity(const QString& id) const {
    const auto it = m_fades.constFind(id);
    if (it == m_fades.constEnd()) return 1;
    return std::clamp((Platform::clock().monotonic() - it.value()) / fadeSeconds, 0.0, 1.0);
}

void OverlayView::updateTips() {
    QList<Tip> tips;
    for (const PaintBlock& b : m_blocks)
        if (b.truncated) tips.append({b.rect, b.fullText});
    if (tips != m_tips) m_tips = tips;
}

void OverlayView::applyGlow(WatchProgress state, const std::optional<ProgressLayout::Ring>& ring) {
    if (!ring || state == WatchProgress::idle) {
        state = WatchProgress::idle;
    }
    const std::optional<ProgressLayout::Ring> shown = state == WatchProgress::idle ? std::nullopt : ring;
    if (state == m_glowState && shown == m_ring) return;
    markRing();
    m_glowState = state;
    m_ring = shown;
    markRing();
    updateSpin();
    Q_EMIT shapeChanged();
}

void OverlayView::setCompositing(bool on) {
    if (on == m_compositing) return;
    m_compositing = on;
    markRing();
    updateSpin();
}

void OverlayView::setReduceMotion(bool on) {
    if (on == m_reduceMotion) return;
    m_reduceMotion = on;
    updateSpin();
}

void OverlayView::markRing() {
    if (!m_ring) return;
    for (const QRectF& r : ringBand(m_ring->rect)) mark(r);
}

void OverlayView::updateSpin() {
    const bool spins = m_ring && m_glowState != WatchProgress::idle && m_compositing && !m_reduceMotion;
    if (!spins) {
        m_spin.cancel();
        m_spin = {};
        return;
    }
    if (glowSpinning()) return;
    m_spinStart = Platform::clock().monotonic() - m_turn * turnSeconds;
    QPointer<OverlayView> weak = this;
    m_spin = Platform::scheduler().every(1.0 / glowFrames, [weak] {
        if (!weak) return;
        const double elapsed = Platform::clock().monotonic() - weak->m_spinStart;
        weak->m_turn = std::fmod(elapsed / turnSeconds, 1.0);
        weak->markRing();
    });
}

void OverlayView::drawGlow(QPainter& painter) const {
    if (!m_ring || m_glowState == WatchProgress::idle) return;
    const QColor accent = Appearance::accent(QGuiApplication::palette());
    QPainterPath path;
    path.addRoundedRect(m_ring->rect, m_ring->radius, m_ring->radius);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    if (!m_compositing) {
        // Nothing translucent without a compositor: a plain line.
        painter.setPen(QPen(accent, 2));
        painter.drawPath(path);
        painter.restore();
        return;
    }
    if (!m_ring->hasOutline) {
        QColor base = accent;
        base.setAlphaF(0.3f);
        painter.setPen(QPen(base, 2));
        painter.drawPath(path);
    }
    const int beams = m_glowState == WatchProgress::reading ? 1 : 2;
    const auto [colors, locations] = ProgressLayout::sweepStops(beams, accent);
    // The sweep turns clockwise from the top.
    QConicalGradient sweep(m_ring->rect.center(), 90 - m_turn * 360);
    QGradientStops stops;
    for (qsizetype i = 0; i < colors.size(); ++i) {
        // Qt's conical gradient runs counter-clockwise: mirror the stops.
        stops.append({1.0 - locations[i], colors[i]});
    }
    std::sort(stops.begin(), stops.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    sweep.setStops(stops);
    painter.setPen(QPen(QBrush(sweep), 4));
    painter.drawPath(path);
    painter.restore();
}

void OverlayView::draw(QPainter& painter, const QRectF& dirty, double scale) const {
    drawBelowGlow(painter, dirty, scale);
    drawGlow(painter);
}

void OverlayView::drawBelowGlow(QPainter& painter, const QRectF& dirty, double scale) const {
    painter.save();
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(dirty, Qt::transparent);
    painter.restore();
    const double pixel = 1.0 / std::max(scale, 1.0);
    if (m_drawsBlocks) {
        for (const PaintBlock& b : m_blocks) {
            if (isCovered(b.rect) || !grown(b.rect, 1).intersects(dirty)) continue;
            const double opacity = fadeOpacity(b.id);
            if (opacity >= 1) {
                PaintDrawing::block(painter, b, pixel, !m_compositing);
                continue;
            }
            // Patch and text fade as one picture.
            const QRectF area = PaintDrawing::patchRect(b.rect, pixel, !m_compositing);
            QImage layer((area.size() * scale).toSize() + QSize(1, 1), QImage::Format_ARGB32_Premultiplied);
            layer.setDevicePixelRatio(scale);
            layer.fill(Qt::transparent);
            QPainter layerPainter(&layer);
            layerPainter.translate(-area.topLeft());
            PaintDrawing::block(layerPainter, b, pixel, !m_compositing);
            layerPainter.end();
            painter.save();
            painter.setOpacity(opacity);
            painter.drawImage(area.topLeft(), layer);
            painter.restore();
        }
        for (const PaintMarker& m : m_markers) {
            if (isCovered(m.rect) || !m.rect.intersects(dirty)) continue;
            QColor color = m.kind == PaintMarker::Kind::unsure ? Appearance::orange(QGuiApplication::palette())
                                                                : Appearance::accent(QGuiApplication::palette());
            if (m.kind == PaintMarker::Kind::pending) color.setAlphaF(0.55f);
            painter.save();
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(color);
            painter.drawEllipse(m.rect);
            painter.restore();
        }
    }
}

QRegion OverlayView::drawnRegion(double scale) const {
    QRegion region;
    const double pixel = 1.0 / std::max(scale, 1.0);
    if (m_drawsBlocks) {
        for (const PaintBlock& b : m_blocks)
            if (!isCovered(b.rect)) region += PaintDrawing::patchRect(b.rect, pixel, true).toAlignedRect();
        for (const PaintMarker& m : m_markers)
            if (!isCovered(m.rect)) region += m.rect.toAlignedRect();
    }
    if (m_ring && m_glowState != WatchProgress::idle) {
        // The band the ring's line covers, and no more (its inside stays
        // clear).
        const QRectF r = m_ring->rect;
        for (const QRectF& strip : {QRectF(r.left() - 2, r.top() - 2, r.width() + 4, 4),
                                    QRectF(r.left() - 2, r.bottom() - 2, r.width() + 4, 4),
                                    QRectF(r.left() - 2, r.top() - 2, 4, r.height() + 4),
                                    QRectF(r.right() - 2, r.top() - 2, 4, r.height() + 4)})
            region += strip.toAlignedRect();
    }
    return region;
}

void OverlayView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const double pixels = scale();
    const QRegion& region = event->region();
    long long area = 0;
    for (const QRect& r : region)
        area += (long long)r.width() * r.height();
    const QRect bounds = region.boundingRect();
    // A glow step marks only the ring's four thin strips, whose bounding
    // rectangle is the whole view: what lies below the glow is drawn piece
    // by piece (each clipped to itself; the pieces never overlap), so the
    // blocks away from the ring are not drawn at all, and the ring once,
    // clipped to the marked region. Every pixel gets what one pass over
    // the bounding rectangle would give it, in the same order.
    if (region.rectCount() > 1 && 2 * area < (long long)bounds.width() * bounds.height()) {
        for (const QRect& r : region) {
            painter.save();
            painter.setClipRect(r, Qt::IntersectClip);
            drawBelowGlow(painter, QRectF(r), pixels);
            painter.restore();
        }
        drawGlow(painter);
        return;
    }
    draw(painter, QRectF(event->rect()), pixels);
}
