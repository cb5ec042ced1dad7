#pragma once

#include <functional>

#include "Zephlet/Bar/Resident.h"

// Watches where the keyboard focus is and reports each reason to look
// again. Stand-in until bar coordination arrives: it watches nothing.
class FocusWatcher {
public:
    std::function<void(Resident::Trigger)> onChange = [](Resident::Trigger) {};
};
