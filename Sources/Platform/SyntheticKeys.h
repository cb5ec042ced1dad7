#pragma once

#include "Platform/KeyEvent.h"

namespace Platform {

// Posts key events as if typed on the keyboard, to whatever application
// has the focus. The event's user-data field travels with it, so the
// program's own event tap can recognise its own events.
class SyntheticKeys {
public:
    virtual ~SyntheticKeys() = default;
    // Posts one key-down or key-up; false when nothing was posted.
    virtual bool post(const KeyEvent& event) = 0;
};

} // namespace Platform
