/*
 * Casts the shared services at run time; another type gives null.
 */
#include "Platform/Sim/SimServices.h"

namespace Platform::Sim {

SimServices* SimServices::current() { return dynamic_cast<SimServices*>(&Services::shared()); }

} // namespace Platform::Sim
