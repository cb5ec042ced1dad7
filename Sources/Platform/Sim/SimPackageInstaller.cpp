/*
 * Plays a scripted package service: each installation is recorded, takes its outcome from the
 * shared state, waits out the delay and then reports success or throws.
 */
#include "Platform/Sim/SimPackageInstaller.h"

namespace Platform::Sim {

SimPackageInstaller::SimPackageInstaller() : m_state(std::make_shared<State>()) {}

Task<bool> SimPackageInstaller::available() {
    co_return m_state->available;
}

Task<void> SimPackageInstaller::install(QStringList packages) {
    // The coroutine's own reference keeps the state valid across the waits, even if the installer
    // is destroyed meanwhile.
    auto state = m_state;
    state->requests.append(packages);
    if (!state->available) throw PackageInstallFailure(PackageInstallError::unavailable);
    // An unavailable service uses up no queued outcome. With `fail` queued and `install` standing,
    // the first installation fails and the second succeeds.
    const Outcome outcome = state->queued.isEmpty() ? state->standing : state->queued.takeFirst();
    if (outcome == Outcome::never) {
        CancelToken never;
        co_await sleepFor(1e9, never);
    }
    // Failures also arrive only after the delay.
    if (state->delay > 0) co_await sleepFor(state->delay);
    switch (outcome) {
    case Outcome::install:
        if (state->installed) state->installed(packages);
        co_return;
    case Outcome::refuse: throw PackageInstallFailure(PackageInstallError::notAuthorized, QStringLiteral("not-authorized"));
    case Outcome::cancel: throw PackageInstallFailure(PackageInstallError::cancelled, QStringLiteral("transaction-cancelled"));
    case Outcome::fail:
    case Outcome::never: throw PackageInstallFailure(PackageInstallError::failed, QStringLiteral("package-download-failed"));
    }
}

} // namespace Platform::Sim
