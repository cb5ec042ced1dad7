#include "Zephlet/Settings/OnboardingWidgets.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QTimerEvent>

#include <algorithm>

#include "Zephlet/Core/Localized.h"
#include "Zephlet/Views/Symbol.h"

namespace {
const QString kProgramIcon = QStringLiteral(":/icons/zephlet.svg");
}

StepDots::StepDots(int current, QWidget* parent) : QWidget(parent) {
    setCurrent(current);
    setFixedSize(sizeHint());
}

QStringList StepDots::names() {
    return {tr_("Settings", "onboarding.step.translate", "试一句"), tr_("Settings", "onboarding.step.access", "打开权限")};
}

void StepDots::setCurrent(int current) {
    m_current = std::clamp(current, 0, int(names().size()) - 1);
    setAccessibleName(tr_("Settings", "onboarding.progress", "第 %1 步，共 %2 步")
                          .arg(m_current + 1)
                          .arg(names().size()));
    setAccessibleDescription(names().at(m_current));
    update();
}

void StepDots::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    QColor other = palette().color(QPalette::WindowText);
    other.setAlphaF(0.22f);
    // The first step leads: on the right in a right-to-left window.
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    double x = 0;
    for (int i = 0; i < names().size(); ++i) {
        const double width = i == m_current ? 18 : 7;
        p.setBrush(i == m_current ? palette().color(QPalette::Highlight) : other);
        p.drawRoundedRect(QRectF(rtl ? this->width() - x - width : x, 0, width, 7), 3.5, 3.5);
        x += width + 6;
    }
}

AccessSettingsIllustration::AccessSettingsIllustration(QWidget* parent) : QWidget(parent) {
    setMinimumHeight(sizeHint().height());
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(spokenLabel());
}

QStringList AccessSettingsIllustration::path() {
    // The desktop's own settings pages, not another system's privacy pane.
    return {tr_("SystemNames", "system.settings.linux", "设置"), tr_("SystemNames", "system.privacy.linux", "无障碍"),
            tr_("SystemNames", "system.accessibility.linux", "辅助技术支持")};
}

QString AccessSettingsIllustration::spokenLabel() {
    return tr_("Settings", "onboarding.where.linux", "在哪儿打开：") +
           (path() << QStringLiteral("Zephlet")).join(QStringLiteral(" \u203A "));
}

