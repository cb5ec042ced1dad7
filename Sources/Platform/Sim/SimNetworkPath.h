#pragma once

#include <mutex>
#include <optional>

#include "Platform/NetworkPath.h"

namespace Platform::Sim {

// A network path the test sets. Reports only what the test says, so the
// machine counts as online until a test reports otherwise.
class SimNetworkPath final : public NetworkPath {
public:
    void start(std::function<void(bool satisfied)> update) override;
    // Reports a new state (to the monitor once it has started; the latest
    // state is reported at start otherwise).
    void setSatisfied(bool satisfied);
    bool started() const;

private:
    mutable std::mutex m_mutex;
    std::function<void(bool)> m_update;
    std::optional<bool> m_satisfied;
};

} // namespace Platform::Sim
