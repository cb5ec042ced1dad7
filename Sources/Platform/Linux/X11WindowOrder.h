#pragma once

#include <QAbstractNativeEventFilter>
#include <QList>

#include <map>
#include <memory>
#include <utility>

#include <xcb/xcb.h>

#include "Platform/Subscription.h"
#include "Platform/WindowOrder.h"

namespace Platform::Linux {

// Stacking on X11, through the connection Qt holds. An overlay (an
// override-redirect window, a child of the root) goes directly above the
// watched window's top-level frame (ConfigureWindow, sibling = the frame,
// stack mode Above), unless it is above it already with only this
// program's own windows between them; that is looked at again only after
// the desktop reports a change of the stack, or two seconds on. The
// topmost window at a point comes from the root's children in stacking
// order. A compositing manager is the owner of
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
    // The top-level frame of each window overlays were last put above.
    std::map<quint32, xcb_window_t> m_frames;
    // Pairs (ours, other) seen in order since the last change of the
    // stack, and when.
    static constexpr double kRecheck = 2.0;
    std::map<std::pair<quint32, quint32>, double> m_inPlace;
    Subscription m_stackWatch;
    bool m_stackWatched = false;
};

} // namespace Platform::Linux
