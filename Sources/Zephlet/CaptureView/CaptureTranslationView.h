#pragma once

#include <QHash>
#include <QList>
#include <QPointer>

#include <functional>
#include <optional>

#include "Foundation/Async.h"
#include "Foundation/Scheduler.h"
#include "Zephlet/CaptureView/CaptureTranslationViewing.h"
#include "Zephlet/Painting/OptionPeek.h"
#include "Zephlet/Painting/OverlayView.h"
#include "Zephlet/Painting/PaintBlock.h"
#include "Zephlet/Scene/Segment.h"

class CaptureCanvasView;
class CaptureTextPage;
class CaptureTextPageModel;
class ScreenResultModel;
class QLabel;

// Translates one capture and shows it: reads it, measures its type,
// chooses what to translate, hands that to its ScreenResultModel and
// follows the model as on-device and online results arrive, laying the
// accepted translations over the picture (the image page) and listing
// every paragraph with its translation (the text page). A toast tells
// short notices; holding Alt alone shows the capture without translations.
// On the image page only the painted parts take clicks: everything else
// reaches the selection beneath.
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

    // Seams, set before the first turn of the event loop (the flow starts
    // there). The reading (default: the capture's reading, stopped by the
    // token when the view goes); a translation replacing the model (none by
    // default: the model translates); the user's language (default: the
    // settings' native language at each call).
    std::function<Task<QList<Segment>>(QImage image, double scale, CancelToken token)> readOverride;
    std::function<Task<QList<std::optional<QString>>>(QStringList texts)> translateOverride;
    std::function<QString()> nativeLanguage;

    ScreenResultModel& model() { return *m_model; }
    CaptureTextPageModel& textModel() { return *m_textModel; }
    CaptureCanvasView* canvas() const { return m_canvas; }
    CaptureTextPage* textPage() const { return m_textPage; }
    QLabel* toast() const { return m_toast; }
    OptionPeek& peek() { return m_peek; }
    const QList<Segment>& segments() const { return m_segments; }
    const QList<Segment>& targets() const { return m_targets; }
    const QHash<QString, QString>& translations() const { return m_translations; }
    const PaintTypography& typography() const { return m_typography; }
    const QList<PaintBlock>& blocks() const { return m_blocks; }
    const QList<QRectF>& covers() const { return m_covers; }
    bool draft() const { return m_draft; }
    // How many times translations were laid out (tests).
    int layouts() const { return m_layouts; }

    static constexpr double kToastSeconds = 4.0;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static Task<void> start(QPointer<CaptureTranslationView> self, CancelToken token);
    bool afterRead(QList<Segment> segments, double startedAt, bool preparing);
    static Task<void> translateWith(QPointer<CaptureTranslationView> self, QStringList texts);
    void followModel();
    void modelChanged();
    void apply(const QList<std::optional<QString>>& translations, bool draft);
    void showAllNative();
    void refresh();
    void showToast(const QString& message);
    void layoutToast();
    void updateInputRegion();
    void setPhase(const CaptureTranslationPhase& phase);

    const CaptureImage m_capture;
    CapturePage m_page = CapturePage::image;
    CaptureTranslationPhase m_phase;
    QList<Segment> m_segments;
    QList<Segment> m_targets;
    QHash<QString, QString> m_translations;
    PaintTypography m_typography;
    QList<PaintBlock> m_blocks;
    QList<QRectF> m_covers;
    bool m_draft = false;
    ScreenResultModel* m_model = nullptr;
    CaptureTextPageModel* m_textModel = nullptr;
    CaptureCanvasView* m_canvas = nullptr;
    CaptureTextPage* m_textPage = nullptr;
    QLabel* m_toast = nullptr;
    Platform::TimerHandle m_toastWork;
    bool m_following = false;
    bool m_modelChangePending = false;
    OptionPeek m_peek;
    bool m_filtering = false;
    CancelToken m_cancel;
    QString m_shownNotice;
    int m_layouts = 0;
};
