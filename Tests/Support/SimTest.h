#pragma once

#include <gtest/gtest.h>

#include "Platform/Sim/SimServices.h"

// Base fixture: every test starts on a fresh simulated desktop with virtual
// time at zero.
class SimTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto services = std::make_unique<Platform::Sim::SimServices>();
        m_sim = services.get();
        Platform::Services::install(std::move(services));
    }
    void TearDown() override {
        // Let work posted during the test run against this desktop.
        m_sim->time().runPending();
    }

    Platform::Sim::SimServices& sim() { return *m_sim; }
    Platform::Sim::VirtualTime& time() { return m_sim->time(); }

private:
    Platform::Sim::SimServices* m_sim = nullptr;
};
