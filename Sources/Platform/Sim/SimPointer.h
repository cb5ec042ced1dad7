#pragma once

#include <QList>
#include <QPointF>

#include <functional>
#include <map>
#include <memory>

#include "Platform/SyntheticPointer.h"
#include "Platform/Subscription.h"

namespace Platform::Sim {

class SimDesktop;

// The program's clicks and pointer moves on the simulated desktop: each is
// recorded and moves the desktop's pointer; a click is heard by the
// desktop's click observers and by the simulated applications (a chat
// window focuses its input when clicked inside) on the next turn.
class SimPointer final : public SyntheticPointer {
public:
    explicit SimPointer(SimDesktop& desktop) : m_desktop(desktop) {}
    // The one of this desktop (what Platform::syntheticPointer() answers on it).
    static SimPointer& of(SimDesktop& desktop);

    bool click(QPointF point) override;
    bool warp(QPointF point) override;

    void setRefuses(bool refuses) { m_refuses = refuses; }
    const QList<QPointF>& clicks() const { return m_clicks; }
    const QList<QPointF>& warps() const { return m_warps; }
    Subscription onClick(std::function<void(QPointF)> handler);

private:
    using Observers = std::map<int, std::function<void(QPointF)>>;
    SimDesktop& m_desktop;
    bool m_refuses = false;
    QList<QPointF> m_clicks;
    QList<QPointF> m_warps;
    int m_nextObserver = 1;
    std::shared_ptr<Observers> m_observers = std::make_shared<Observers>();
};

} // namespace Platform::Sim
