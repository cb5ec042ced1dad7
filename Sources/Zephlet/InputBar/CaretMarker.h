#pragma once

#include <QRectF>
#include <QWidget>

#include <functional>
#include <optional>

#include "Foundation/Scheduler.h"
#include "Zephlet/Views/DesktopMotion.h"

// While the bar has the keyboard, a 2-point blinking bar laid over the
// caret of the field the bar serves, where the application's own caret
// would blink: a borderless floating window that never takes the focus and
// lets the mouse through. Visible for the first half of every 1.06 s.
class CaretMarker final : public QWidget {
public:
    CaretMarker();
    ~CaretMarker() override;

    // Shows, moves or hides the marker for a caret rectangle (program
    // coordinates); anything that is not a caret hides it.
    void show(const std::optional<QRectF>& caret);
    // Starts the blink again from its visible phase.
    void restartBlink();

    // The frame the marker was last given; none while hidden.
    std::optional<QRectF> shownAt;
    // The marker is in its visible phase.
    bool lit() const { return m_lit; }
    // Whether the desktop asks for less motion: the marker then stands
    // still (asked at each restart of the blink).
    std::function<bool()> reduceMotion = &DesktopMotion::reduced;

    static constexpr double kBlink = 1.06;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Platform::TimerHandle m_blink;
    bool m_lit = true;
};
