#pragma once

#include <QHash>
#include <QList>
#include <QPointer>

#include <functional>

#include "Foundation/Async.h"
#include "Zephlet/Painting/PaintBlock.h"
#include "Zephlet/Screen/CaptureTranslationViewing.h"
#include "Zephlet/Watch/Segment.h"

class ScreenResultModel;
class ScreenResultText;
class QScrollArea;
class QVBoxLayout;

// The capture's translation view, thin for now: it reads the capture (the
// capture's reading tuning), hands the paragraphs to its ScreenResultModel,
// lays the translations over the image with the paint layout (image page)
// or lists them as ScreenResultText rows (text page), and renders the
// translated image for output by filling each block's cover with its
// background colour and drawing the block's text.
//
// Left out until the full capture view is built: selecting and copying the
// painted text on the image page, per-block typography, editing and
// annotating on the translated image. The model's notices show as toasts.
class CaptureTranslationView final : public CaptureTranslationViewing {
public:
    explicit CaptureTranslationView(CaptureImage capture, QWidget* parent = nullptr);
    ~CaptureTranslationView() override;

    const CaptureImage& capture() const { return m_capture; }
    CapturePage page() const override { return m_page; }
    void setPage(CapturePage page) override;
    CaptureTranslationPhase phase() const override { return m_phase; }
    QSizeF preferredTextPageSize() const override;
    std::optional<QImage> translatedImage() const override;

    ScreenResultModel& model() { return *m_model; }
    const QList<PaintBlock>& blocks() const { return m_blocks; }
    // One cover rectangle per block, in points of the capture.
    QList<QRectF> covers() const;
    // The text page's rows (tests).
    QList<ScreenResultText*> rows() const;

    // How the capture is read (default: the screen reading of the capture).
    // Set before the first turn of the event loop: the work starts there.
    std::function<Task<QList<Segment>>(QImage image, double scale)> read;

    // The translated image of a capture: each block's cover filled with
    // its patch colour and its text drawn, at the capture's scale.
    static std::optional<QImage> render(const QImage& image, double scale, const QList<PaintBlock>& blocks);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    static Task<void> work(QPointer<CaptureTranslationView> self);
    void readDone(QList<Segment> segments);
    void modelChanged();
    void setPhase(CaptureTranslationPhase phase);
    void rebuildRows();
    QSizeF pointSize() const;

    CaptureImage m_capture;
    CapturePage m_page = CapturePage::image;
    CaptureTranslationPhase m_phase;
    ScreenResultModel* m_model = nullptr;
    QList<Segment> m_segments; // one per model original
    QList<PaintBlock> m_blocks;
    static constexpr double kToastSeconds = 4.0;
    QString m_shownNotice; // the model notice last shown as a toast
    QScrollArea* m_textPage = nullptr;
    QWidget* m_rowsHost = nullptr;
    QVBoxLayout* m_rowsLayout = nullptr;
};
