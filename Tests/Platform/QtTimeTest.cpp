#include <QCoreApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <gtest/gtest.h>

#include "Platform/Linux/LinuxServices.h"
#include "Support/ChildScenario.h"
#include "Zephlet/Core/Defaults.h"

namespace {

// The entry point reads and writes settings before the application object
// exists; those writes must still reach the file on the main loop's first
// turn, and later changes must keep being written.
ZL_CHILD_SCENARIO(settingsWrittenBeforeTheApplication) {
    Platform::Services::install(std::make_unique<Platform::Linux::LinuxServices>());
    QTemporaryDir dir;
    int failures = 0;
    auto check = [&](bool ok, const char* what) {
        if (!ok) {
            std::fprintf(stderr, "failed: %s\n", what);
            ++failures;
        }
    };
    Defaults store(dir.filePath(QStringLiteral("settings.json")));
    bool ran = false;
    Platform::scheduler().post([&] { ran = true; });
    store.setString(QStringLiteral("installMonth"), QStringLiteral("2025-03"));

    QCoreApplication app(argc, argv);
    QCoreApplication::processEvents();
    check(ran, "work posted before the application runs on its first turn");
    check(store.writeCount() == 1, "a change made before the application is written on the first turn");
    store.setBool(QStringLiteral("later"), true);
    QCoreApplication::processEvents();
    check(store.writeCount() == 2, "a later change is written on the next turn");
    return failures;
}

TEST(QtTimeTest, WorkPostedBeforeTheApplicationExistsIsNotLost) {
    QString output;
    EXPECT_EQ(ChildScenario::run("settingsWrittenBeforeTheApplication", &output), 0) << output.toStdString();
}

} // namespace
