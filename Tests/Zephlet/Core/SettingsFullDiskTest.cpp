// Writing settings and the keep-alive agent's files on a disk that is full:
// a real, tiny file system filled to the last byte, mounted for the child
// process alone.
#include <QDir>
#include <QFile>

#include <cstdio>
#include <gtest/gtest.h>

#include "Platform/Linux/LinuxServiceManager.h"
#include "Platform/Sim/SimServices.h"
#include "Support/ChildScenario.h"
#include "Support/FullDisk.h"
#include "Zephlet/Core/Defaults.h"
#include "Zephlet/Core/Log.h"

namespace {

QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Only the file itself and the filler: no half-written temporary is left.
QStringList leftovers(const QString& folder, const QString& keep) {
    QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    names.removeAll(keep);
    names.removeAll(QStringLiteral(".filler"));
    return names;
}

ZL_CHILD_SCENARIO(settingsOnAFullDisk) {
    // Before anything starts a thread: the mount needs a process of one.
    FullDisk disk;
    if (!disk.usable()) return FullDiskScenario::kUnusable;
    Platform::Sim::VirtualTime& time = FullDiskScenario::simulatedDesktop();

    FullDiskScenario::Checks check;
    QStringList events;
    Log::setSink([&](const QString& name, const Log::Fields& fields) {
        events.append(name + QLatin1Char(' ') + fields.value(QStringLiteral("error")) + QLatin1Char(' ') +
                      fields.value(QStringLiteral("step")));
    });

    // Settings.
    const QString path = disk.file(QStringLiteral("settings.json"));
    {
        Defaults store(path);
        QList<Defaults::Trouble> told;
        store.onTrouble([&](Defaults::Trouble t) { told.append(t); });
        store.setString(QStringLiteral("nativeLanguage"), QStringLiteral("fr"));
        check(store.flush(), "the first write succeeds");
        const QByteArray good = contents(path);
        check(good.contains("\"fr\""), "the first write holds the value");

        check(disk.fill(), "the disk fills up");
        store.setString(QStringLiteral("glossary"), QString(20000, QLatin1Char('x')));
        check(!store.flush(), "a write to a full disk reports failure");
        check(contents(path) == good, "the old file is kept byte for byte");
        check(leftovers(disk.path(), QStringLiteral("settings.json")).isEmpty(), "no temporary file is left");
        check(events.contains(QStringLiteral("settings_write_error NSPOSIXErrorDomain#28 write")),
              "the failure is logged with its reason");
        store.setBool(QStringLiteral("again"), true);
        time.runPending();
        check(contents(path) == good, "a later change on the full disk keeps the old file too");
        check(told == QList<Defaults::Trouble>{Defaults::Trouble::cannotSave}, "the user is told once");

        disk.makeRoom();
        store.setBool(QStringLiteral("later"), true);
        time.runPending();
        Defaults reread(path);
        check(reread.string(QStringLiteral("glossary")).value_or(QString()).size() == 20000,
              "with room again, the next change writes what was kept in memory");
        check(reread.boolValue(QStringLiteral("later")) == true, "and the change itself");
    }

    // The keep-alive agent's unit file and autostart entry.
    for (const bool userManager : {true, false}) {
        disk.makeRoom();
        const QString home = disk.file(userManager ? QStringLiteral("unit") : QStringLiteral("entry"));
        auto host = [&](const QString& executable) {
            Platform::Linux::LinuxServiceManager::Host h;
            h.configHome = home;
            h.executable = executable;
            h.userManager = userManager;
            h.run = [](const QString&, const QStringList&) {
                Platform::Linux::LinuxServiceManager::CommandResult r;
                r.exitStatus = 0;
                return r;
            };
            h.startAgentCopy = [](const QString&) { return true; };
            return h;
        };
        Platform::Linux::LinuxServiceManager first(host(QStringLiteral("/opt/zephlet/bin/zephlet")));
        const QString label = QStringLiteral("com.zephlet.mac.agent");
        const QString file = userManager ? first.unitPath(label) : first.autostartPath(label);
        check(!first.registerAgent(label), "the agent registers on a disk with room");
        const QByteArray good = contents(file);
        check(good.contains("/opt/zephlet/bin/zephlet"), "the agent's file names the program");

        check(disk.fill(), "the disk fills up");
        Platform::Linux::LinuxServiceManager moved(host(QStringLiteral("/opt/") + QString(3000, QLatin1Char('z'))));
        const auto error = moved.registerAgent(label);
        check(error.has_value(), "registering on a full disk reports failure");
        check(contents(file) == good, "the agent's old file is kept byte for byte");
        check(leftovers(QFileInfo(file).absolutePath(), QFileInfo(file).fileName()).isEmpty(),
              "no temporary agent file is left");
    }
    Log::setSink(nullptr);
    return check.failures;
}

TEST(SettingsFullDisk, AFailedWriteNeverReplacesAFile) {
    ZL_EXPECT_FULL_DISK_SCENARIO("settingsOnAFullDisk");
}

} // namespace
