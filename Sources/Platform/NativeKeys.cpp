#include "Platform/NativeKeys.h"

namespace Platform {

NativeKeyLookup& nativeKeyLookup() {
    static NativeKeyLookup lookup;
    return lookup;
}

std::optional<NativeKey> nativeKey(std::uint32_t nativeCode) {
    const NativeKeyLookup& lookup = nativeKeyLookup();
    return lookup ? lookup(nativeCode) : std::nullopt;
}

} // namespace Platform
