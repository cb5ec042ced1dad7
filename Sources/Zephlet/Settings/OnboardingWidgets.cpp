#include "Zephlet/Settings/OnboardingWidgets.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

#include "Zephlet/Core/Localized.h"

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
    double x = 0;
    for (int i = 0; i < names().size(); ++i) {
        const double width = i == m_current ? 18 : 7;
        p.setBrush(i == m_current ? palette().color(QPalette::Highlight) : other);
        p.drawRoundedRect(QRectF(x, 0, width, 7), 3.5, 3.5);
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
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath clip;
    clip.addRoundedRect(frame, 10, 10);
    p.fillPath(clip, palette().color(QPalette::Base));
    p.setClipPath(clip);
    QColor faint = palette().color(QPalette::WindowText);
    faint.setAlphaF(0.1f);
    const QColor accent = palette().color(QPalette::Highlight);

    // Title bar: three dots and the breadcrumb.
    p.setPen(Qt::NoPen);
    p.setBrush(faint);
    for (int i = 0; i < 3; ++i) p.drawEllipse(QRectF(12 + i * 15, 12, 9, 9));
    QFont font = p.font();
    const QStringList names = path();
    double x = 12 + 3 * 15 + 6;
    for (int i = 0; i < names.size(); ++i) {
        if (i > 0) {
            p.setPen(palette().color(QPalette::PlaceholderText));
            p.drawText(QPointF(x, 21), QStringLiteral(" \u203A "));
            x += p.fontMetrics().horizontalAdvance(QStringLiteral(" \u203A "));
        }
        font.setBold(i == names.size() - 1);
        p.setFont(font);
        p.setPen(i == names.size() - 1 ? palette().color(QPalette::WindowText) : palette().color(QPalette::PlaceholderText));
        p.drawText(QPointF(x, 21), names[i]);
        x += p.fontMetrics().horizontalAdvance(names[i]);
    }
    font.setBold(false);
    p.setFont(font);
    p.setPen(palette().color(QPalette::Mid));
    p.drawLine(QPointF(0, 32), QPointF(width(), 32));

    // Three rows: a placeholder, this program (switched on, outlined), a
    // placeholder switched off.
    const double rowHeight = 36;
    auto row = [&](double top, bool on, double nameWidth, bool ours) {
        p.setPen(Qt::NoPen);
        p.setBrush(faint);
        p.drawRoundedRect(QRectF(12, top + 8, 20, 20), 5, 5);
        if (ours) {
            QFont bold = font;
            bold.setBold(true);
            p.setFont(bold);
            p.setPen(palette().color(QPalette::WindowText));
            p.drawText(QRectF(42, top, 200, rowHeight), Qt::AlignVCenter, QStringLiteral("Zephlet"));
            p.setFont(font);
            p.setPen(QPen(accent, 2));
            p.setBrush(Qt::NoBrush);
            p.drawRect(QRectF(1, top + 1, width() - 2, rowHeight - 2));
        } else {
            p.drawRoundedRect(QRectF(42, top + 14, nameWidth, 8), 4, 4);
        }
        const QRectF track(width() - 12 - 32, top + 9, 32, 18);
        p.setPen(Qt::NoPen);
        p.setBrush(on ? accent : faint);
        p.drawRoundedRect(track, 9, 9);
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(on ? track.right() - 16.5 : track.left() + 1.5, track.top() + 1.5, 15, 15));
    };
    row(33, true, 110, false);
    row(33 + rowHeight, true, 0, true);
    row(33 + 2 * rowHeight, false, 140, false);
    p.setClipping(false);
    p.setPen(QPen(palette().color(QPalette::Mid), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(frame, 10, 10);
}

WaitingLabel::WaitingLabel(const QString& text, QWidget* parent) : QLabel(QStringLiteral("⋯  ") + text, parent) {
    setWordWrap(true);
    setAlignment(Qt::AlignCenter);
    setForegroundRole(QPalette::PlaceholderText);
}

OnboardingBox::OnboardingBox(QWidget* parent) : QWidget(parent) {}

void OnboardingBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(palette().color(QPalette::Mid), 1));
    p.setBrush(palette().color(QPalette::Base));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
}
