#pragma once

#include "Platform/InputMonitor.h"
#include "Platform/Screens.h"

namespace Platform::Linux {

// Displays and pointer from Qt; the primary screen is the main one.
class QtScreens final : public Screens {
public:
    QList<Screen> screens() const override;
    QPointF pointerLocation() const override;
    QRectF mainQtGeometry() const override;
    // The X connection Qt holds reports an error (never without X11).
    bool displayLost() const override;
    // Left presses seen by the input monitor, except those that land on one
    // of this program's windows that takes the mouse (a click through an
    // overlay reaches the window below, so it counts).
    Subscription onLeftMouseDown(std::function<void(QPointF)> handler) override;
    // The pointer's buttons as the server holds them now.
    bool leftButtonHeld() const override;
    // Wheel turns anywhere, from the input monitor.
    Subscription onScrollWheel(std::function<void(QPointF)> handler) override;

    void setInputMonitor(InputMonitor* monitor) { m_monitor = monitor; }

private:
    InputMonitor* m_monitor = nullptr;
};

} // namespace Platform::Linux
