#include <QByteArray>
#include <QtGlobal>

#include "Platform/Linux/LinuxServices.h"
#include "Platform/Platform.h"
#include "Platform/Sim/SimServices.h"

namespace Platform {

std::unique_ptr<Services> makeDefaultServices() {
    if (qgetenv("ZL_PLATFORM") == "sim") return std::make_unique<Sim::SimServices>();
    return std::make_unique<Linux::LinuxServices>();
}

} // namespace Platform
