#include "Zephlet/Painting/OverlayView.h"

#include <QConicalGradient>
#include <QLinearGradient>
#include <QtMath>
#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QPaintEngine>
#include <QPainterPath>
#include <QWindow>

#include <algorithm>
#include <array>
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

// Qt's gradients look their colours up in a table of this many entries.
constexpr int kGradientTable = 1024;

// One source-over step of premultiplied pixels, rounded as Qt's raster
// engine rounds it.
inline uint byteMul(uint x, uint a) {
    uint t = (x & 0xff00ff) * a;
    t = (t + ((t >> 8) & 0xff00ff) + 0x800080) >> 8;
    t &= 0xff00ff;
    x = ((x >> 8) & 0xff00ff) * a;
    x = (x + ((x >> 8) & 0xff00ff) + 0x800080);
    x &= 0xff00ff00;
    return x | t;
}

} // namespace

// The sweep of one ring at one device transform: the device pixels its line
// covers, each with its coverage and its direction from the centre, in a
// few strips along the ring (never the inside), and the base line below
// it. A frame only looks each covered pixel's colour up in the gradient's
// table and blends it, then copies the strips out: the look of the
// gradient pen (the same stroke, the same table, the same blending) for a
// small part of its cost, and no work for the painter's thread pool.
struct OverlayView::Sweep {
    struct Key {
        QRectF ring;
        double radius = 0;
        QRgb base = 0;
        bool hasBase = false;
        QGradientStops stops;
        QTransform device;
        bool operator==(const Key&) const = default;
    };
    struct Strip {
        QPoint at; // device pixels
        QImage below; // the base line, or nothing
        QImage frame;
    };
    struct Pixel {
        double direction; // atan2 of the pixel's centre from the ring's centre
        quint32 offset;   // into its strip's pixels
        quint8 strip;
        quint8 coverage;
    };
    Key key;
    std::array<QRgb, kGradientTable> table{};
    QList<Strip> strips;
    std::vector<Pixel> pixels;
};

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
    QColor base;
    if (!m_ring->hasOutline) {
        base = accent;
        base.setAlphaF(0.3f);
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
    if (drawSweep(painter, path, stops, 90 - m_turn * 360, base)) {
        painter.restore();
        return;
    }
    if (base.isValid()) {
        painter.setPen(QPen(base, 2));
        painter.drawPath(path);
    }
    painter.setPen(QPen(QBrush(sweep), 4));
    painter.drawPath(path);
    painter.restore();
}

