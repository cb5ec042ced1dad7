#pragma once

#include <memory>

#include "Platform/Linux/UnixSignals.h"
#include "Platform/ProcessSignals.h"

namespace Platform::Linux {

// SIGTERM, SIGINT and SIGHUP through a self-pipe into the main loop.
class LinuxProcessSignals final : public ProcessSignals {
public:
    void onTerminationRequest(std::function<void(int)> handler) override {
        *m_handler = std::move(handler);
        if (!m_signals) {
            auto current = m_handler;
            m_signals = std::make_unique<UnixSignals>([current](int signal) {
                if (*current) (*current)(signal);
            });
        }
    }

private:
    std::shared_ptr<std::function<void(int)>> m_handler = std::make_shared<std::function<void(int)>>();
    std::unique_ptr<UnixSignals> m_signals;
};

} // namespace Platform::Linux
