#include <QApplication>

#include <gtest/gtest.h>

#include "Platform/Sim/SimServices.h"
#include "Support/ChildScenario.h"
#include "Zephlet/Core/TestMode.h"
#include "Zephlet/Online/ChatCompletions.h"
#include "Zephlet/Stats/Analytics.h"

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    TestMode::setActive(true);
    // As in the program: the statistics hear of events and of opting out.
    Analytics::connectToCore();
    // A child started for one scenario runs it before any application
    // object or simulated desktop exists.
    if (const auto status = ChildScenario::runIfAsked(argc, argv)) return *status;
    Platform::Services::install(std::make_unique<Platform::Sim::SimServices>());
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int status = RUN_ALL_TESTS();
    // Qt's network thread stops before the application object goes.
    ChatCompletions::closeSession();
    return status;
}
