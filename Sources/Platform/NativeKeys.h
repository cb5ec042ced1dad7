#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace Platform {

// A key of the program's own windows by the platform's key code (a Qt key
// event's native scan code): the program's key code (none for a key it
// has no code for) and what the key's first-level symbol types.
struct NativeKey {
    std::optional<std::uint16_t> keyCode;
    QString characters;
};

// What the desktop's keyboard map says of a native key code. The real
// desktop's services install the lookup while they live; without one
// (the simulated desktop, no X11) the answer is nothing, and callers go by
// Qt's key. Main thread.
using NativeKeyLookup = std::function<std::optional<NativeKey>(std::uint32_t nativeCode)>;
NativeKeyLookup& nativeKeyLookup();
std::optional<NativeKey> nativeKey(std::uint32_t nativeCode);

} // namespace Platform
