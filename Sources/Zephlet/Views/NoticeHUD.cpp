#include "Zephlet/Views/InterfaceDirection.h"
#include "Zephlet/Views/NoticeHUD.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>

#include <algorithm>
#include <cmath>

#include "Platform/Platform.h"
#include "Zephlet/Views/Snapshot.h"

namespace {

constexpr double kFontSize = 14;
constexpr double kPadX = 16;
constexpr double kPadY = 10;
// The capsule's rounding once the text takes more than one line.
constexpr double kMostRadius = 18;
// Room kept free at either side of the screen, and the widest a notice
// grows before its text wraps (a line the eye takes in at once): a long
// notice wraps into lines that stay within the screen.
constexpr double kSideMargin = 24;
constexpr double kMostWidth = 900;

bool darkAppearance(const QPalette& palette) { return palette.color(QPalette::Window).lightness() < 128; }

// The notice itself: the text on a frosted capsule. The window around it is
// see-through and takes no input.
class NoticePanel final : public QWidget {
public:
    // `widest`: the most the panel may take across; longer text wraps
    // into lines within it.
    NoticePanel(const QString& text, double widest)
        : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                               Qt::WindowDoesNotAcceptFocus | Qt::WindowTransparentForInput |
                               Qt::NoDropShadowWindowHint),
          m_text(text) {
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_ShowWithoutActivating);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        InterfaceDirection::apply(this);
        // Read out by screen readers (the text is only painted).
        setAccessibleName(text);
        QFont f = QApplication::font();
        f.setPixelSize(int(kFontSize));
        setFont(f);
        const QFontMetricsF metrics(f);
        const double textWidth = std::max(1.0, widest - 2 * kPadX);
        const QRectF lines =
            metrics.boundingRect(QRectF(0, 0, textWidth, 1e6), Qt::AlignCenter | textFlags(), m_text);
        const QSizeF fitting(std::ceil(std::min(lines.width(), textWidth) + 2 * kPadX),
                             std::ceil(std::max(lines.height(), metrics.height()) + 2 * kPadY));
        setFixedSize(fitting.toSize());
    }

    // Words wrap at their breaks; a word longer than a line breaks where it
    // must.
    static int textFlags() { return Qt::TextWordWrap | Qt::TextWrapAnywhere; }

    // A newer notice took this one's place; its own hide step lets it go.
    bool replaced = false;
    // Its 1.6 s are over: it is hidden and nothing of it is pending.
    bool timeUp = false;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool dark = darkAppearance(palette());
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const double radius = std::min(r.height() / 2, kMostRadius);
        QPainterPath capsule;
        capsule.addRoundedRect(r, radius, radius);
        // A regular material: mostly opaque, tinted by the appearance, with
        // a hairline edge so it reads on any background.
        p.fillPath(capsule, dark ? QColor(40, 40, 42, 235) : QColor(246, 246, 246, 240));
        p.setPen(QPen(dark ? QColor(255, 255, 255, 40) : QColor(0, 0, 0, 30), 1));
        p.drawPath(capsule);
        p.setPen(dark ? QColor(245, 245, 245) : QColor(28, 28, 30));
        p.drawText(QRectF(rect()).adjusted(kPadX, kPadY, -kPadX, -kPadY), Qt::AlignCenter | textFlags(), m_text);
    }

private:
    QString m_text;
};

} // namespace

NoticeHUD::NoticeHUD() = default;

NoticeHUD::~NoticeHUD() {
    for (const QPointer<QWidget>& panel : std::as_const(m_replaced))
        delete panel.data();
    delete m_panel.data();
}

namespace {

// The screen under the pointer, else the main screen.
std::optional<Platform::Screen> noticeScreen(const Platform::Screens& screens) {
    std::optional<Platform::Screen> screen = screens.screenContaining(screens.pointerLocation());
    if (!screen) screen = screens.mainScreen();
    return screen;
}

// The widest a panel may be on that screen.
double widest(const Platform::Screens& screens) {
    const std::optional<Platform::Screen> screen = noticeScreen(screens);
    if (!screen) return kMostWidth;
    return std::max(kFontSize * 4, std::min(kMostWidth, screen->visibleFrame.width() - 2 * kSideMargin));
}

} // namespace

std::optional<QPointF> NoticeHUD::placement(const QSizeF& size, const Platform::Screens& screens) {
    const std::optional<Platform::Screen> screen = noticeScreen(screens);
    if (!screen) return std::nullopt;
    const QRectF& visible = screen->visibleFrame;
    return QPointF(visible.center().x() - size.width() / 2, visible.y() + kAboveBottom);
}

void NoticeHUD::show(const QString& text, const QString& snapshotName) {
    // The replaced panel goes out of sight now. Once its time is up it goes
    // at once; before that it stays alive until its own hide step, since a
    // snapshot asked for it may still be pending.
    if (auto* old = dynamic_cast<NoticePanel*>(m_panel.data())) {
        old->hide();
        if (old->timeUp) {
            old->deleteLater();
        } else {
            old->replaced = true;
            m_replaced.removeIf([](const QPointer<QWidget>& p) { return p.isNull(); });
            m_replaced.append(old);
        }
    }
    auto* panel = new NoticePanel(text, widest(Platform::screens()));
    if (auto origin = placement(QSizeF(panel->size()), Platform::screens())) {
        const QRectF frame(*origin, QSizeF(panel->size()));
        panel->move(Platform::Coordinates::toQt(frame).topLeft());
    }
    panel->show();
    m_panel = panel;
    if (!snapshotName.isEmpty()) Snapshot::save(panel, snapshotName, 0.2);
    QPointer<NoticePanel> shown = panel;
    Platform::scheduler().after(kShowSeconds, [shown] {
        if (!shown) return;
        shown->hide();
        shown->timeUp = true;
        if (shown->replaced) shown->deleteLater();
    });
}
