/*
 * Draws a capsule button from a tone and an optional off reason: icon, label and chevron in one
 * row. set() stores both values and ends in refresh(), which renews tooltip, accessible name, size
 * and picture together. The off look depends on showsOff(), so a reason set along with the chat
 * tone stays hidden. sizeHint() and paintEvent() add up the same constants and fonts and must
 * change together.
 */
#include "Zephlet/Tone/ToneBadge.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include "Zephlet/Core/Localized.h"
#include "Zephlet/Tone/ToneSymbol.h"
#include "Zephlet/Views/Appearance.h"

namespace {

constexpr double kPadX = 6;
constexpr double kPadY = 2;
constexpr double kGap = 3;
constexpr double kIconSize = 10;   // a 9-point symbol
constexpr double kChevronSize = 7; // a 7-point symbol
constexpr int kTextSize = 11;

QFont labelFont(const QFont& base) {
    QFont f = base;
    f.setPixelSize(kTextSize);
    f.setWeight(QFont::Medium);
    return f;
}

} // namespace

ToneBadge::ToneBadge(QWidget* parent) : QAbstractButton(parent) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed); // never compressed
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus); // the bar keeps the keyboard
    // `action` is read at click time, so it can be assigned after construction; an empty function
    // makes the click do nothing.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (action) action();
    });
    refresh();
}

void ToneBadge::set(Tone tone, std::optional<ToneOff> off) {
    m_tone = tone;
    m_off = off;
    refresh();
}

void ToneBadge::refresh() {
    const std::optional<ToneOff> reason = shownReason();
    setToolTip(reason ? reason->message() : QString());
    setAccessibleName(spoken(m_tone, reason));
    // The label's width depends on the tone and the off state, and the fixed size policy takes
    // sizeHint() as it is, so the layout has to ask again.
    updateGeometry();
    update();
}

QString ToneBadge::spoken(Tone tone, std::optional<ToneOff> reason) {
    QString text = tr_("Tone", "tone.a11y", "语气：%1，点按切换").arg(tone.name());
    if (reason) text += QLatin1Char(' ') + reason->message();
    return text;
}

QString ToneBadge::offLabel(Tone tone) {
    return tone.name() + QStringLiteral(" · ") + tr_("Tone", "tone.badge.off", "不生效");
}

std::optional<QColor> ToneBadge::ink(Tone tone, bool dark) {
    switch (tone) {
    case Tone::chat: return std::nullopt;
    case Tone::business: return dark ? QColor::fromRgbF(0.47f, 0.73f, 1.0f) : QColor::fromRgbF(0, 0.36f, 0.78f);
    case Tone::romance: return dark ? QColor::fromRgbF(1.0f, 0.56f, 0.73f) : QColor::fromRgbF(0.76f, 0.12f, 0.42f);
    }
    return std::nullopt;
}

QString ToneBadge::label() const { return showsOff() ? offLabel(m_tone) : m_tone.name(); }

QSize ToneBadge::sizeHint() const {
    const QFontMetricsF metrics(labelFont(font()));
    // Comes to 35 plus the label's width: a 24-wide label gives 59. Both sides are rounded up so
    // that a fractional advance is not cut off.
    const double width = kPadX + kIconSize + kGap + metrics.horizontalAdvance(label()) + kGap + kChevronSize + kPadX;
    const double height = std::max(metrics.height(), kIconSize) + 2 * kPadY;
    return QSize(int(std::ceil(width)), int(std::ceil(height)));
}

// Only the painted capsule takes clicks; the empty corners outside its rounded ends do not.
bool ToneBadge::hitButton(const QPoint& pos) const {
    const QRectF r = rect();
    QPainterPath capsule;
    capsule.addRoundedRect(r, r.height() / 2, r.height() / 2);
    return capsule.contains(pos);
}

void ToneBadge::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPalette& pal = palette();
    const bool dark = Appearance::isDark(pal);
    const bool off = showsOff();

    QColor fill;
    if (off || m_tone == Tone::chat)
        fill = Appearance::primary(pal, 0.07);
    else if (m_tone == Tone::business)
        fill = QColor::fromRgbF(0, 0.48f, 1, 0.16f);
    else {
        fill = Appearance::pink(pal);
        fill.setAlphaF(0.16f);
    }
    const QRectF r = QRectF(rect());
    QPainterPath capsule;
    capsule.addRoundedRect(r, r.height() / 2, r.height() / 2);
    p.fillPath(capsule, fill);
    if (isDown()) p.fillPath(capsule, Appearance::primary(pal, 0.06));

    const std::optional<QColor> tint = off ? std::nullopt : ink(m_tone, dark);
    const QColor color = tint.value_or(Appearance::secondary(pal));
    const QFont font = labelFont(this->font());
    const QFontMetricsF metrics(font);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    double x = kPadX;
    // Each call hands out the next box and moves x on, so the calls must stay in reading order.
    // With a 24-wide label the boxes start at 6, 19 and 46; right to left, in a 59-wide badge, the
    // icon's box is mirrored to start at 43.
    auto box = [&](double width, double height) {
        const QRectF logical(x, (r.height() - height) / 2, width, height);
        x += width + kGap;
        return rtl ? QRectF(r.width() - logical.right(), logical.top(), width, height) : logical;
    };
    ToneSymbol::paint(p, off ? QStringLiteral("laptopcomputer") : m_tone.symbol(), box(kIconSize, kIconSize), color,
                      1.25);
    p.setFont(font);
    p.setPen(color);
    const QString text = label();
    p.drawText(box(metrics.horizontalAdvance(text), r.height()), Qt::AlignCenter | Qt::TextSingleLine, text);
    QColor chevron = color;
    // Scaled rather than set, so that the chevron stays fainter than the label even when the
    // colour is already partly transparent.
    chevron.setAlphaF(float(color.alphaF() * 0.7));
    ToneSymbol::paint(p, QStringLiteral("chevron.down"), box(kChevronSize, kChevronSize), chevron, 1.6);
}

namespace ToneBadgeFrameKey {
// When several frames are reported, the last non-zero one wins.
void reduce(QRectF& value, const QRectF& nextValue) {
    if (nextValue != QRectF()) value = nextValue;
}
} // namespace ToneBadgeFrameKey
