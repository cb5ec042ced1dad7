#include "Platform/Linux/X11KeyTap.h"

namespace Platform::Linux {

std::unique_ptr<KeyEventTapPort> X11KeyTaps::makeTap(Callback) { return nullptr; }

} // namespace Platform::Linux
