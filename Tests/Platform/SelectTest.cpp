#include <QtGlobal>

#include <gtest/gtest.h>

#include "Platform/Platform.h"
#include "Platform/Sim/SimServices.h"
#include "Support/EventLoop.h"

namespace {

// ZL_PLATFORM=sim makes a program on the simulated desktop: its work runs
// on the real main loop, where virtual time would wait for a test to move
// it and the program would never get past its launch.
TEST(SelectTest, SimulatedDesktopAsAProgramRunsOnRealTime) {
    const QByteArray saved = qgetenv("ZL_PLATFORM");
    qputenv("ZL_PLATFORM", "sim");
    std::unique_ptr<Platform::Services> services = Platform::makeDefaultServices();
    if (saved.isNull())
        qunsetenv("ZL_PLATFORM");
    else
        qputenv("ZL_PLATFORM", saved);

    ASSERT_NE(dynamic_cast<Platform::Sim::SimServices*>(services.get()), nullptr);
    bool posted = false, timed = false;
    services->scheduler().post([&] { posted = true; });
    Platform::TimerHandle timer = services->scheduler().after(0.01, [&] { timed = true; });
    const double start = services->clock().monotonic();
    EXPECT_TRUE(runUntil([&] { return posted && timed; }, 5000));
    EXPECT_GT(services->clock().monotonic(), start);
}

} // namespace
