#include "Zephlet/Views/WindowFront.h"

#include <QWidget>

#include "Platform/Platform.h"
#include "Zephlet/Views/Snapshot.h"

namespace WindowFront {

void centre(QWidget* window) {
    const auto screen = Platform::screens().mainScreen();
    if (!screen) return;
    const QRect area = Platform::Coordinates::toQt(screen->visibleFrame);
    window->move(area.center() - QPoint(window->width() / 2, window->height() / 2));
}

void bringForward(QWidget* window) {
    window->show();
    window->raise();
    if (!Snapshot::isActive()) window->activateWindow();
}

} // namespace WindowFront
