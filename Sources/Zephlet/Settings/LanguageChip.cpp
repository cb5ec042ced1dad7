#include "Zephlet/Settings/LanguageChip.h"

#include <QPainter>
#include <QPainterPath>

#include "Zephlet/Views/Appearance.h"
#include "Zephlet/Views/Symbol.h"

LanguageChip::LanguageChip(QWidget* parent) : QAbstractButton(parent) {
    setFixedSize(kWidth, kHeight);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
}

void LanguageChip::setName(const QString& name) {
    setText(name);
    setToolTip(name);
    setAccessibleDescription(name);
    update();
}

void LanguageChip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette& pal = palette();
    const bool enabled = isEnabled();
    if (isDown()) painter.setOpacity(0.6);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(box, 6, 6);
    painter.fillPath(shape, Appearance::primary(pal, enabled ? 0.07 : 0.03));
    if (enabled) painter.strokePath(shape, QPen(Appearance::primary(pal, hasFocus() ? 0.5 : 0.12), 1));

    const int padding = 8;
    int right = width() - padding;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    if (enabled) {
        const int size = 9;
        const QPixmap chevron = Symbol::pixmap(QStringLiteral("chevron.down"), Appearance::secondary(pal), size,
                                               devicePixelRatioF());
        const int x = rtl ? padding : width() - padding - size;
        painter.drawPixmap(x, (height() - size) / 2, chevron);
        right -= size + 3;
    }
    // The name shrinks to 0.7 of its size before it is cut.
    QFont font = Appearance::font(Appearance::TextStyle::body, this->font());
    const int available = right - padding;
    const qreal full = font.pixelSize() > 0 ? font.pixelSize() : 13;
    for (qreal scale = 1.0; scale >= 0.7; scale -= 0.05) {
        font.setPixelSize(qMax(1, int(full * scale)));
        if (QFontMetrics(font).horizontalAdvance(text()) <= available) break;
    }
    painter.setFont(font);
    painter.setPen(enabled ? Appearance::primary(pal) : Appearance::secondary(pal));
    const QString shown = QFontMetrics(font).elidedText(text(), Qt::ElideRight, available);
    const QRect textBox = rtl ? QRect(width() - padding - available, 0, available, height())
                              : QRect(padding, 0, available, height());
    painter.drawText(textBox, Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft), shown);
}
