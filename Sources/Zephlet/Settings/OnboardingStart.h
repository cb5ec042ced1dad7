#pragma once

#include <optional>

#include "Zephlet/Settings/OnboardingModel.h"

// Whether the first-run window opens at launch, and where.
namespace OnboardingStart {

struct Inputs {
    // A sandboxed build with event posting granted counts as having what it
    // needs; Linux has no application sandbox, so both stay false there.
    bool sandboxed = false;
    bool postGranted = false;
    bool trusted = false;
    // Started shortly before by a relaunch the first-run window asked for.
    bool relaunched = false;
    bool completed = false;
    // A relay is configured and the user has not chosen online or not.
    bool onlineAsked = false;
};

struct Decision {
    std::optional<OnboardingModel::Step> open;
    // Show the online-or-on-device choice first (and open after it).
    bool choiceFirst = false;
    bool operator==(const Decision&) const = default;
};

Decision decide(const Inputs& in);

} // namespace OnboardingStart
