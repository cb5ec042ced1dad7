#include "Zephlet/Settings/OnboardingStart.h"

namespace OnboardingStart {

using Step = OnboardingModel::Step;

Decision decide(const Inputs& in) {
    const bool granted = (in.sandboxed && in.postGranted) || (!in.sandboxed && in.trusted);
    if (granted) {
        if (in.relaunched || !in.completed) return {Step::ready, in.onlineAsked};
        return {std::nullopt, in.onlineAsked};
    }
    // The first page asks the online question itself.
    if (!in.relaunched && !in.completed) return {Step::tryTranslate, false};
    return {Step::accessibility, in.onlineAsked};
}

} // namespace OnboardingStart
