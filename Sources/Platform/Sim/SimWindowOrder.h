#pragma once

#include <QList>

#include <utility>

#include "Platform/WindowOrder.h"

namespace Platform::Sim {

class SimDesktop;

// The stacking order of the simulated desktop: the desktop's other windows
// (front to back, as added) and this program's windows where they were
// ordered. Tests raise a window as its user would and read every order
// request; they switch the compositing manager on and off.
class SimWindowOrder final : public WindowOrder {
public:
    explicit SimWindowOrder(SimDesktop& desktop) : m_desktop(desktop) {}

    void orderAbove(quint32 ours, quint32 other) override;
    std::optional<TopWindow> topWindowAt(const QPointF& point) override;
    bool compositing() const override { return m_compositing; }
    Subscription onCompositingChange(std::function<void(bool)> handler) override;

    // Brings another application's window to the front (over our windows);
    // the desktop's stack observers hear of it, unless `told` is false (a
    // desktop that does not tell).
    void raise(quint32 number, bool told = true);
    // Takes one of our windows out of the order (it was hidden).
    void forget(quint32 ours);
    // Window numbers front to back, ours included where they were ordered.
    QList<quint32> stack();
    // Every request, in order: (our window, the window it went above).
    const QList<std::pair<quint32, quint32>>& orders() const { return m_orders; }
    // Notices go out on the next turn of the loop.
    void setCompositing(bool on);

private:
    void sync();

    SimDesktop& m_desktop;
    QList<quint32> m_stack;
    QList<quint32> m_ours;
    QList<std::pair<quint32, quint32>> m_orders;
    bool m_compositing = true;
    std::shared_ptr<QList<std::pair<int, std::function<void(bool)>>>> m_handlers =
        std::make_shared<QList<std::pair<int, std::function<void(bool)>>>>();
    int m_nextHandler = 0;
};

} // namespace Platform::Sim