bool OverlayView::drawSweep(QPainter& painter, const QPainterPath& path, const QGradientStops& stops, double angle,
                            const QColor& base) const {
    const QTransform device = painter.deviceTransform();
    if (device.type() > QTransform::TxScale || device.m11() != device.m22() || !(device.m11() > 0) || !painter.device())
        return false;
    const double dpr = painter.device()->devicePixelRatioF();
    if (!(dpr > 0)) return false;
    Sweep::Key key{m_ring->rect, m_ring->radius, base.isValid() ? base.rgba() : 0, base.isValid(), stops, device};
    if (!m_sweep || !(m_sweep->key == key)) {
        auto made = std::make_unique<Sweep>();
        made->key = key;
        // The table: a gradient with these stops laid along its entries,
        // each pixel on one entry's position.
        QImage line(kGradientTable, 1, QImage::Format_ARGB32_Premultiplied);
        line.fill(Qt::transparent);
        {
            QLinearGradient along(QPointF(0.5, 0), QPointF(kGradientTable - 0.5, 0));
            along.setStops(stops);
            QPainter p(&line);
            p.setCompositionMode(QPainter::CompositionMode_Source);
            p.fillRect(line.rect(), along);
        }
        std::copy_n(reinterpret_cast<const QRgb*>(line.constScanLine(0)), kGradientTable, made->table.begin());
        // Strips holding every pixel the 4-point line can touch: above and
        // below, deep enough for the rounded corners, and the sides between.
        const QRectF r = m_ring->rect;
        const double reach = 3;
        const double deep = m_ring->radius + reach;
        QList<QRectF> areas;
        // A ring too short for its top and bottom strips to stay apart is one
        // area: where they shared rows those pixels were blended twice.
        if (2 * deep >= r.height() || r.width() <= 2 * reach + 2) {
            areas = {r.adjusted(-reach, -reach, reach, reach)};
        } else {
            areas = {QRectF(r.left() - reach, r.top() - reach, r.width() + 2 * reach, deep + reach),
                     QRectF(r.left() - reach, r.bottom() - deep, r.width() + 2 * reach, deep + reach),
                     QRectF(r.left() - reach, r.top() + deep, 2 * reach, r.height() - 2 * deep),
                     QRectF(r.right() - reach, r.top() + deep, 2 * reach, r.height() - 2 * deep)};
        }
        // Device pixels, never overlapping: each strip's edges rounded out
        // where they face away from the others, and to the same pixel where
        // two meet.
        const QPointF centre = device.map(r.center());
        for (qsizetype i = 0; i < areas.size(); ++i) {
            const QRectF mapped = device.mapRect(areas[i]);
            int left = int(std::floor(mapped.left())) - 1, right = int(std::ceil(mapped.right())) + 1;
            int top = int(std::floor(mapped.top())) - 1, bottom = int(std::ceil(mapped.bottom())) + 1;
            if (areas.size() == 4) {
                const int topEnd = int(std::round(device.map(QPointF(0, r.top() + deep)).y()));
                const int bottomStart = int(std::round(device.map(QPointF(0, r.bottom() - deep)).y()));
                if (i == 0) bottom = topEnd;
                if (i == 1) top = bottomStart;
                if (i >= 2) {
                    top = topEnd;
                    bottom = bottomStart;
                }
            }
            if (right <= left || bottom <= top) continue;
            Sweep::Strip strip;
            strip.at = QPoint(left, top);
            QImage cover(right - left, bottom - top, QImage::Format_ARGB32_Premultiplied);
            cover.fill(Qt::transparent);
            {
                QPainter p(&cover);
                p.setRenderHint(QPainter::Antialiasing);
                p.setTransform(device * QTransform::fromTranslate(-left, -top));
                p.setPen(QPen(Qt::white, 4));
                p.setBrush(Qt::NoBrush);
                p.drawPath(path);
            }
            const quint8 index = quint8(made->strips.size());
            for (int y = 0; y < cover.height(); ++y) {
                const QRgb* row = reinterpret_cast<const QRgb*>(cover.constScanLine(y));
                for (int x = 0; x < cover.width(); ++x) {
                    const int a = qAlpha(row[x]);
                    if (a == 0) continue;
                    const double rx = left + x + 0.5 - centre.x();
                    const double ry = top + y + 0.5 - centre.y();
                    made->pixels.push_back({std::atan2(ry, rx), quint32(y * cover.width() + x), index, quint8(a)});
                }
            }
            // The base line, below the sweep.
            strip.below = QImage(cover.size(), QImage::Format_ARGB32_Premultiplied);
            strip.below.fill(Qt::transparent);
            if (base.isValid()) {
                QPainter p(&strip.below);
                p.setRenderHint(QPainter::Antialiasing);
                p.setTransform(device * QTransform::fromTranslate(-left, -top));
                p.setPen(QPen(base, 2));
                p.setBrush(Qt::NoBrush);
                p.drawPath(path);
            }
            strip.frame = strip.below.copy();
            made->strips.append(strip);
        }
        m_sweep = std::move(made);
    }
    // The frame: Qt's conical gradient takes 1 - (direction + start) / turn
    // of the table, repeating.
    const double start = qDegreesToRadians(angle);
    // Only the covered pixels change from frame to frame; the rest of each
    // strip keeps what is below the sweep.
    QList<QRgb*> bits;
    QList<const QRgb*> below;
    for (Sweep::Strip& strip : m_sweep->strips) {
        bits.append(reinterpret_cast<QRgb*>(strip.frame.bits()));
        below.append(reinterpret_cast<const QRgb*>(strip.below.constBits()));
    }
    for (const Sweep::Pixel& p : m_sweep->pixels) {
        const double t = 1 - (p.direction + start) / (2 * M_PI);
        int at = int(t * (kGradientTable - 1) + 0.5) % kGradientTable;
        if (at < 0) at += kGradientTable;
        const QRgb colour = m_sweep->table[std::size_t(at)];
        const uint s = p.coverage == 255 ? colour : byteMul(colour, p.coverage);
        bits[p.strip][p.offset] = s + byteMul(below[p.strip][p.offset], 255 - qAlpha(s));
    }
    painter.save();
    // Device pixels one for one, each strip within each rectangle of what
    // is being repainted: a copy clipped to one rectangle is a plain blit,
    // where a copy clipped to the region would be blended span by span
    // (and spread over the painter's threads).
    painter.setWorldTransform(dpr == 1 ? QTransform() : QTransform::fromScale(1 / dpr, 1 / dpr));
    const QRegion repainted = painter.paintEngine() ? painter.paintEngine()->systemClip() : QRegion();
    for (const Sweep::Strip& strip : m_sweep->strips) {
        const QRect area(strip.at, strip.frame.size());
        if (repainted.isEmpty()) {
            painter.drawImage(strip.at, strip.frame);
            continue;
        }
        for (const QRect& r : repainted) {
            const QRect part = r & area;
            if (part.isEmpty()) continue;
            painter.save();
            painter.setClipRect(part, Qt::IntersectClip);
            painter.drawImage(part.topLeft(), strip.frame, part.translated(-strip.at));
            painter.restore();
        }
    }
    painter.restore();
    return true;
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
