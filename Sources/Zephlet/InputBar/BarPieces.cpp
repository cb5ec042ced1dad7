#include "Zephlet/InputBar/BarPieces.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <cmath>

#include "Zephlet/InputBar/BarTexts.h"
#include "Zephlet/Views/Appearance.h"

namespace BarLook {

void paintBackground(QPainter& painter, const QRectF& rect, const QPalette& palette) {
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
    painter.fillPath(shape, palette.color(QPalette::Window));
    painter.setPen(QPen(Appearance::primary(palette, Appearance::isDark(palette) ? 0.22 : 0.16), 1));
    painter.drawPath(shape);
}

QColor green(const QPalette& palette) {
    return Appearance::isDark(palette) ? QColor(48, 209, 88) : QColor(36, 138, 61);
}

QColor offYellow(const QPalette& palette) {
    return Appearance::isDark(palette) ? QColor(255, 214, 10) : QColor::fromRgbF(0.72f, 0.47f, 0.0f);
}

QColor tertiary(const QPalette& palette) { return Appearance::primary(palette, 0.3); }

QFont font(const QWidget& widget, double pixelSize, QFont::Weight weight) {
    QFont f = widget.font();
    f.setPixelSize(int(std::lround(pixelSize)));
    if (pixelSize != std::round(pixelSize)) f.setPointSizeF(pixelSize * 0.75); // 8.5 pixels
    f.setWeight(weight);
    return f;
}

void applyWritingDirection(QWidget& widget, const QString& languageID) {
    if (BarTexts::isRightToLeft(languageID))
        widget.setLayoutDirection(Qt::RightToLeft);
    else
        widget.unsetLayoutDirection();
}

} // namespace BarLook

// ---- BarLine ----

struct BarLine::Laid {
    std::unique_ptr<QTextLayout> layout;
    double height = 0;
    double width = 0;
};

BarLine::BarLine(QWidget* parent) : QWidget(parent) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void BarLine::setText(const QString& text, int leadLength) {
    const QString shown = BarTexts::forDisplay(text);
    if (shown == m_text && leadLength == m_lead) return;
    m_text = shown;
    m_lead = leadLength;
    updateGeometry();
    update();
}

void BarLine::setColor(const QColor& color) {
    m_color = color;
    update();
}

void BarLine::setPixelSize(double size) {
    setFont(BarLook::font(*this, size));
    updateGeometry();
}

void BarLine::setWraps(bool wraps) {
    m_wraps = wraps;
    updateGeometry();
}

void BarLine::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange || event->type() == QEvent::LayoutDirectionChange) updateGeometry();
    QWidget::changeEvent(event);
}

BarLine::Laid BarLine::layOut(double width) const {
    Laid laid;
    laid.layout = std::make_unique<QTextLayout>(m_text, font());
    QTextOption option;
    option.setWrapMode(m_wraps ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    option.setTextDirection(layoutDirection());
    option.setAlignment(Qt::AlignLeading);
    laid.layout->setTextOption(option);
    if (m_lead > 0) {
        QTextLayout::FormatRange lead;
        lead.start = 0;
        lead.length = std::min<int>(m_lead, int(m_text.size()));
        lead.format.setFontWeight(QFont::DemiBold);
        laid.layout->setFormats({lead});
    }
    laid.layout->beginLayout();
    double y = 0;
    for (;;) {
        QTextLine line = laid.layout->createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
        laid.width = std::max(laid.width, line.naturalTextWidth());
    }
    laid.layout->endLayout();
    laid.height = m_text.isEmpty() ? QFontMetricsF(font()).height() : y;
    return laid;
}

int BarLine::naturalWidth() const {
    // Each paragraph on one line.
    QTextLayout layout(m_text, font());
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    if (m_lead > 0) {
        QTextLayout::FormatRange lead;
        lead.start = 0;
        lead.length = std::min<int>(m_lead, int(m_text.size()));
        lead.format.setFontWeight(QFont::DemiBold);
        layout.setFormats({lead});
    }
    layout.beginLayout();
    double widest = 0;
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(1e6);
        widest = std::max(widest, line.naturalTextWidth());
    }
    layout.endLayout();
    return int(std::ceil(widest));
}

QSize BarLine::sizeHint() const {
    const int w = std::min(naturalWidth(), BarLook::kMaxWidth);
    return QSize(w, heightForWidth(w));
}

QSize BarLine::minimumSizeHint() const { return QSize(0, int(std::ceil(QFontMetricsF(font()).height()))); }

int BarLine::heightForWidth(int width) const { return int(std::ceil(layOut(std::max(width, 1)).height)); }

void BarLine::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setPen(m_color.isValid() ? m_color : Appearance::primary(palette()));
    // Right to left, the lines end at the right edge (the leading one).
    const Laid laid = layOut(width());
    laid.layout->draw(&p, QPointF(0, 0));
}

// ---- HintLine ----

HintLine::HintLine(QWidget* parent) : BarLine(parent) {}

void HintLine::setHints(const QString& full, const QString& plain) {
    m_full = full;
    m_plain = plain;
    choose();
}

void HintLine::resizeEvent(QResizeEvent* event) {
    BarLine::resizeEvent(event);
    choose();
}

void HintLine::choose() {
    if (m_full == m_plain) {
        setWraps(true);
        setPixelSize(10);
        setText(m_plain);
        return;
    }
    setWraps(false);
    const int offered = width() > 0 ? width() : BarLook::kMaxWidth;
    for (double size : {10.0, 8.5}) {
        if (QFontMetricsF(BarLook::font(*this, size)).horizontalAdvance(m_full) <= offered) {
            setPixelSize(size);
            setText(m_full);
            return;
        }
    }
    setWraps(true);
    setPixelSize(10);
    setText(m_plain);
}

// ---- LinkButton ----

LinkButton::LinkButton(QWidget* parent) : QAbstractButton(parent) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
}

QSize LinkButton::sizeHint() const {
    const QFontMetricsF text(BarLook::font(*this, 11));
    const QFontMetricsF chevron(BarLook::font(*this, 8, QFont::DemiBold));
    return QSize(int(std::ceil(text.horizontalAdvance(BarTexts::forDisplay(this->text())) + 2 +
                               chevron.horizontalAdvance(QStringLiteral("›")))),
                 int(std::ceil(text.height())));
}

void LinkButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QColor ink = Appearance::accent(palette());
    if (isDown()) ink = ink.darker(130);
    p.setPen(ink);
    const QFont textFont = BarLook::font(*this, 11);
    const QString label = BarTexts::forDisplay(text());
    const double textWidth = QFontMetricsF(textFont).horizontalAdvance(label);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    p.setFont(textFont);
    const QRectF all(rect());
    p.drawText(all, Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft), label);
    p.setFont(BarLook::font(*this, 8, QFont::DemiBold));
    const QRectF rest = rtl ? all.adjusted(0, 0, -(textWidth + 2), 0) : all.adjusted(textWidth + 2, 0, 0, 0);
    p.drawText(rest, Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft), rtl ? QStringLiteral("‹") : QStringLiteral("›"));
}

// ---- Dot ----

Dot::Dot(QColor color, int diameter, QWidget* parent) : QWidget(parent), m_color(color), m_diameter(diameter) {
    setFixedSize(diameter, diameter);
}

void Dot::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(m_color);
    p.drawEllipse(QRectF(rect()));
}
