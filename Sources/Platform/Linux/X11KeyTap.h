#pragma once

#include "Platform/KeyEventTap.h"

namespace Platform::Linux {

// Makes the X11 key taps (see X11KeyTap.cpp); null without X11.
class X11KeyTaps final : public KeyEventTaps {
public:
    std::unique_ptr<KeyEventTapPort> makeTap(Callback callback) override;
};

} // namespace Platform::Linux
