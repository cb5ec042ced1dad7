#pragma once

#include <QList>
#include <QStringList>

#include <functional>
#include <memory>

#include "Platform/PackageInstaller.h"

namespace Platform::Sim {

// The simulated package service. Tests script what each installation
// does (install, refuse, fail, cancel, never answer), how long it takes on
// virtual time, and whether the service answers at all; they read back
// every installation asked for.
class SimPackageInstaller final : public PackageInstaller {
public:
    enum class Outcome { install, refuse, fail, cancel, never };

    SimPackageInstaller();

    void setAvailable(bool available) { m_state->available = available; }
    // The outcome of the next installations, one each, then `standing`.
    void queue(QList<Outcome> outcomes) { m_state->queued = std::move(outcomes); }
    void setOutcome(Outcome standing) { m_state->standing = standing; }
    void setDelay(double seconds) { m_state->delay = seconds; }
    // Called with the packages of each installation that succeeds (the
    // simulated services mark the translation data installed).
    void onInstalled(std::function<void(const QStringList&)> callback) { m_state->installed = std::move(callback); }

    // Every installation asked for, in order.
    const QList<QStringList>& requests() const { return m_state->requests; }

    Task<bool> available() override;
    Task<void> install(QStringList packages) override;

    struct State {
        bool available = true;
        QList<Outcome> queued;
        Outcome standing = Outcome::install;
        double delay = 0;
        std::function<void(const QStringList&)> installed;
        QList<QStringList> requests;
    };

private:
    std::shared_ptr<State> m_state;
};

} // namespace Platform::Sim
