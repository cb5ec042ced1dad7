#pragma once

#include <QList>

#include <limits>
#include <memory>
#include <utility>

#include "Platform/InputMonitor.h"

namespace Platform::Sim {

// Global input on the simulated desktop: tests change the modifiers, move
// the pointer and press buttons (delivered on the next turn of the loop, as
// the real monitor delivers them), and set how long ago input happened.
class SimInputMonitor final : public InputMonitor {
public:
    Subscription onModifiers(std::function<void(std::uint64_t)> handler) override;
    Subscription onMouse(std::function<void(const MouseEvent&)> handler, bool moves) override;
    std::uint64_t currentModifiers() const override { return m_modifiers; }
    std::uint32_t pressedButtons() const override { return m_buttons; }
    bool pointerHeldElsewhere() const override { return m_heldElsewhere; }
    void setPointerHeldElsewhere(bool held) { m_heldElsewhere = held; }
    double secondsSinceKeyDown() const override { return m_sinceKey; }
    double secondsSinceLeftMouseDown() const override { return m_sinceLeft; }
    double secondsSinceRightMouseDown() const override { return m_sinceRight; }

    // The modifiers change; `notify` false changes them without an event
    // (an event the desktop lost).
    void setModifiers(std::uint64_t flags, bool notify = true);
    void move(const QPointF& point);
    void leftDown(const QPointF& point);
    void leftUp(const QPointF& point);
    void rightDown(const QPointF& point);
    void setSecondsSince(double keyDown, double leftDown, double rightDown);
    // How many handlers listen (tests check that nothing was installed).
    int modifierListeners() const { return int(m_state->modifierHandlers.size()); }
    int mouseListeners() const { return int(m_state->mouseHandlers.size()); }

private:
    struct State {
        QList<std::pair<int, std::function<void(std::uint64_t)>>> modifierHandlers;
        struct MouseHandler {
            int id;
            bool moves;
            std::function<void(const MouseEvent&)> handler;
        };
        QList<MouseHandler> mouseHandlers;
        int next = 0;
    };
    void send(const MouseEvent& event);

    std::shared_ptr<State> m_state = std::make_shared<State>();
    std::uint64_t m_modifiers = 0;
    std::uint32_t m_buttons = 0;
    double m_sinceKey = std::numeric_limits<double>::infinity();
    double m_sinceLeft = std::numeric_limits<double>::infinity();
    double m_sinceRight = std::numeric_limits<double>::infinity();
    bool m_heldElsewhere = false;
};

} // namespace Platform::Sim
