#include "Zephlet/Watch/WatchBadgeView.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <cmath>

#include "Foundation/Clock.h"
#include "Zephlet/Core/Localized.h"
#include "Zephlet/Painting/ProgressLayout.h"
#include "Zephlet/Views/DesktopMotion.h"

namespace {
constexpr int kDot = 6;
constexpr int kSpacing = 4;
constexpr int kPadX = 8;
constexpr int kPadY = 4;
} // namespace

WatchBadgeView::WatchBadgeView(QWidget* parent) : QAbstractButton(parent), reduceMotion(&DesktopMotion::reduced) {
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setToolTip(tr_("Watch", "watch.badge.help", "点一下停止翻译"));
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (action) action();
    });
    setText(ProgressLayout::badgeText(m_progress, m_localOnly));
}

WatchBadgeView::~WatchBadgeView() { m_pulse.cancel(); }

void WatchBadgeView::set(WatchProgress progress, bool localOnly) {
    m_progress = progress;
    m_localOnly = localOnly;
    setText(ProgressLayout::badgeText(progress, localOnly));
    updateGeometry();
    updatePulse();
    update();
}

QFont WatchBadgeView::textFont() const {
    QFont f = font();
    f.setPixelSize(11);
    f.setWeight(QFont::Medium);
    return f;
}

QSize WatchBadgeView::sizeFor(const QString& text) const {
    const QFontMetrics metrics(textFont());
    const int height = std::max(kDot, metrics.height()) + 2 * kPadY;
    return {kPadX + kDot + kSpacing + metrics.horizontalAdvance(text) + kPadX, height};
}

QSize WatchBadgeView::sizeHint() const { return sizeFor(text()); }

double WatchBadgeView::dotOpacity(double now) const {
    if (m_progress == WatchProgress::idle || m_reduced) return 1;
    // A triangle from 1 to 0.25 and back, eased as a cosine.
    const double phase = std::fmod(std::max(0.0, now), 2 * kPulse) / kPulse; // 0 ... 2
    const double t = phase <= 1 ? phase : 2 - phase;
    const double eased = (1 - std::cos(t * M_PI)) / 2;
    return 1 - 0.75 * eased;
}

void WatchBadgeView::updatePulse() {
    m_reduced = reduceMotion && reduceMotion();
    const bool wanted = isVisible() && m_progress != WatchProgress::idle && !m_reduced;
    if (wanted == pulsing()) return;
    m_pulse.cancel();
    m_pulse = {};
    if (!wanted) return;
    // Thirty frames a second while the badge pulses; nothing while still.
    QPointer<WatchBadgeView> self(this);
    m_pulse = Platform::scheduler().every(1.0 / 30, [self] {
        if (self) self->update();
    });
}

void WatchBadgeView::showEvent(QShowEvent* event) {
    QAbstractButton::showEvent(event);
    updatePulse();
}

void WatchBadgeView::hideEvent(QHideEvent* event) {
    QAbstractButton::hideEvent(event);
    updatePulse();
}

void WatchBadgeView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect());
    QPainterPath capsule;
    capsule.addRoundedRect(box, box.height() / 2, box.height() / 2);
    p.fillPath(capsule, palette().color(QPalette::Window));

    const double opacity = dotOpacity(Platform::clock().monotonic());
    QColor green(52, 199, 89);
    green.setAlphaF(float(opacity));
    const QRectF dot(kPadX, (box.height() - kDot) / 2, kDot, kDot);
    p.setPen(Qt::NoPen);
    p.setBrush(green);
    p.drawEllipse(dot);

    p.setFont(textFont());
    p.setPen(palette().color(QPalette::WindowText));
    const QRectF textBox(kPadX + kDot + kSpacing, 0, box.width() - (kPadX + kDot + kSpacing) - kPadX, box.height());
    p.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft, text());
}
