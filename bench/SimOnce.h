#pragma once

#include <memory>

#include "Platform/Sim/SimServices.h"

// Installs the simulated desktop once for the benchmarks that need the
// platform's clock and scheduler.
inline void installSimServicesOnce() {
    static const bool once = [] {
        Platform::Services::install(std::make_unique<Platform::Sim::SimServices>());
        return true;
    }();
    (void)once;
}
