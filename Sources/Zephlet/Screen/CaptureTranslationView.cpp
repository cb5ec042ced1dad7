#include "Zephlet/Screen/CaptureTranslationView.h"

#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "Platform/Platform.h"
#include "Zephlet/Painting/PaintDrawing.h"
#include "Zephlet/Painting/PaintLayout.h"
#include "Zephlet/Reading/OCRReading.h"
#include "Zephlet/Screen/CaptureToast.h"
#include "Zephlet/Screen/ScreenResultModel.h"
#include "Zephlet/Screen/ScreenResultText.h"
#include "Zephlet/Text/CleanForDocument.h"

CaptureTranslationView::CaptureTranslationView(CaptureImage capture, QWidget* parent)
    : CaptureTranslationViewing(parent), m_capture(std::move(capture)), m_model(new ScreenResultModel(nullptr, this)) {
    read = [](QImage image, double scale) { return OCRReading::readCapture(std::move(image), scale); };
    m_model->keepsMarks = true;
    QPointer<CaptureTranslationView> self(this);
    // The on-device pass runs for every new configuration of the model.
    QObject::connect(m_model, &ScreenResultModel::configChanged, this, [self] {
        if (self) detach(self->m_model->runConfigured());
    });
    for (auto signal : {&ScreenResultModel::phaseChanged, &ScreenResultModel::translationsChanged,
                        &ScreenResultModel::draftChanged})
        QObject::connect(m_model, signal, this, [self] {
            if (self) self->modelChanged();
        });
    // The model's notices (the online allowance, a text too long to send)
    // show as a toast, each distinct one once.
    QObject::connect(m_model, &ScreenResultModel::noticeChanged, this, [self] {
        if (!self) return;
        const QString& notice = self->m_model->notice();
        if (notice.isEmpty() || notice == self->m_shownNotice) return;
        self->m_shownNotice = notice;
        CaptureToast::show(notice, kToastSeconds);
    });

    m_textPage = new QScrollArea(this);
    m_textPage->setWidgetResizable(true);
    m_textPage->setFrameShape(QFrame::NoFrame);
    m_rowsHost = new QWidget;
    m_rowsHost->setAutoFillBackground(true);
    m_rowsLayout = new QVBoxLayout(m_rowsHost);
    m_rowsLayout->setContentsMargins(12, 12, 12, 12);
    m_rowsLayout->setSpacing(10);
    m_rowsLayout->addStretch(1);
    m_textPage->setWidget(m_rowsHost);
    m_textPage->hide();
    // The image page lets clicks through to the selection (a double click
    // there is done); the text page takes them, its text is selectable.
    setAttribute(Qt::WA_TransparentForMouseEvents, true);

    // Started on the next turn, so whoever made the view may set `read`.
    Platform::scheduler().post([self] {
        if (self) detach(work(self));
    });
}

CaptureTranslationView::~CaptureTranslationView() = default;

Task<void> CaptureTranslationView::work(QPointer<CaptureTranslationView> self) {
    QList<Segment> segments;
    QString error;
    try {
        auto reader = self->read;
        segments = co_await reader(self->m_capture.image, self->m_capture.scale);
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
        if (error.isEmpty()) error = QStringLiteral("reading failed");
    }
    if (!self) co_return;
    if (!error.isEmpty()) {
        self->setPhase(CaptureTranslationPhase::failure(error));
        co_return;
    }
    self->readDone(std::move(segments));
}

void CaptureTranslationView::readDone(QList<Segment> segments) {
    QStringList texts;
    for (Segment& s : segments) {
        // Read text is outside text: no control character goes further.
        s.text = Text::cleanForDocument(s.text);
        if (s.text.trimmed().isEmpty()) continue;
        texts.append(s.text);
        m_segments.append(s);
    }
    m_model->recognized(texts);
    modelChanged();
}

