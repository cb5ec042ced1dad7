// Glossary changes on a disk that is full: a real, tiny file system filled
// to the last byte, mounted for the child process alone. Each change that
// cannot be written says so when it is made, even after the settings'
// one-time notice was spent.
#include <QFile>

#include <gtest/gtest.h>

#include "Platform/Sim/SimServices.h"
#include "Support/ChildScenario.h"
#include "Support/FullDisk.h"
#include "Zephlet/Core/Defaults.h"
#include "Zephlet/Core/Log.h"
#include "Zephlet/Core/Prefs.h"
#include "Zephlet/Settings/GlossaryPageModel.h"

namespace {

QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

GlossaryEntry entry(const QString& source) {
    return {QUuid::createUuid(), source, std::nullopt, std::nullopt, QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC)};
}

ZL_CHILD_SCENARIO(glossaryOnAFullDisk) {
    // Before anything starts a thread: the mount needs a process of one.
    FullDisk disk;
    if (!disk.usable()) return FullDiskScenario::kUnusable;
    Platform::Sim::VirtualTime& time = FullDiskScenario::simulatedDesktop();
    FullDiskScenario::Checks check;
    QStringList events;
    Log::setSink([&](const QString& name, const Log::Fields&) { events.append(name); });

    const QString path = disk.file(QStringLiteral("settings.json"));
    {
        Defaults store(path);
        QList<Defaults::Trouble> told;
        store.onTrouble([&](Defaults::Trouble t) { told.append(t); });
        Prefs prefs(store);
        const GlossaryEntry a = entry(QStringLiteral("Acme"));
        const GlossaryEntry b = entry(QStringLiteral("Kite"));
        prefs.setUserGlossary({a, b});
        check(store.flush(), "the first write succeeds");
        const QByteArray good = contents(path);

        // The settings' notice is spent by an earlier failed write.
        check(disk.fill(), "the disk fills up");
        store.setBool(QStringLiteral("watchEnabled"), false);
        check(!store.flush(), "a write to the full disk fails");
        time.runPending();
        check(told == QList<Defaults::Trouble>{Defaults::Trouble::cannotSave}, "the one-time notice is spent");

        GlossaryPageModel model(prefs);
        // The page's writes end off the main thread; their outcome comes
        // back through the main loop.
        auto written = [&] {
            store.waitForWrites();
            time.runPending();
        };
        model.remove(b);
        written();
        check(model.saveFailed(), "deleting an entry that cannot be saved says so");
        check(events.contains(QStringLiteral("glossary_save_failed")), "and logs it");
        check(contents(path) == good, "the file keeps the entry");

        GlossaryDraft draft;
        draft.id = QUuid::createUuid();
        draft.source = QStringLiteral("Lumen");
        draft.keep = true;
        model.setDraft(draft);
        check(model.save(draft), "an added entry is taken");
        written();
        check(model.saveFailed(), "and said not to be saved");
        time.runPending();
        check(told.size() == 1, "the settings' notice is not repeated");

        disk.makeRoom();
        model.remove(a);
        written();
        check(!model.saveFailed(), "a change written once there is room clears the warning");
        Defaults again(path);
        const QList<GlossaryEntry> saved = Prefs(again).userGlossary();
        check(saved.size() == 1 && saved.first().source == QStringLiteral("Lumen"),
              "every change made meanwhile is written with it");
    }
    Log::setSink(nullptr);
    return check.failures;
}

TEST(GlossaryFullDisk, EveryChangeThatCannotBeSavedSaysSo) { ZL_EXPECT_FULL_DISK_SCENARIO("glossaryOnAFullDisk"); }

} // namespace
