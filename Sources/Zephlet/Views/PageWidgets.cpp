#include "Zephlet/Views/PageWidgets.h"

#include <QEvent>
#include <QHBoxLayout>

#include "Zephlet/Views/Appearance.h"
#include "Zephlet/Views/Symbol.h"

namespace {
void setTextColour(QWidget* widget, const QColor& colour) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::Text, colour);
    widget->setPalette(palette);
}
} // namespace

WarningText::WarningText(const QString& text, QWidget* parent)
    : QWidget(parent), m_icon(new QLabel(this)), m_text(new QLabel(this)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    m_icon->setAccessibleName(QString());
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    m_text->setText(text);
    row->addWidget(m_icon, 0, Qt::AlignTop);
    row->addWidget(m_text, 1);
    restyle();
}

void WarningText::setText(const QString& text) { m_text->setText(text); }
QString WarningText::text() const { return m_text->text(); }

void WarningText::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) restyle();
}

void WarningText::restyle() {
    const QFont font = Appearance::font(Appearance::TextStyle::caption, QWidget::font());
    m_text->setFont(font);
    const QPalette base = parentWidget() ? parentWidget()->palette() : palette();
    setTextColour(m_text, Appearance::secondary(base));
    const int size = QFontMetrics(font).ascent();
    m_icon->setPixmap(Symbol::pixmap(QStringLiteral("exclamationmark.triangle.fill"), Appearance::orange(base), size,
                                     devicePixelRatioF()));
    m_icon->setFixedSize(size, QFontMetrics(font).height());
}

SubRowLabel::SubRowLabel(const QString& text, QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setText(text);
    setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    setIndent(16);
    restyle();
}

void SubRowLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::ParentChange) restyle();
}

void SubRowLabel::restyle() {
    const QPalette base = parentWidget() ? parentWidget()->palette() : palette();
    setTextColour(this, Appearance::secondary(base));
}
