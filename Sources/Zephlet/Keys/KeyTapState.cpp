#include "Zephlet/Keys/KeyTapState.h"

#include "Platform/Platform.h"

namespace {
constexpr std::size_t kKeptKeys = 64;
}

KeyTapState::KeyTapState() : selfPid(Platform::workspace().currentProcessID()) {
    queue.reserve(kKeptKeys);
    heldWhileBusy.reserve(kKeptKeys);
    afterHotKey.reserve(kKeptKeys);
    singleQueue.reserve(kKeptKeys);
}
