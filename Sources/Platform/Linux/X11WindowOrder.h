#pragma once

#include <QAbstractNativeEventFilter>
#include <QList>

#include <memory>
#include <utility>

#include <xcb/xcb.h>

#include "Platform/WindowOrder.h"

namespace Platform::Linux {

// Stacking on X11, through the connection Qt holds. An overlay (an
// override-redirect window, a child of the root) goes directly above the
// watched window's top-level frame (ConfigureWindow, sibling = the frame,
// stack mode Above). The topmost window at a point comes from the root's
// children in stacking order. A compositing manager is the owner of
// _NET_WM_CM_S<screen>, watched with XFixes selection notices. Without X11
// nothing is ordered, no window is found and nothing composites.
class X11WindowOrder final : public WindowOrder, private QAbstractNativeEventFilter {
public:
    X11WindowOrder() = default;
    ~X11WindowOrder() override;
    X11WindowOrder(const X11WindowOrder&) = delete;
    X11WindowOrder& operator=(const X11WindowOrder&) = delete;

    void orderAbove(quint32 ours, quint32 other) override;
    std::optional<TopWindow> topWindowAt(const QPointF& point) override;
    bool compositing() const override;
    Subscription onCompositingChange(std::function<void(bool)> handler) override;

private:
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;
    bool startWatching();

    using Handlers = QList<std::pair<int, std::function<void(bool)>>>;
    std::shared_ptr<Handlers> m_handlers = std::make_shared<Handlers>();
    int m_nextHandler = 0;
    bool m_filtering = false;
    xcb_atom_t m_cmAtom = 0;
    std::uint8_t m_xfixesEvent = 0;
    bool m_lastCompositing = false;
};

} // namespace Platform::Linux
