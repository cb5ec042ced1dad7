#include <QApplication>
#include <gtest/gtest.h>

#include "Platform/Sim/SimServices.h"
#include "Zephlet/TestMode.h"

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen")
                                                                     : qgetenv("QT_QPA_PLATFORM"));
    TestMode::setActive(true);
    Platform::Services::install(std::make_unique<Platform::Sim::SimServices>());
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
