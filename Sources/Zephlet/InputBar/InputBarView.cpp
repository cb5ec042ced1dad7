#include "Zephlet/InputBar/InputBarView.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "Zephlet/Core/Prefs.h"
#include "Zephlet/InputBar/InputModel.h"
#include "Zephlet/Online/OnlineTranslation.h"
#include "Zephlet/Tone/ToneBadge.h"

InputBarView::InputBarView(InputModel& model, QWidget* parent)
    : QWidget(parent), m_model(model), m_source(new QLabel(this)), m_translation(new QLabel(this)),
      m_back(new QLabel(this)), m_badge(new ToneBadge(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 12);
    auto* top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    top->addStretch();
    top->addWidget(m_badge);
    layout->addLayout(top);
    m_badge->action = [this] { m_model.onToneBadge(); };
    m_badge->installEventFilter(this);
    for (QLabel* label : {m_source, m_translation, m_back}) {
        label->setTextFormat(Qt::PlainText); // the user's and other applications' text is never markup
        label->setWordWrap(true);
        layout->addWidget(label);
    }
    QFont big = m_translation->font();
    big.setPixelSize(16);
    m_translation->setFont(big);
    m_back->setForegroundRole(QPalette::PlaceholderText);
    layout->addStretch();
    connect(&model, &InputModel::sourceChanged, this, [this] { update_(); });
    connect(&model, &InputModel::translationChanged, this, [this] { update_(); });
    connect(&model, &InputModel::backTranslationChanged, this, [this] { update_(); });
    connect(&model, &InputModel::toneChanged, this, [this] { updateBadge(); });
    connect(&model, &InputModel::toneOffChanged, this, [this] { updateBadge(); });
    connect(&model.prefs(), &Prefs::onlineTranslationChanged, this, [this] { updateBadge(); });
    update_();
    updateBadge();
}

void InputBarView::updateBadge() {
    // Tones shape online translation only.
    m_badge->set(m_model.tone, m_model.toneOff());
    m_badge->setVisible(m_model.online().hasProvider() && m_model.prefs().onlineTranslation() == true);
}

bool InputBarView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_badge &&
        (event->type() == QEvent::Move || event->type() == QEvent::Resize || event->type() == QEvent::Show)) {
        ToneBadgeFrameKey::reduce(m_model.toneBadgeFrame, QRectF(m_badge->geometry()));
    }
    return QWidget::eventFilter(watched, event);
}

void InputBarView::update_() {
    m_source->setText(m_model.source());
    m_translation->setText(m_model.translation());
    m_back->setText(m_model.backTranslation());
}

void InputBarView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    p.fillPath(shape, palette().color(QPalette::Window));
    p.setPen(QPen(palette().color(QPalette::Mid), 1));
    p.drawPath(shape);
}
