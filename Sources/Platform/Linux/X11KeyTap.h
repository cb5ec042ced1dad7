#pragma once

#include "Platform/KeyEventTap.h"

namespace Platform::Linux {

// Key taps on X11 (see X11KeyTap.cpp). makeTap gives null without X11 or
// without XInput 2.2 on the server.
class X11KeyTaps final : public KeyEventTaps {
public:
    std::unique_ptr<KeyEventTapPort> makeTap(Callback callback) override;
};

} // namespace Platform::Linux
