#pragma once

#include <csignal>

#include "Platform/Platform.h"
#include "Platform/ProcessSignals.h"

namespace Platform::Sim {

// Termination requests a test sends. Without a handler the request is only
// recorded, as the process would have ended there.
class SimProcessSignals final : public ProcessSignals {
public:
    void onTerminationRequest(std::function<void(int)> handler) override { m_handler = std::move(handler); }

    // Delivers the request on the next turn of the main loop.
    void send(int signal = SIGTERM) {
        if (!m_handler) {
            ++m_unhandled;
            return;
        }
        Platform::scheduler().post([handler = m_handler, signal] { handler(signal); });
    }
    bool hasHandler() const { return static_cast<bool>(m_handler); }
    int unhandledCount() const { return m_unhandled; }

private:
    std::function<void(int)> m_handler;
    int m_unhandled = 0;
};

} // namespace Platform::Sim
