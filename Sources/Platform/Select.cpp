#include <QByteArray>
#include <QtGlobal>

#include "Platform/Linux/LinuxProcessSignals.h"
#include "Platform/Linux/LinuxServices.h"
#include "Platform/Linux/X11WindowWatch.h"
#include "Platform/Linux/XTestPointer.h"
#include "Platform/Linux/QtTime.h"
#include "Platform/Platform.h"
#include "Platform/Sim/SimScript.h"
#include "Platform/Sim/SimPointer.h"
#include "Platform/Sim/SimServices.h"
#include "Platform/Sim/SimWindowWatch.h"
#include "Platform/SyntheticPointer.h"
#include "Platform/WindowWatch.h"

namespace Platform {

namespace {

// The simulated desktop run as a program: the desktop stays in memory, but
// time and the process's own signals are the real ones, so the program
// launches, shows its windows and quits on SIGTERM. Tests install plain
// SimServices, whose time moves only when they advance it.
class SimProgramServices final : public Sim::SimServices {
public:
    // A scripted user (ZL_SIM_SCRIPT) starts typing once the loop runs.
    SimProgramServices() { Sim::SimScript::startFromEnvironment(*this); }

    Clock& clock() override { return m_clock; }
    Scheduler& scheduler() override { return m_scheduler; }
    ProcessSignals& processSignals() override { return m_signals; }

private:
    Linux::SystemClock m_clock;
    Linux::QtScheduler m_scheduler;
    Linux::LinuxProcessSignals m_signals;
};

} // namespace

std::unique_ptr<Services> makeDefaultServices() {
    if (qgetenv("ZL_PLATFORM") == "sim") return std::make_unique<SimProgramServices>();
    return std::make_unique<Linux::LinuxServices>();
}

// The window watch and the program's pointer stand beside the services:
// each follows the desktop the current services run on.
WindowWatch& windowWatch() {
    Services& services = Services::shared();
    if (auto* sim = dynamic_cast<Sim::SimServices*>(&services)) return Sim::SimWindowWatch::of(sim->desktop());
    if (dynamic_cast<Linux::LinuxServices*>(&services)) {
        static Linux::X11WindowWatch x11;
        return x11;
    }
    static WindowWatch none;
    return none;
}

SyntheticPointer& syntheticPointer() {
    Services& services = Services::shared();
    if (auto* sim = dynamic_cast<Sim::SimServices*>(&services)) return Sim::SimPointer::of(sim->desktop());
    if (dynamic_cast<Linux::LinuxServices*>(&services)) {
        static Linux::XTestPointer xtest;
        return xtest;
    }
    static SyntheticPointer none;
    return none;
}

} // namespace Platform
