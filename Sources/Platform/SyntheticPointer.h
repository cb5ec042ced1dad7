#pragma once

#include <QPointF>

namespace Platform {

// The program's own pointer actions in other applications' windows: a
// left click at a global point and moving the pointer. Points are global,
// in the program's coordinates. A desktop that cannot post pointer events
// (the default) answers false and does nothing.
class SyntheticPointer {
public:
    virtual ~SyntheticPointer() = default;
    // Moves the pointer to `point`, presses and releases the left button
    // there. The pointer stays at `point`.
    virtual bool click(QPointF point) {
        (void)point;
        return false;
    }
    // Moves the pointer to `point` without clicking.
    virtual bool warp(QPointF point) {
        (void)point;
        return false;
    }
};

// The pointer of the desktop the program runs on (chosen with the
// services, in Select.cpp).
SyntheticPointer& syntheticPointer();

} // namespace Platform
