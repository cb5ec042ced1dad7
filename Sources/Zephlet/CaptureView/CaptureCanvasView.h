#pragma once

#include <QImage>
#include <QList>
#include <QRectF>
#include <QWidget>

#include "Zephlet/Painting/OverlayView.h"
#include "Zephlet/Painting/PaintBlock.h"
#include "Zephlet/CaptureView/CaptureImage.h"

class CaptureBlockTextView;

// The image page of a translated capture: the captured picture, the covers
// that hide translated text, the dots beside lines that are unsure or still
// waiting, and one selectable text view per block on top. It draws in
// points of the capture stretched to its own size. While peeking only the
// picture shows.
class CaptureCanvasView final : public QWidget {
public:
    explicit CaptureCanvasView(const CaptureImage& capture, QWidget* parent = nullptr);

    using QWidget::update;
    // New blocks (equal up to their laid-out text keep their views),
    // covers (paired with blocks in order), dots, and whether the texts
    // are a draft (faded).
    void update(const QList<PaintBlock>& blocks, const QList<QRectF>& covers, const QList<PaintMarker>& markers,
                bool draft);
    void setPeeking(bool peeking);

    bool peeking() const { return m_peeking; }
    const QList<PaintBlock>& blocks() const { return m_blocks; }
    const QList<QRectF>& covers() const { return m_covers; }
    const QList<PaintMarker>& markers() const { return m_markers; }
    const QList<CaptureBlockTextView*>& textViews() const { return m_textViews; }
    // Widget pixels per point of the capture.
    double factor() const;
    // Size in points of the capture.
    QSizeF pointSize() const;
    // Everything the page paints over the picture, in widget pixels:
    // covers and dots (the parts of the page that take clicks).
    QRegion paintedRegion() const;

    // Text views' opacity while a draft.
    static constexpr double kDraftOpacity = 0.6;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void setOpacity(CaptureBlockTextView* view, double opacity);

    CaptureImage m_capture;
    QImage m_photo;
    QList<PaintBlock> m_blocks;
    QList<QRectF> m_covers;
    QList<PaintMarker> m_markers;
    QList<CaptureBlockTextView*> m_textViews;
    bool m_peeking = false;
    bool m_draft = false;
};
