#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>

#include <functional>

#include "Platform/Sim/SimServices.h"

// Runs the Qt event loop (and work posted to the simulated scheduler, which
// does not move virtual time) until the condition holds. Only for tests
// with real sockets: the guard is a generous bound on real time, so a
// broken test fails instead of hanging. Returns whether the condition held.
inline bool runUntil(const std::function<bool()>& condition, int guardMilliseconds = 20000) {
    QElapsedTimer guard;
    guard.start();
    for (;;) {
        if (auto* sim = Platform::Sim::SimServices::current()) sim->time().runPending();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (condition()) return true;
        if (guard.elapsed() > guardMilliseconds) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }
}
