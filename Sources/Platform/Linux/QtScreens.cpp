#include "Platform/Linux/QtScreens.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include <xcb/xcb.h>

namespace Platform::Linux {

namespace {
QList<QScreen*> ordered() {
    QList<QScreen*> out;
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return out;
    QScreen* primary = QGuiApplication::primaryScreen();
    if (primary) out.append(primary);
    for (QScreen* s : QGuiApplication::screens())
        if (s != primary) out.append(s);
    return out;
}
} // namespace

bool QtScreens::displayLost() const {
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app) return false;
    auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    return connection && xcb_connection_has_error(connection) != 0;
}

QRectF QtScreens::mainQtGeometry() const {
    const QList<QScreen*> all = ordered();
    return all.isEmpty() ? QRectF() : QRectF(all.first()->geometry());
}

QList<Screen> QtScreens::screens() const {
    QList<Screen> out;
    const QRectF main = mainQtGeometry();
    for (QScreen* s : ordered()) {
        out.append(Screen{Coordinates::fromQt(QRectF(s->geometry()), main),
                          Coordinates::fromQt(QRectF(s->availableGeometry()), main), s->devicePixelRatio()});
    }
    return out;
}

QPointF QtScreens::pointerLocation() const {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return {};
    return Coordinates::fromQt(QPointF(QCursor::pos()), mainQtGeometry());
}

Subscription QtScreens::onLeftMouseDown(std::function<void(QPointF)> handler) {
    if (!m_monitor || !handler) return {};
    return m_monitor->onMouse(
        [this, handler = std::move(handler)](const InputMonitor::MouseEvent& event) {
            if (event.kind != InputMonitor::MouseKind::leftDown) return;
            if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
                const QWindow* ours = QGuiApplication::topLevelAt(Coordinates::toQt(event.location, mainQtGeometry()).toPoint());
                if (ours && ours->isVisible() && !ours->flags().testFlag(Qt::WindowTransparentForInput)) return;
            }
            handler(event.location);
        },
        false);
}

bool QtScreens::leftButtonHeld() const {
    return m_monitor && (m_monitor->pressedButtons() & InputMonitor::leftButton) != 0;
}

Subscription QtScreens::onScrollWheel(std::function<void(QPointF)> handler) {
    if (!m_monitor || !handler) return {};
    return m_monitor->onWheel(std::move(handler));
}

} // namespace Platform::Linux
