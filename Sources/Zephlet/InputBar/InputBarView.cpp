/*
 * Model and settings signals lead to refresh(), which takes one BarShown snapshot, hands it to the
 * layout it asks for, switches visibility and then writes frames back into the model. Both layouts
 * are built once as children, so changing the look only hides one and shows the other. Moves and
 * resizes of the watched parts come in through the event filter and repeat the frame report
 * without redrawing. The model is held by reference and must outlive the view.
 */
#include "Zephlet/InputBar/InputBarView.h"

#include <QEvent>
#include <QVBoxLayout>

#include "Zephlet/Core/Prefs.h"
#include "Zephlet/InputBar/BarField.h"
#include "Zephlet/InputBar/InputModel.h"
#include "Zephlet/InputBar/SingleBarView.h"
#include "Zephlet/InputBar/TwoLayerBar.h"
#include "Zephlet/Tone/ToneBadge.h"

InputBarView::InputBarView(InputModel& model, QWidget* parent)
    : QWidget(parent), m_model(model), m_twoLayer(new TwoLayerBar(model, this)), m_single(new SingleBarView(model, this)) {
    setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_twoLayer);
    layout->addWidget(m_single);

    auto again = [this] { refresh(); };
    // A braced list in a range-for needs elements of one type, so signals are grouped by
    // signature; one with other parameters needs its own connect.
    for (auto signal : {&InputModel::translationChanged, &InputModel::backTranslationChanged,
                        &InputModel::filledNoteChanged})
        connect(&model, signal, this, again);
    connect(&model, &InputModel::sourceChanged, this, again);
    for (auto signal : {&InputModel::translationIsDraftChanged, &InputModel::waitingOnlineChanged,
                        &InputModel::noticeChanged, &InputModel::editingTranslationChanged,
                        &InputModel::backWaitingForChanged, &InputModel::sourceIDChanged,
                        &InputModel::voiceListeningChanged, &InputModel::toneChanged, &InputModel::toneOffChanged,
                        &InputModel::presentationChanged, &InputModel::packChanged, &InputModel::statusLineChanged,
                        &InputModel::backLooksOffChanged, &InputModel::backFailedForChanged})
        connect(&model, signal, this, again);
    connect(&model, &InputModel::focusRequested, this, [this] {
        if (!m_model.singleLayer) m_twoLayer->focusSource();
    });
    Prefs* prefs = &model.prefs();
    for (auto signal : {&Prefs::onlineTranslationChanged, &Prefs::backTranslationChanged,
                        &Prefs::foreignLanguageChanged, &Prefs::nativeLanguageChanged})
        connect(prefs, signal, this, again);
    // The parts are listed once, here: one created later would not be watched, and its moves would
    // not reach the model.
    for (QWidget* part : m_twoLayer->dragExcludedParts()) part->installEventFilter(this);
    m_twoLayer->toneBadge()->installEventFilter(this);
    refresh();
}

ToneBadge* InputBarView::toneBadge() const { return m_twoLayer->toneBadge(); }

// While a state is pinned, model signals still trigger refresh() but redraw the pinned state.
// Frames are still reported to the real model.
void InputBarView::pin(const std::optional<BarShown>& shown) {
    m_pinned = shown;
    refresh();
}

void InputBarView::refresh() {
    const BarShown shown = m_pinned ? *m_pinned : BarShown::from(m_model);
    const bool single = shown.single;
    if (single)
        m_single->display(shown);
    else
        m_twoLayer->display(shown);
    // Visibility must be settled before reportFrames(), which leaves out hidden parts.
    m_twoLayer->setVisible(!single);
    m_single->setVisible(single);
    updateGeometry();
    reportFrames();
}

void InputBarView::reportFrames() {
    // In the bar's own coordinates: the view fills the panel's window.
    QList<QRectF> excluded;
    // isVisibleTo() answers as if this view were already shown, so frames can be reported before
    // the panel opens. In the single-line look the list stays empty, which clears the earlier
    // exclusions.
    if (m_twoLayer->isVisibleTo(this)) {
        for (QWidget* part : m_twoLayer->dragExcludedParts())
            if (part->isVisibleTo(this) && !part->size().isEmpty())
                excluded.append(QRectF(QPointF(part->mapTo(this, QPoint(0, 0))), QSizeF(part->size())));
    }
    m_model.dragExcluded = excluded;
    ToneBadge* badge = m_twoLayer->toneBadge();
    // A hidden badge leaves the model's last badge frame untouched.
    if (badge->isVisibleTo(this))
        ToneBadgeFrameKey::reduce(m_model.toneBadgeFrame,
                                  QRectF(QPointF(badge->mapTo(this, QPoint(0, 0))), QSizeF(badge->size())));
}

bool InputBarView::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide: reportFrames(); break;
    default: break;
    }
    // The event is only observed; it goes on to the watched part as usual.
    return QWidget::eventFilter(watched, event);
}

bool InputBarView::event(QEvent* event) {
    // The panel told the model about the mouse before its content hears of it.
    // A new look (light or dark) recolours every line.
    if (event->type() == QEvent::Enter || event->type() == QEvent::Leave || event->type() == QEvent::PaletteChange)
        refresh();
    return QWidget::event(event);
}

void InputBarView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Runs at each showing, so the source field regains focus when the bar reopens.
    if (!m_model.singleLayer) m_twoLayer->focusSource();
}