void AccessSettingsIllustration::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Laid out left to right, then mirrored as a whole in a right-to-left
    // window (the texts stay readable: each is drawn into its mirrored box).
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const double w = width();
    auto at = [&](const QRectF& r) { return rtl ? QRectF(w - r.right(), r.top(), r.width(), r.height()) : r; };
    // The painter takes the widget's direction: its "left" is the leading
    // edge, the right one in a right-to-left window.
    const Qt::Alignment leading = Qt::AlignLeft | Qt::AlignVCenter;
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath clip;
    clip.addRoundedRect(frame, 10, 10);
    p.fillPath(clip, palette().color(QPalette::Base));
    p.setClipPath(clip);
    QColor faint = palette().color(QPalette::WindowText);
    faint.setAlphaF(0.1f);
    const QColor accent = palette().color(QPalette::Highlight);

    // Title bar: three dots and the breadcrumb, each name isolated so that
    // its own direction never reorders the path.
    p.setPen(Qt::NoPen);
    p.setBrush(faint);
    for (int i = 0; i < 3; ++i) p.drawEllipse(at(QRectF(12 + i * 15, 12, 9, 9)));
    QFont font = p.font();
    const QStringList names = path();
    const QString separator = rtl ? QStringLiteral("  \u2039  ") : QStringLiteral("  \u203A  ");
    double x = 12 + 3 * 15 + 6;
    for (int i = 0; i < names.size(); ++i) {
        if (i > 0) {
            p.setFont(font);
            p.setPen(palette().color(QPalette::PlaceholderText));
            const double advance = p.fontMetrics().horizontalAdvance(separator);
            p.drawText(at(QRectF(x, 6, advance, 20)), leading, separator);
            x += advance;
        }
        QFont nameFont = font;
        nameFont.setBold(i == names.size() - 1);
        p.setFont(nameFont);
        p.setPen(i == names.size() - 1 ? palette().color(QPalette::WindowText) : palette().color(QPalette::PlaceholderText));
        const double advance = p.fontMetrics().horizontalAdvance(names[i]) + 1;
        p.drawText(at(QRectF(x, 6, advance, 20)), leading, names[i]);
        x += advance;
    }
    p.setFont(font);
    p.setPen(palette().color(QPalette::Mid));
    p.drawLine(QPointF(0, 32), QPointF(w, 32));

    // Three rows: a placeholder, this program (its icon, switched on,
    // outlined), a placeholder switched off.
    const double rowHeight = 36;
    const QPixmap icon = QIcon(kProgramIcon).pixmap(QSize(20, 20), devicePixelRatioF());
    auto row = [&](double top, bool on, double nameWidth, bool ours) {
        p.setPen(Qt::NoPen);
        p.setBrush(faint);
        const QRectF iconBox = at(QRectF(12, top + 8, 20, 20));
        if (ours) {
            p.drawPixmap(iconBox, icon, QRectF(QPointF(0, 0), QSizeF(icon.size())));
            QFont bold = font;
            bold.setBold(true);
            p.setFont(bold);
            p.setPen(palette().color(QPalette::WindowText));
            p.drawText(at(QRectF(42, top, 200, rowHeight)), leading, QStringLiteral("Zephlet"));
            p.setFont(font);
            p.setPen(QPen(accent, 2));
            p.setBrush(Qt::NoBrush);
            p.drawRect(QRectF(1, top + 1, w - 2, rowHeight - 2));
        } else {
            p.drawRoundedRect(iconBox, 5, 5);
            p.drawRoundedRect(at(QRectF(42, top + 14, nameWidth, 8)), 4, 4);
        }
        const QRectF track = at(QRectF(w - 12 - 32, top + 9, 32, 18));
        p.setPen(Qt::NoPen);
        p.setBrush(on ? accent : faint);
        p.drawRoundedRect(track, 9, 9);
        p.setBrush(Qt::white);
        // The knob sits at the trailing end when on.
        const bool knobRight = on != rtl;
        p.drawEllipse(QRectF(knobRight ? track.right() - 16.5 : track.left() + 1.5, track.top() + 1.5, 15, 15));
    };
    row(33, true, 110, false);
    row(33 + rowHeight, true, 0, true);
    row(33 + 2 * rowHeight, false, 140, false);
    p.setClipping(false);
    p.setPen(QPen(palette().color(QPalette::Mid), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(frame, 10, 10);
}

Spinner::Spinner(QWidget* parent) : QWidget(parent) { setFixedSize(sizeHint()); }

void Spinner::showEvent(QShowEvent*) {
    if (!m_timer) m_timer = startTimer(80);
}

void Spinner::hideEvent(QHideEvent*) {
    if (m_timer) killTimer(m_timer);
    m_timer = 0;
}

void Spinner::timerEvent(QTimerEvent* event) {
    if (event->timerId() != m_timer) return;
    m_angle = (m_angle + 30) % 360;
    update();
}

void Spinner::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor track = palette().color(QPalette::WindowText);
    track.setAlphaF(0.15f);
    const QRectF ring = QRectF(rect()).adjusted(2, 2, -2, -2);
    p.setPen(QPen(track, 2));
    p.drawEllipse(ring);
    p.setPen(QPen(palette().color(QPalette::PlaceholderText), 2, Qt::SolidLine, Qt::RoundCap));
    // A quarter turn of arc; turning the other way in a right-to-left window.
    const int start = layoutDirection() == Qt::RightToLeft ? m_angle : -m_angle;
    p.drawArc(ring, start * 16, 100 * 16);
}

WaitingLabel::WaitingLabel(const QString& text, QWidget* parent)
    : QWidget(parent), m_spinner(new Spinner(this)), m_label(new QLabel(text, this)) {
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    m_label->setWordWrap(true);
    m_label->setForegroundRole(QPalette::PlaceholderText);
    line->addStretch(1);
    line->addWidget(m_spinner, 0, Qt::AlignVCenter);
    line->addWidget(m_label, 0, Qt::AlignVCenter);
    line->addStretch(1);
}

QPixmap heroIcon(bool accessibility, const QPalette& palette, qreal ratio) {
    constexpr int kSize = 64;
    if (!accessibility) return QIcon(kProgramIcon).pixmap(QSize(kSize, kSize), ratio);
    QPixmap out(QSize(kSize, kSize) * ratio);
    out.setDevicePixelRatio(ratio);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    QColor tint = palette.color(QPalette::Highlight);
    tint.setAlphaF(0.14f);
    p.setPen(Qt::NoPen);
    p.setBrush(tint);
    p.drawRoundedRect(QRectF(0, 0, kSize, kSize), 16, 16);
    const QPixmap symbol = Symbol::pixmap(QStringLiteral("accessibility"), palette.color(QPalette::Highlight), 30, ratio);
    const QSizeF size = symbol.deviceIndependentSize();
    p.drawPixmap(QPointF((kSize - size.width()) / 2, (kSize - size.height()) / 2), symbol);
    return out;
}

OnboardingBox::OnboardingBox(QWidget* parent) : QWidget(parent) {}

void OnboardingBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(palette().color(QPalette::Mid), 1));
    p.setBrush(palette().color(QPalette::Base));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
}
