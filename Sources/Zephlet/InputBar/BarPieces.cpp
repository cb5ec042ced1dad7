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

namespace {

QColor onBar(const QColor& ink, const QPalette& palette) { return legible(ink, palette.color(QPalette::Window)); }

} // namespace

QColor green(const QPalette& palette) {
    return onBar(Appearance::isDark(palette) ? QColor(48, 209, 88) : QColor(36, 138, 61), palette);
}

QColor offYellow(const QPalette& palette) {
    return onBar(Appearance::isDark(palette) ? QColor(255, 214, 10) : QColor::fromRgbF(0.72f, 0.47f, 0.0f), palette);
}

QColor statusInk(const QPalette& palette) { return onBar(Appearance::orange(palette), palette); }

QColor secondaryInk(const QPalette& palette) { return onBar(Appearance::secondary(palette), palette); }

QColor linkInk(const QPalette& palette) { return onBar(Appearance::accent(palette), palette); }

QColor tertiary(const QPalette& palette) { return Appearance::primary(palette, 0.3); }

namespace {

double luminance(const QColor& c) {
    const auto channel = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

} // namespace

double contrast(const QColor& a, const QColor& b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor legible(const QColor& ink, const QColor& background, double ratio) {
    // What the eye sees: the ink over the background.
    const double alpha = ink.alphaF();
    const QColor ground = background.toRgb();
    QColor seen = QColor::fromRgbF(float(ink.redF() * alpha + ground.redF() * (1 - alpha)),
                                   float(ink.greenF() * alpha + ground.greenF() * (1 - alpha)),
                                   float(ink.blueF() * alpha + ground.blueF() * (1 - alpha)));
    if (contrast(seen, ground) >= ratio) return seen;
    // Away from the background's lightness, in small steps of the ink's own
    // hue and saturation.
    const bool darker = luminance(ground) > 0.18;
    const QColor hsl = seen.toHsl();
    for (int step = 1; step <= 100; ++step) {
        const float lightness = darker ? std::max(0.0f, hsl.lightnessF() - 0.01f * float(step))
                                       : std::min(1.0f, hsl.lightnessF() + 0.01f * float(step));
        const QColor tried = QColor::fromHslF(hsl.hslHueF(), hsl.hslSaturationF(), lightness).toRgb();
        if (contrast(tried, ground) >= ratio) return tried;
    }
    return darker ? QColor(Qt::black) : QColor(Qt::white);
}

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
    if (color == m_color) return;
    m_color = color;
    update();
}

QColor BarLine::color() const { return m_color.isValid() ? m_color : Appearance::primary(palette()); }

void BarLine::setPixelSize(double size) {
    setFont(BarLook::font(*this, size));
    updateGeometry();
}

void BarLine::setWraps(bool wraps) {
    if (wraps == m_wraps) return;
    m_wraps = wraps;
    updateGeometry();
    update();
}

void BarLine::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange || event->type() == QEvent::LayoutDirectionChange) updateGeometry();
    QWidget::changeEvent(event);
}

namespace {

// A prefix of the text no shorter than `take`, never ending inside a
// surrogate pair.
QString prefix(const QString& text, qsizetype take) {
    take = std::min(take, text.size());
    if (take < text.size() && text.at(take - 1).isHighSurrogate()) ++take;
    return text.left(take);
}

} // namespace

void BarLine::setMaxLines(int lines) {
    m_maxLines = lines;
    updateGeometry();
    update();
}

std::unique_ptr<QTextLayout> BarLine::makeLayout(const QString& text, bool wraps) const {
    auto layout = std::make_unique<QTextLayout>(text, font());
    QTextOption option;
    option.setWrapMode(wraps ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    option.setTextDirection(layoutDirection());
    // A text layout takes its alignment as given: the leading edge named
    // outright.
    option.setAlignment(layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft);
    layout->setTextOption(option);
    if (m_lead > 0) {
        QTextLayout::FormatRange lead;
        lead.start = 0;
        lead.length = std::min<int>(m_lead, int(text.size()));
        lead.format.setFontWeight(QFont::DemiBold);
        layout->setFormats({lead});
    }
    return layout;
}

BarLine::Laid BarLine::layOut(double width) const {
    // With a line limit, only a prefix long enough for the lines shown is
    // laid out (a longer one only when it was not).
    for (qsizetype take = m_maxLines > 0 ? 1024 : m_text.size();; take *= 4) {
        const QString text = prefix(m_text, take);
        Laid laid;
        laid.layout = makeLayout(text, m_wraps);
        laid.layout->beginLayout();
        double y = 0;
        int count = 0;
        bool stopped = false;
        for (;;) {
            QTextLine line = laid.layout->createLine();
            if (!line.isValid()) break;
            line.setLineWidth(width);
            line.setPosition(QPointF(0, y));
            if (m_maxLines > 0 && count == m_maxLines) {
                stopped = true; // laid out, but below the height: never drawn
                break;
            }
            y += line.height();
            ++count;
            laid.width = std::max(laid.width, line.naturalTextWidth());
        }
        laid.layout->endLayout();
        if (!stopped && text.size() < m_text.size()) continue;
        laid.height = m_text.isEmpty() ? QFontMetricsF(font()).height() : y;
        return laid;
    }
}

int BarLine::naturalWidth() const {
    // Each paragraph on one line; measured no further than the widest the
    // bar gets.
    for (qsizetype take = 256;; take *= 4) {
        const QString text = prefix(m_text, take);
        const auto layout = makeLayout(text, false);
        layout->beginLayout();
        double widest = 0;
        for (;;) {
            QTextLine line = layout->createLine();
            if (!line.isValid()) break;
            line.setLineWidth(1e6);
            widest = std::max(widest, line.naturalTextWidth());
        }
        layout->endLayout();
        if (widest >= BarLook::kMaxWidth) return BarLook::kMaxWidth;
        if (text.size() == m_text.size()) return int(std::ceil(widest));
    }
}

QSize BarLine::sizeHint() const {
    const int w = std::min(naturalWidth(), BarLook::kMaxWidth);
    return QSize(w, heightForWidth(w));
}

QSize BarLine::minimumSizeHint() const { return QSize(0, int(std::ceil(QFontMetricsF(font()).height()))); }

int BarLine::heightForWidth(int width) const { return int(std::ceil(layOut(std::max(width, 1)).height)); }

void BarLine::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setPen(color());
    // Right to left, the lines end at the right edge (the leading one).
    const Laid laid = layOut(width());
    p.setClipRect(QRectF(0, 0, width(), laid.height));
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

QColor LinkButton::ink() const { return BarLook::linkInk(palette()); }

void LinkButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QColor ink = this->ink();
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
