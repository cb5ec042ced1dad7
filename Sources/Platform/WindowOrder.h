#pragma once

#include <QPointF>

#include <functional>
#include <optional>

#include "Platform/Subscription.h"

namespace Platform {

// The stacking order of windows, for overlays that sit directly above
// another application's window (so that a window brought in front of that
// one also comes in front of the overlay), and whether a compositing
// manager draws the screen (translucent windows need one).
class WindowOrder {
public:
    virtual ~WindowOrder() = default;

    // Puts one of this program's windows (`ours`, its window number)
    // directly above window `other` in the stacking order.
    virtual void orderAbove(quint32 ours, quint32 other) = 0;

    // The topmost window at a point (global program coordinates) and
    // whether it is one of this program's; nothing when no window is there
    // or the desktop cannot tell.
    struct TopWindow {
        quint32 number = 0;
        bool ours = false;
        bool operator==(const TopWindow&) const = default;
    };
    virtual std::optional<TopWindow> topWindowAt(const QPointF& point) = 0;

    // Whether a compositing manager draws the screen, and a notice on the
    // main thread when that changes.
    virtual bool compositing() const = 0;
    virtual Subscription onCompositingChange(std::function<void(bool)> handler) = 0;
};

} // namespace Platform
