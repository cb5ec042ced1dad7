#pragma once

#include <QHash>
#include <QList>
#include <QRegion>
#include <QSet>
#include <QGradient>
#include <QPainterPath>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

#include "Foundation/Scheduler.h"
#include "Zephlet/Painting/PaintBlock.h"
#include "Zephlet/Painting/ProgressLayout.h"

// A dot beside a segment that has no translation yet.
struct PaintMarker {
    enum class Kind { pending, unsure };
    QString id;
    Kind kind = Kind::pending;
    QRectF rect;
    bool operator==(const PaintMarker&) const = default;
};

// Draws translation blocks over a watched window: each block an opaque
// patch in the colour of the text's background with the translation on
// it, dots beside segments still waiting, nothing where other windows
// cover the watched one, new blocks fading in, and the progress glow.
// Coordinates are points from the watched window's top-left corner.
//
// Only what changed is repainted: every change marks the rectangles it
// touches (grown by 1 point so anti-aliased edges go too), and a repaint
// draws only what meets them. Tests read the marked rectangles.
class OverlayView final : public QWidget {
    Q_OBJECT
public:
    explicit OverlayView(QWidget* parent = nullptr);
    ~OverlayView() override;

    void setBlocks(const QList<PaintBlock>& blocks);
    const QList<PaintBlock>& blocks() const { return m_blocks; }
    void setMarkers(const QList<PaintMarker>& markers);
    const QList<PaintMarker>& markers() const { return m_markers; }
    void setCovered(const QList<QRectF>& covered);
    const QList<QRectF>& covered() const { return m_covered; }
    // Blocks and markers hidden (the peek, a hidden overlay); the glow
    // stays. Marks the whole view when it changes.
    void setDrawsBlocks(bool on);
    bool drawsBlocks() const { return m_drawsBlocks; }
    bool fadesIn = true;

    // Covered: some covered rectangle overlaps it by more than 2 points
    // both ways.
    bool isCovered(const QRectF& rect) const;

    // The progress glow: state and ring (idle or no ring hides it).
    void applyGlow(WatchProgress state, const std::optional<ProgressLayout::Ring>& ring);
    WatchProgress glowState() const { return m_glowState; }
    const std::optional<ProgressLayout::Ring>& glowRing() const { return m_ring; }
    // Without a compositing manager nothing can be translucent: the glow is
    // a plain line and the window is shaped to what is drawn.
    void setCompositing(bool on);
    bool compositing() const { return m_compositing; }
    // With reduce motion the beams stand still.
    void setReduceMotion(bool on);
    // The glow's turn, 0 ... 1 (tests).
    double glowTurn() const { return m_turn; }
    bool glowSpinning() const { return m_spin.isValid() && !m_spin.isCancelled(); }

    // Ends fades and the glow's timer (the painter stops).
    void stopTimers();
    // Fade opacity of a block now: 1 without a running fade.
    double fadeOpacity(const QString& id) const;
    bool fading() const { return !m_fades.isEmpty(); }

    // Tool-tip bookkeeping: the full text of each truncated block. A window
    // that ignores the mouse never shows them; kept for the hover's lookup.
    struct Tip {
        QRectF rect;
        QString text;
        bool operator==(const Tip&) const = default;
    };
    const QList<Tip>& tips() const { return m_tips; }

    // Draws what meets `dirty` (points) at `scale` device pixels a point.
    void draw(QPainter& painter, const QRectF& dirty, double scale) const;
    // The region drawn on: patches grown by one device pixel, markers and
    // the glow's band (the window's shape without a compositor).
    QRegion drawnRegion(double scale) const;

    // Every rectangle marked for repaint since the last take (tests).
    QList<QRectF> takeMarked();

Q_SIGNALS:
    // What is drawn changed in extent (the shape must follow).
    void shapeChanged();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void mark(const QRectF& rect);
    void startFades(const QStringList& ids);
    void stepFades();
    void updateTips();
    void updateSpin();
    void markRing();
    void drawGlow(QPainter& painter) const;
    // The turning sweep from pixels worked out once per ring, colour and
    // device transform; false where the painter's transform is not a plain
    // scale and shift (the caller draws it with the gradient then).
    bool drawSweep(QPainter& painter, const QPainterPath& path, const QGradientStops& stops, double angle,
                   const QColor& base) const;
    // What `draw` puts below the glow: cleared, blocks and markers.
    void drawBelowGlow(QPainter& painter, const QRectF& dirty, double scale) const;
    double scale() const;

    QList<PaintBlock> m_blocks;
    bool m_drawsBlocks = true;
    QList<QRectF> m_covered;
    QList<PaintMarker> m_markers;
    QList<Tip> m_tips;
    QHash<QString, double> m_fades;
    Platform::TimerHandle m_fadeTimer;
    QList<QRectF> m_marked;

    WatchProgress m_glowState = WatchProgress::idle;
    std::optional<ProgressLayout::Ring> m_ring;
    bool m_compositing = true;
    bool m_reduceMotion = false;
    double m_turn = 0;
    double m_spinStart = 0;
    Platform::TimerHandle m_spin;
    struct Sweep;
    mutable std::unique_ptr<Sweep> m_sweep;
};
