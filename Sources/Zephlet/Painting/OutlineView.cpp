/*
 * Strokes one rounded rectangle on a widget that lets the mouse through and has no background of
 * its own. The setters store their value and ask for a repaint only when it differs, and
 * paintEvent redraws from that state alone. drawnRegion derives a ring from the same rectangle,
 * for a window that has to be cut to shape.
 */
#include "Zephlet/Painting/OutlineView.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>

#include "Zephlet/Painting/EdgeInk.h"

namespace {

QPainterPath rounded(const QRectF& rect) {
    QPainterPath path;
    path.addRoundedRect(rect, OutlineView::kRadius, OutlineView::kRadius);
    return path;
}

QColor accentColor() { return QGuiApplication::palette().color(QPalette::Highlight); }

} // namespace

OutlineView::OutlineView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
}

bool OutlineView::setPath(const std::optional<QRectF>& path) {
    if (path == m_path) return false;
    m_path = path;
    update();
    return true;
}

void OutlineView::setDimmed(bool dimmed) {
    if (dimmed == m_dimmed) return;
    m_dimmed = dimmed;
    update();
}

QRegion OutlineView::drawnRegion() const {
    if (!m_path) return {};
    // The stroke (and the two-tone ink's outer and inner lines) lies within
    // a few pixels either side of the path.
    const double reach = kLineWidth + 2;
    // With a line width of 2 the reach is 4: a path of 100 by 50 at (10, 10) gives an outer
    // rectangle of 108 by 58 at (6, 6) and a hole of 92 by 42 at (14, 14).
    const QRect outer = m_path->adjusted(-reach, -reach, reach, reach).toAlignedRect();
    const QRectF innerF = m_path->adjusted(reach, reach, -reach, -reach);
    QRegion ring(outer);
    // A path no more than twice the reach wide or high leaves no hole, so the whole outer
    // rectangle stays.
    if (innerF.width() > 0 && innerF.height() > 0) ring -= QRegion(innerF.toAlignedRect());
    return ring;
}

void OutlineView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    // Source mode replaces the old pixels with clear ones; blending transparent over them would
    // leave the previous outline standing.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(event->rect(), Qt::transparent);
    if (!m_path) return;
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor accent = accentColor();
    EdgeInk::choose(accent).stroke(painter, rounded(*m_path), kLineWidth, m_dimmed ? kDimmedAlpha : 1.0, accent);
}

void OutlineView::changeEvent(QEvent* event) {
    // The accent colour may have changed with the desktop's colours.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange) update();
    QWidget::changeEvent(event);
}
