#include "Zephlet/InputBarView.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "Zephlet/InputModel.h"

InputBarView::InputBarView(InputModel& model, QWidget* parent)
    : QWidget(parent), m_model(model), m_source(new QLabel(this)), m_translation(new QLabel(this)),
      m_back(new QLabel(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 12);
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
    update_();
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