void CaptureTranslationView::modelChanged() {
    using Kind = ScreenResultModel::Phase::Kind;
    const ScreenResultModel::Phase phase = m_model->phase();
    CaptureTranslationPhase next;
    switch (phase.kind) {
    case Kind::recognizing: next = {CaptureTranslationPhase::recognizing, {}}; break;
    case Kind::translating: next = {CaptureTranslationPhase::translating, {}}; break;
    case Kind::noText: next = {CaptureTranslationPhase::noText, {}}; break;
    case Kind::failed: next = CaptureTranslationPhase::failure(phase.error); break;
    case Kind::done:
    case Kind::sameLanguage: next = {CaptureTranslationPhase::done, {}}; break;
    }
    m_blocks.clear();
    if (phase.kind == Kind::done) {
        QHash<QString, QString> translations;
        const QStringList& shown = m_model->translations();
        for (qsizetype i = 0; i < m_segments.size() && i < shown.size(); ++i)
            if (!shown[i].trimmed().isEmpty()) translations.insert(m_segments[i].id, shown[i]);
        m_blocks = PaintLayout::layout(m_segments, translations, pointSize());
    }
    rebuildRows();
    update();
    setPhase(next);
}

void CaptureTranslationView::setPhase(CaptureTranslationPhase phase) {
    if (m_phase == phase) return;
    m_phase = std::move(phase);
    if (onPhaseChange) onPhaseChange(m_phase);
}

void CaptureTranslationView::setPage(CapturePage page) {
    if (m_page == page) return;
    m_page = page;
    m_textPage->setVisible(page == CapturePage::text);
    setAttribute(Qt::WA_TransparentForMouseEvents, page == CapturePage::image);
    update();
}

QSizeF CaptureTranslationView::pointSize() const {
    const double s = m_capture.scale > 0 ? m_capture.scale : 1;
    return {m_capture.image.width() / s, m_capture.image.height() / s};
}

QSizeF CaptureTranslationView::preferredTextPageSize() const {
    const QSize hint = m_rowsHost->sizeHint();
    return {std::max(320.0, std::min(640.0, double(hint.width()))), std::max(200.0, std::min(560.0, double(hint.height())))};
}

QList<QRectF> CaptureTranslationView::covers() const {
    QList<QRectF> out;
    for (const PaintBlock& b : m_blocks)
        out.append(b.rect);
    return out;
}

QList<ScreenResultText*> CaptureTranslationView::rows() const { return m_rowsHost->findChildren<ScreenResultText*>(); }

void CaptureTranslationView::rebuildRows() {
    while (m_rowsLayout->count() > 1) {
        QLayoutItem* item = m_rowsLayout->takeAt(0);
        delete item->widget();
        delete item;
    }
    const bool same = m_model->phase().kind == ScreenResultModel::Phase::sameLanguage;
    const QStringList& texts = same ? m_model->originals() : m_model->translations();
    const QString language = m_model->targetLanguage();
    int at = 0;
    for (const QString& t : texts)
        m_rowsLayout->insertWidget(at++, new ScreenResultText(t, language, m_model->draft(), m_rowsHost));
}

std::optional<QImage> CaptureTranslationView::render(const QImage& image, double scale, const QList<PaintBlock>& blocks) {
    if (image.isNull()) return std::nullopt;
    QImage out = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (out.isNull()) return std::nullopt;
    const double s = scale > 0 ? scale : 1;
    QPainter painter(&out);
    if (!painter.isActive()) return std::nullopt;
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.scale(s, s);
    for (const PaintBlock& b : blocks)
        PaintDrawing::block(painter, b, 1 / s);
    painter.end();
    return out;
}

std::optional<QImage> CaptureTranslationView::translatedImage() const {
    return render(m_capture.image, m_capture.scale, m_blocks);
}

void CaptureTranslationView::paintEvent(QPaintEvent*) {
    if (m_page != CapturePage::image) return;
    QPainter painter(this);
    const QSizeF points = pointSize();
    if (points.isEmpty()) return;
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.scale(width() / points.width(), height() / points.height());
    for (const PaintBlock& b : m_blocks)
        PaintDrawing::block(painter, b, 1 / std::max(1.0, m_capture.scale));
}

void CaptureTranslationView::resizeEvent(QResizeEvent*) { m_textPage->setGeometry(rect()); }
