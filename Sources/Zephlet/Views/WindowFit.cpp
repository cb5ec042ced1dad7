#include "Zephlet/Views/WindowFit.h"

#include <QGuiApplication>
#include <QPropertyAnimation>
#include <QScreen>
#include <QWidget>

#include <cmath>

#include "Zephlet/Views/DesktopMotion.h"

namespace WindowFit {

namespace {
// Heights past any screen are cut here before rounding, so a huge report
// cannot overflow.
constexpr double kLargest = 100000;
} // namespace

std::optional<QRect> fitted(const QRect& frame, int chrome, double contentHeight, std::optional<QRect> visible) {
    if (!(contentHeight >= kMinimumContent)) return std::nullopt; // also NaN
    int height = int(std::ceil(std::min(contentHeight, kLargest) + std::max(chrome, 0)));
    if (visible) height = std::min(height, visible->height() - kScreenMargin);
    if (height <= 0 || std::abs(height - frame.height()) < 1) return std::nullopt;
    QRect out(frame.left(), frame.top(), frame.width(), height);
    if (visible) {
        const int lowest = visible->top() + visible->height() - kBottomMargin; // bottom edge may reach this
        if (out.top() + height > lowest) out.moveTop(std::max(visible->top(), lowest - height));
    }
    return out;
}

void apply(QWidget* window, const QWidget* content, double contentHeight) {
    if (!window) return;
    QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    std::optional<QRect> visible;
    if (screen) visible = screen->availableGeometry();
    const QRect frame = window->frameGeometry();
    const int pageHeight = content ? content->height() : window->height();
    const int chrome = frame.height() - pageHeight;
    const auto next = fitted(frame, chrome, contentHeight, visible);
    if (!next) return;
    // From the outer frame back to the window's own geometry.
    const QRect inner = window->geometry();
    const QRect target(next->left() + (inner.left() - frame.left()), next->top() + (inner.top() - frame.top()),
                       inner.width(), next->height() - (frame.height() - inner.height()));
    auto* running = window->findChild<QPropertyAnimation*>(QStringLiteral("zephlet.windowFit"));
    if (running) running->stop();
    if (window->isVisible() && DesktopMotion::animationsEnabled()) {
        auto* animation = running ? running : new QPropertyAnimation(window, "geometry", window);
        animation->setObjectName(QStringLiteral("zephlet.windowFit"));
        animation->setDuration(kAnimationMs);
        animation->setStartValue(inner);
        animation->setEndValue(target);
        animation->setEasingCurve(QEasingCurve::InOutQuad);
        animation->start();
    } else {
        window->setGeometry(target);
    }
    window->update();
}

} // namespace WindowFit
