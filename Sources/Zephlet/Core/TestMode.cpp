#include "Zephlet/Core/TestMode.h"

#include <atomic>

namespace {
std::atomic<bool> gActive{false};
}

bool TestMode::isActive() { return gActive.load(std::memory_order_relaxed); }
void TestMode::setActive(bool active) { gActive.store(active, std::memory_order_relaxed); }
