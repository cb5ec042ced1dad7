/*
 * Draws a capture with its translation covers and markers, and keeps one child text view per block
 * above that drawing. Everything is stored in points of the capture and converted by the page's
 * current size, so a resize needs no new data: painting rescales, and resizeEvent places the text
 * views again. update() replaces the stored lists together, because painting and the painted
 * region pair covers with blocks by index. Peeking hides the child views and stops painting after
 * the picture, but keeps the stored state.
 */
#include "Zephlet/CaptureView/CaptureCanvasView.h"

#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QPainter>

#include "Zephlet/CaptureView/CaptureBlockTextView.h"
#include "Zephlet/CaptureView/CaptureTranslationLayout.h"
#include "Zephlet/Views/Appearance.h"

namespace {

// The capture as painted: the capture's own pixels when the painter draws
// them as they are (a screen capture's 32-bit pixels), so the page adds no
// second copy of a large capture; any other image converted once.
QImage paintable(const QImage& image) {
    if (image.format() == QImage::Format_ARGB32_Premultiplied || image.format() == QImage::Format_RGB32) return image;
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

} // namespace

CaptureCanvasView::CaptureCanvasView(const CaptureImage& capture, QWidget* parent)
    : QWidget(parent), m_capture(capture), m_photo(paintable(capture.image)) {
    // The page starts at one widget pixel per point: a 2000 x 1000 image with scale 2 opens at
    // 1000 x 500.
    const QSizeF points = pointSize();
    resize(QSizeF(points.width(), points.height()).toSize());
}

QSizeF CaptureCanvasView::pointSize() const {
    // A zero or negative scale counts as 1, which avoids a division by zero.
    const double s = m_capture.scale > 0 ? m_capture.scale : 1;
    return {m_capture.image.width() / s, m_capture.image.height() / s};
}

double CaptureCanvasView::factor() const {
    // The width alone gives the factor, and the text views use it on both axes. paintEvent scales
    // each axis by itself, so texts and covers line up as long as the page keeps the capture's
    // proportions.
    const QSizeF points = pointSize();
    return points.width() > 0 ? width() / points.width() : 1;
}

void CaptureCanvasView::setOpacity(CaptureBlockTextView* view, double opacity) {
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(view->graphicsEffect());
    if (opacity >= 1) {
        // Removing the effect also deletes it, and a fully opaque view then paints directly
        // instead of through an offscreen picture.
        if (effect) view->setGraphicsEffect(nullptr);
        return;
    }
    if (!effect) {
        effect = new QGraphicsOpacityEffect(view);
        view->setGraphicsEffect(effect);
    }
    effect->setOpacity(opacity);
}

void CaptureCanvasView::update(const QList<PaintBlock>& blocks, const QList<QRectF>& covers,
                               const QList<PaintMarker>& markers, bool draft) {
    // Unchanged blocks keep their views, so a selection the user has made survives an update that
    // only brings new covers, markers or draft state.
    if (blocks != m_blocks || m_textViews.size() != blocks.size()) {
        for (CaptureBlockTextView* v : std::as_const(m_textViews))
            delete v;
        m_textViews.clear();
        const double f = factor();
        for (const PaintBlock& b : blocks) {
            auto* view = new CaptureBlockTextView(b, this);
            view->place(f);
            // A child added to a page already on screen stays hidden until it is shown, and one
            // created while peeking must remain hidden.
            view->setVisible(!m_peeking);
            m_textViews.append(view);
        }
    }
    m_draft = draft;
    // This runs for kept views too, since a draft can become final without any change to its
    // blocks.
    for (CaptureBlockTextView* v : std::as_const(m_textViews))
        setOpacity(v, draft ? kDraftOpacity : 1.0);
    m_blocks = blocks;
    m_covers = covers;
    m_markers = markers;
    QWidget::update();
}

void CaptureCanvasView::setPeeking(bool peeking) {
    if (m_peeking == peeking) return;
    m_peeking = peeking;
    for (CaptureBlockTextView* v : std::as_const(m_textViews))
        v->setVisible(!peeking);
    QWidget::update();
}

QRegion CaptureCanvasView::paintedRegion() const {
    const double f = factor();
    QRegion region;
    const auto add = [&region, f](const QRectF& r) {
        region += QRectF(r.left() * f, r.top() * f, r.width() * f, r.height() * f).toAlignedRect();
    };
    // Only complete pairs count, as in paintEvent: with three blocks and two covers the third
    // block adds nothing.
    const qsizetype count = std::min(m_blocks.size(), m_covers.size());
    for (qsizetype i = 0; i < count; ++i) {
        add(m_covers[i]);
        add(m_blocks[i].rect);
    }
    for (const PaintMarker& m : m_markers)
        add(m.rect);
    return region;
}

void CaptureCanvasView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QSizeF points = pointSize();
    if (points.isEmpty()) return;
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The picture is stretched over rect(), which is in widget pixels, so it must be drawn before
    // the painter is scaled to points for the covers and markers.
    painter.drawImage(rect(), m_photo);
    if (m_peeking) return;
    painter.scale(width() / points.width(), height() / points.height());
    const qsizetype count = std::min(m_blocks.size(), m_covers.size());
    for (qsizetype i = 0; i < count; ++i)
        painter.fillRect(m_covers[i], CaptureTranslationLayout::backgroundColor(m_blocks[i]));
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    for (const PaintMarker& m : m_markers) {
        QColor color = m.kind == PaintMarker::Kind::unsure ? Appearance::orange(QGuiApplication::palette())
                                                            : Appearance::accent(QGuiApplication::palette());
        if (m.kind == PaintMarker::Kind::pending) color.setAlphaF(0.8f);
        painter.setBrush(color);
        painter.drawEllipse(m.rect);
    }
}

void CaptureCanvasView::resizeEvent(QResizeEvent*) {
    const double f = factor();
    for (CaptureBlockTextView* v : std::as_const(m_textViews))
        v->place(f);
}
