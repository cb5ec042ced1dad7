#include "Zephlet/Settings/KeepAlive.h"

#include <QSignalSpy>

#include "Support/CapturedLog.h"
#include "Support/SimTest.h"
#include "Zephlet/Core/Defaults.h"

namespace {

using KeepAlive::Role;

class KeepAliveTest : public SimTest {
protected:
    void SetUp() override {
        SimTest::SetUp();
        m_saved = Defaults::setStandard(std::make_unique<Defaults>());
        resetProcess();
    }
    void TearDown() override {
        SimTest::TearDown();
        KeepAlive::resetForTesting();
        Defaults::setStandard(std::move(m_saved));
    }

    // What a new process starts with: no flags, no note read yet.
    void resetProcess() {
        KeepAlive::resetForTesting();
        KeepAlive::setTerminateActionForTesting([this] { ++terminations; });
        processes().resetInstanceLock();
    }
    Defaults& defaults() { return Defaults::standard(); }
    Platform::Sim::SimProcessTable& processes() { return sim().processes(); }
    Platform::Sim::SimServiceManager& manager() { return sim().userServices(); }
    void asAgentCopy() { processes().setEnvironment("XPC_SERVICE_NAME", "com.zephlet.mac.agent"); }
    double epoch(double offset = 0) { return double(time().now().toMSecsSinceEpoch()) / 1000.0 + offset; }
    QJsonObject note(qint32 pid, double at) { return QJsonObject{{"pid", pid}, {"at", at}}; }

    int terminations = 0;

private:
    std::unique_ptr<Defaults> m_saved;
};

// --- The decision table.

TEST(KeepAliveRoleTest, DecisionTable) {
    struct Row {
        bool debug, byAgent;
        int others;
        bool yield, agentOn;
        Role role;
    };
    const Row rows[] = {
        {true, false, 1, false, false, Role::run},
        {true, true, 2, true, true, Role::run},
        {false, true, 0, false, true, Role::run},
        {false, true, 2, true, true, Role::quit},
        {false, true, 0, true, true, Role::quit},
        {false, true, 1, false, true, Role::runAndCloseOthers},
        {false, true, 1, false, false, Role::runAndCloseOthers},
        {false, false, 0, false, true, Role::handOverToAgent},
        {false, false, 3, false, true, Role::handOverToAgent},
        {false, false, 1, false, false, Role::quit},
        {false, false, 0, false, false, Role::run},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(KeepAlive::decideRole(r.debug, r.byAgent, r.others, r.yield, r.agentOn), r.role)
            << "debug=" << r.debug << " byAgent=" << r.byAgent << " others=" << r.others << " yield=" << r.yield
            << " agentOn=" << r.agentOn;
    }
    EXPECT_EQ(KeepAlive::roleName(Role::handOverToAgent), "handOverToAgent");
    EXPECT_EQ(KeepAlive::roleName(Role::runAndCloseOthers), "runAndCloseOthers");
}

// --- Start-up over the simulated process table and service manager.

TEST_F(KeepAliveTest, DebugLaunchRunsBesideAnotherCopyAndCountsIt) {
    CapturedLog log;
    processes().addCopy();
    EXPECT_TRUE(KeepAlive::startupShouldContinue(true));
    EXPECT_EQ(log.events(), QStringList{"startup_role by_agent=false others=1 role=run yield=false"});
    EXPECT_TRUE(processes().terminateRequests().isEmpty());
}

TEST_F(KeepAliveTest, FreeCopyRunsAloneAndQuitsBesideAnother) {
    CapturedLog log;
    EXPECT_TRUE(KeepAlive::startupShouldContinue(false));
    resetProcess();
    processes().addCopy();
    EXPECT_FALSE(KeepAlive::startupShouldContinue(false));
    EXPECT_EQ(log.events(), (QStringList{"startup_role by_agent=false others=0 role=run yield=false",
                                         "startup_role by_agent=false others=1 role=quit yield=false"}));
}

// Copies started at the same instant all see each other; the lock, which
// only one of them gets, picks the one that runs.
TEST_F(KeepAliveTest, CopiesStartedTogetherLetTheLockPickTheOneThatRuns) {
    CapturedLog log;
    const qint32 twin = processes().addCopy();
    processes().setInstanceLockHolder(0); // the twin has not taken it yet
    EXPECT_TRUE(KeepAlive::startupShouldContinue(false));
    EXPECT_EQ(processes().instanceLockHolder(), processes().currentPid());

    resetProcess();
    processes().setInstanceLockHolder(twin); // the twin was quicker
    EXPECT_FALSE(KeepAlive::startupShouldContinue(false));

    // No lock to be had: the process list alone decides, as before.
    resetProcess();
    processes().setInstanceLockUnavailable(true);
    EXPECT_FALSE(KeepAlive::startupShouldContinue(false));
    EXPECT_EQ(log.events(), (QStringList{"startup_role by_agent=false others=1 role=run yield=false",
                                         "startup_role by_agent=false others=1 role=quit yield=false",
                                         "startup_role by_agent=false others=1 role=quit yield=false"}));

    // Two free copies while the agent is on and cannot be started: the one
    // without the lock does not run beside the other.
    resetProcess();
    processes().setInstanceLockUnavailable(false);
    manager().setAgentRegistered(true);
    manager().setKickstartStatus(3);
    processes().setInstanceLockHolder(twin);
    EXPECT_FALSE(KeepAlive::startupShouldContinue(false));
    resetProcess();
    processes().setInstanceLockHolder(0);
    EXPECT_TRUE(KeepAlive::startupShouldContinue(false));
}

// The agent's copy runs while the free copy it closes still holds the lock;
// it takes the lock once that copy has gone.
TEST_F(KeepAliveTest, CopyRunningWithoutTheLockTakesItOnceFree) {
    asAgentCopy();
    manager().setAgentRegistered(true);
    const qint32 free = processes().addCopy();
    processes().setInstanceLockHolder(free);
    processes().setQuitDelay(free, 2.5);
    EXPECT_TRUE(KeepAlive::startupShouldContinue(false));
    EXPECT_EQ(processes().terminateRequests(), QList<qint32>{free});
    time().advance(2);
    EXPECT_EQ(processes().instanceLockHolder(), free);
    time().advance(1);
    EXPECT_EQ(processes().instanceLockHolder(), processes().currentPid());
}

// The copy that switched keep-alive on was quit before the agent's copy,
// slow to start, could look: that quit holds for the copy it started too.
TEST_F(KeepAliveTest, AgentCopyStartedByACopyThatQuitSinceQuitsToo) {
    CapturedLog log;
    asAgentCopy();
    manager().setAgentRegistered(true);
    defaults().set("agentRegisteredBy", note(777, epoch(-0.5)));
    EXPECT_FALSE(KeepAlive::startupShouldContinue(false));
    EXPECT_FALSE(defaults().contains("agentRegisteredBy"));
    EXPECT_TRUE(processes().terminateRequests().isEmpty());
    EXPECT_EQ(log.events(), QStringList{"startup_role by_agent=true others=0 role=quit yield=true"});
}

TEST_F(KeepAliveTest, AgentCopyAloneRunsAndStillConsumesAStaleRegistrationNote) {
    CapturedLog log;
    asAgentCopy();
    defaults().set("agentRegisteredBy", note(777, epoch(-15)));
    EXPECT_TRUE(KeepAlive::startupShouldContinue(false));
    EXPECT_FALSE(defaults().contains("agentRegisteredBy"));
    EXPECT_EQ(log.events(), QStringList{"startup_role by_agent=true others=0 role=run yield=false"});
}

TEST_F(KeepAliveTest, AgentCopyClosesFreeCopiesWithoutWaiting) {
    CapturedLog log;
    asAgentCopy();
    manager().setAgentRegistered(true);
    const qint32 a = processes().addCopy();
    const qint32 b = processes().addCopy();
    const double before = time().monotonic();
    EXPECT_TRUE(KeepAlive::startupShouldContinue(false));
    EXPECT_EQ(time().monotonic(), before);
    EXPECT_EQ(processes().terminateRequests(), (QList<qint32>{a, b}));
    EXPECT_EQ(log.events(), QStringList{"startup_role by_agent=true others=2 role=runAndCloseOthers yield=false"});
}

// Beside another copy: a fresh note of a copy that runs, or that has quit
// since, makes the agent's copy quit; a stale one leaves it closing the
// other copy.
TEST_F(KeepAliveTest, AgentCopyYieldsOnlyToAFreshRegistration) {
    struct Case {
        const char* name;
        double at;  // seconds from now
        bool known; // the note names the running copy, else one that is gone
        bool quits;
    };
    const Case cases[] = {
        {"fresh", -3, true, true},        {"almost stale", -14.9, true, true},
        {"stale", -15, true, false},      {"from the future", 16, true, false},
        {"by a copy gone", -1, false, true}, {"stale, by a copy gone", -15, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetProcess();
        asAgentCopy();
        const qint32 other = processes().addCopy();
        defaults().set("agentRegisteredBy", note(c.known ? other : other + 1000, epoch(c.at)));
        EXPECT_EQ(KeepAlive::startupShouldContinue(false), !c.quits);
        EXPECT_FALSE(defaults().contains("agentRegisteredBy"));
        processes().exitCopy(other);
    }
}

TEST_F(KeepAliveTest, RegistrationNoteOfTheWrongShapeCountsAsAbsent) {
    asAgentCopy();
    const qint32 other = processes().addCopy();
    const QJsonValue bad[] = {QJsonValue("x"), QJsonObject{{"pid", QString::number(other)}, {"at", epoch()}},
                              QJsonObject{{"pid", other}, {"at", "now"}},
                              QJsonObject{{"pid", other + 0.5}, {"at", epoch()}}};
    for (const QJsonValue& value : bad) {
        resetProcess();
        defaults().set("agentRegisteredBy", value);
        EXPECT_TRUE(KeepAlive::startupShouldContinue(false)) << value.toVariant().toString().toStdString();
        EXPECT_FALSE(defaults().contains("agentRegisteredBy"));
    }
}

TEST_F(KeepAliveTest, FreeCopyHandsOverToTheAgentsCopy) {
    CapturedLog log;
    manager().setAgentRegistered(true);
    manager().setAgentStartDelay(0.7);
    EXPECT_FALSE(sim().signals().hasHandler());
    EXPECT_FALSE(KeepAlive::startupShouldContinue(false));
    EXPECT_EQ(manager().calls(), QStringList{"kickstart com.zephlet.mac.agent"});
    // The agent's copy closes this one politely: a SIGTERM is a quit.
    sim().signals().send();
    time().runPending();
    EXPECT_EQ(terminations, 1);
    EXPECT_NEAR(time().monotonic(), 0.7, 0.11);
    EXPECT_EQ(log.events(), (QStringList{"startup_role by_agent=false others=0 role=handOverToAgent yield=false",
                                         "keep_alive_kickstart status=0", "keep_alive_handover agent_up=true"}));
}

TEST_F(KeepAliveTest, HandOverKeepsThisCopyWhenTheAgentDoesNotCome) {
    struct Case {
        const char* name;
        std::optional<int> status;
        double agentDelay;
        QStringList tail;
        double waited;
    };
    const Case cases[] = {
        {"kickstart fails", 3, 0.5, {"keep_alive_kickstart status=3"}, 0},
        {"kickstart cannot start", std::nullopt, 0.5, {}, 0},
        {"agent never shows", 0, -1, {"keep_alive_kickstart status=0", "keep_alive_handover agent_up=false"}, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CapturedLog log;
        resetProcess();
        manager().setAgentRegistered(true);
        manager().setKickstartStatus(c.status);
        manager().setAgentStartDelay(c.agentDelay);
        const double start = time().monotonic();
        EXPECT_TRUE(KeepAlive::startupShouldContinue(false));
        EXPECT_NEAR(time().monotonic() - start, c.waited, 0.11);
        EXPECT_EQ(log.events(),
                  QStringList{"startup_role by_agent=false others=0 role=handOverToAgent yield=false"} + c.tail);
    }
}

TEST_F(KeepAliveTest, RelaunchedCopyWaitsForTheOldOneAndDoesNotCountIt) {
    CapturedLog log;
    const qint32 old = processes().addCopy();
    processes().exitCopy(old, 1.25);
    defaults().set("relaunchedFrom", QJsonObject{{"pid", old}, {"at", epoch(-0.5)}, {"onboarding", true}});
    EXPECT_TRUE(KeepAlive::startupShouldContinue(false));
    EXPECT_NEAR(time().monotonic(), 1.3, 0.01);
    EXPECT_FALSE(defaults().contains("relaunchedFrom"));
    EXPECT_EQ(KeepAlive::relaunched(), (KeepAlive::RelaunchNote{old, true}));
    EXPECT_EQ(log.events(),
              (QStringList{"relaunched old_gone=true", "startup_role by_agent=false others=0 role=run yield=false"}));
}

TEST_F(KeepAliveTest, RelaunchedCopyGivesUpWaitingAfterFiveSeconds) {
    CapturedLog log;
    const qint32 old = processes().addCopy();
    defaults().set("relaunchedFrom", QJsonObject{{"pid", old}, {"at", epoch()}});
    EXPECT_TRUE(KeepAlive::startupShouldContinue(false));
    EXPECT_NEAR(time().monotonic(), 5.0, 0.11);
    EXPECT_EQ(log.events(),
              (QStringList{"relaunched old_gone=false", "startup_role by_agent=false others=0 role=run yield=false"}));
}

TEST_F(KeepAliveTest, StaleRelaunchNoteIsIgnoredSoTheOldCopyCounts) {
    CapturedLog log;
    const qint32 old = processes().addCopy();
    defaults().set("relaunchedFrom", QJsonObject{{"pid", old}, {"at", epoch(-16)}});
    EXPECT_FALSE(KeepAlive::startupShouldContinue(false));
    EXPECT_FALSE(defaults().contains("relaunchedFrom"));
    EXPECT_EQ(KeepAlive::relaunched(), std::nullopt);
    EXPECT_EQ(log.events(), QStringList{"startup_role by_agent=false others=1 role=quit yield=false"});
}

// --- Notes.

TEST_F(KeepAliveTest, RelaunchNoteParsing) {
    const QDateTime now = time().now();
    const double t = epoch();
    struct Case {
        const char* name;
        std::optional<QJsonObject> note;
        std::optional<KeepAlive::RelaunchNote> expected;
    };
    const Case cases[] = {
        {"valid", QJsonObject{{"pid", 12}, {"at", t - 14.9}, {"onboarding", true}}, KeepAlive::RelaunchNote{12, true}},
        {"no onboarding", QJsonObject{{"pid", 12}, {"at", t}}, KeepAlive::RelaunchNote{12, false}},
        {"onboarding not a Boolean", QJsonObject{{"pid", 12}, {"at", t}, {"onboarding", "yes"}},
         KeepAlive::RelaunchNote{12, false}},
        {"15 s old", QJsonObject{{"pid", 12}, {"at", t - 15}}, std::nullopt},
        {"15 s ahead", QJsonObject{{"pid", 12}, {"at", t + 15}}, std::nullopt},
        {"pid as text", QJsonObject{{"pid", "12"}, {"at", t}}, std::nullopt},
        {"fractional pid", QJsonObject{{"pid", 12.5}, {"at", t}}, std::nullopt},
        {"pid past 32 bits", QJsonObject{{"pid", 2147483648.0}, {"at", t}}, std::nullopt},
        {"at as text", QJsonObject{{"pid", 12}, {"at", "2025"}}, std::nullopt},
        {"empty", QJsonObject{}, std::nullopt},
        {"absent", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KeepAlive::parseRelaunchNote(c.note, now), c.expected) << c.name;

    const QJsonObject written = KeepAlive::relaunchNote(KeepAlive::Purpose::onboarding("stuck"), 31, now);
    EXPECT_EQ(KeepAlive::parseRelaunchNote(written, now), (KeepAlive::RelaunchNote{31, true}));
    EXPECT_EQ(KeepAlive::relaunchNote(KeepAlive::Purpose::uiLanguage(), 31, now)["onboarding"], false);
    EXPECT_DOUBLE_EQ(written["at"].toDouble(), t);
}

TEST_F(KeepAliveTest, ReopenSettingsNoteLastsSixtySecondsAndIsAlwaysTaken) {
    const QDateTime now = time().now();
    KeepAlive::noteReopenSettings(SettingsTab::shortcuts, defaults(), now.addMSecs(-59900));
    EXPECT_EQ(KeepAlive::takeReopenSettingsTab(defaults(), now), SettingsTab::shortcuts);
    EXPECT_EQ(KeepAlive::takeReopenSettingsTab(defaults(), now), std::nullopt);

    const QJsonObject bad[] = {
        QJsonObject{{"tab", "general"}, {"at", epoch(-60)}},
        QJsonObject{{"tab", "advanced"}, {"at", epoch()}},
        QJsonObject{{"tab", 3}, {"at", epoch()}},
        QJsonObject{{"tab", "general"}, {"at", "now"}},
    };
    for (const QJsonObject& value : bad) {
        defaults().set("reopenSettingsTab", value);
        EXPECT_EQ(KeepAlive::takeReopenSettingsTab(defaults(), now), std::nullopt);
        EXPECT_FALSE(defaults().contains("reopenSettingsTab"));
    }
}

// --- Switching.

TEST_F(KeepAliveTest, SwitchingOnLeavesANoteTheAgentsCopyYieldsTo) {
    CapturedLog log;
    QSignalSpy changed(&KeepAlive::Notifier::shared(), &KeepAlive::Notifier::changed);
    ASSERT_EQ(KeepAlive::set(true), std::nullopt);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(KeepAlive::isOn());
    EXPECT_EQ(manager().calls(), QStringList{"register com.zephlet.mac.agent"});
    const qint32 switcher = processes().currentPid();
    EXPECT_EQ(defaults().dictionary("agentRegisteredBy"), note(switcher, epoch()));

    // The agent starts its copy, which finds the switching copy running.
    time().advance(2);
    const qint32 agent = manager().agentCopy();
    ASSERT_NE(agent, 0);
    processes().addCopy(switcher);
    processes().setCurrentPid(agent);
    asAgentCopy();
    resetProcess();
    EXPECT_FALSE(KeepAlive::startupShouldContinue(false));
    EXPECT_EQ(log.events(),
              (QStringList{"keep_alive on=true", "startup_role by_agent=true others=1 role=quit yield=true"}));
}

TEST_F(KeepAliveTest, SwitchingFailuresAreReturnedAfterTheChangeIsPosted) {
    CapturedLog log;
    QSignalSpy changed(&KeepAlive::Notifier::shared(), &KeepAlive::Notifier::changed);
    manager().setRegisterFailure(Platform::ServiceError{1, "Failed to enable unit"});
    const auto error = KeepAlive::set(true);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(Log::error(*error), "ServiceManagement#1");
    EXPECT_EQ(changed.count(), 1);

    manager().setAgentRegistered(true);
    manager().setUnregisterFailure(Platform::ServiceError{5, "nope"});
    EXPECT_TRUE(KeepAlive::set(false).has_value());
    EXPECT_EQ(changed.count(), 2);
    EXPECT_TRUE(log.events().isEmpty());
}

TEST_F(KeepAliveTest, SwitchingOffFromAFreeCopyUnregisters) {
    CapturedLog log;
    manager().setAgentRegistered(true);
    ASSERT_EQ(KeepAlive::set(false), std::nullopt);
    EXPECT_EQ(manager().calls(), QStringList{"unregister com.zephlet.mac.agent"});
    EXPECT_FALSE(KeepAlive::isOn());
    EXPECT_EQ(log.events(), QStringList{"keep_alive on=false"});
}

TEST_F(KeepAliveTest, SwitchingOffInsideTheAgentsCopyHandsOffToAFreeCopy) {
    CapturedLog log;
    QSignalSpy changed(&KeepAlive::Notifier::shared(), &KeepAlive::Notifier::changed);
    asAgentCopy();
    manager().setAgentRegistered(true);
    const qint32 old = processes().currentPid();
    ASSERT_EQ(KeepAlive::set(false), std::nullopt);
    EXPECT_FALSE(KeepAlive::isOn());               // handing off counts as off
    ASSERT_EQ(KeepAlive::set(true), std::nullopt); // ignored while handing off
    EXPECT_EQ(changed.count(), 2);
    EXPECT_TRUE(manager().calls().isEmpty());

    time().runPending();
    EXPECT_EQ(processes().startRequests(), QList<QStringList>{{"XPC_SERVICE_NAME"}});
    EXPECT_EQ(manager().calls(), QStringList{"unregister com.zephlet.mac.agent"});
    EXPECT_EQ(terminations, 1);
    EXPECT_EQ(log.events(),
              (QStringList{"keep_alive_handoff", "relaunch reason=keep_alive_off", "keep_alive by=handoff on=false"}));

    // The new free copy waits for the old one, runs, and reopens "general".
    const qint32 fresh = processes().startedCopies().value(0);
    processes().addCopy(old);
    processes().exitCopy(old, 0.8);
    time().advance(0.5);
    processes().setCurrentPid(fresh);
    processes().setEnvironment("XPC_SERVICE_NAME", std::nullopt);
    resetProcess();
    EXPECT_TRUE(KeepAlive::startupShouldContinue(false));
    EXPECT_EQ(KeepAlive::takeReopenSettingsTab(defaults(), time().now()), SettingsTab::general);
    EXPECT_EQ(log.events().mid(3),
              (QStringList{"relaunched old_gone=true", "startup_role by_agent=false others=0 role=run yield=false"}));
}

TEST_F(KeepAliveTest, FailedHandOffClearsTheNotesAndSwitchesBack) {
    CapturedLog log;
    QSignalSpy changed(&KeepAlive::Notifier::shared(), &KeepAlive::Notifier::changed);
    asAgentCopy();
    manager().setAgentRegistered(true);
    processes().setStartFailure(QStringLiteral("no such file"));
    ASSERT_EQ(KeepAlive::set(false), std::nullopt);
    time().runPending();
    EXPECT_EQ(changed.count(), 2);
    EXPECT_TRUE(KeepAlive::isOn());
    EXPECT_EQ(terminations, 0);
    EXPECT_FALSE(defaults().contains("relaunchedFrom"));
    EXPECT_FALSE(defaults().contains("reopenSettingsTab"));
    EXPECT_TRUE(manager().calls().isEmpty());
    EXPECT_EQ(log.events(),
              (QStringList{"keep_alive_handoff", "relaunch reason=keep_alive_off", "relaunch_error error=Relaunch#1"}));

    // A later relaunch is allowed again.
    KeepAlive::relaunch(KeepAlive::Purpose::uiLanguage());
    time().runPending();
    EXPECT_EQ(terminations, 1);
}

TEST_F(KeepAliveTest, HandOffIsSkippedWhileARelaunchIsUnderWay) {
    CapturedLog log;
    asAgentCopy();
    manager().setAgentRegistered(true);
    KeepAlive::relaunch(KeepAlive::Purpose::onboarding("stuck"));
    ASSERT_EQ(KeepAlive::set(false), std::nullopt);
    EXPECT_TRUE(KeepAlive::isOn());
    time().runPending();
    EXPECT_EQ(processes().startRequests().size(), 1);
    EXPECT_EQ(log.events(), (QStringList{"relaunch reason=stuck", "keep_alive_handoff skipped=relaunching"}));
}

TEST_F(KeepAliveTest, SecondRelaunchInARowDoesNothing) {
    KeepAlive::relaunch(KeepAlive::Purpose::uiLanguage(), SettingsTab::general);
    const QJsonObject first = *defaults().dictionary("relaunchedFrom");
    time().blockFor(2, false);
    KeepAlive::relaunch(KeepAlive::Purpose::onboarding("again"), SettingsTab::glossary);
    EXPECT_EQ(defaults().dictionary("relaunchedFrom"), first);
    EXPECT_EQ(defaults().dictionary("reopenSettingsTab")->value("tab"), "general");
    time().runPending();
    EXPECT_EQ(processes().startRequests().size(), 1);
    EXPECT_EQ(terminations, 1);
}

TEST_F(KeepAliveTest, DefaultOnForNewUserHappensOnce) {
    CapturedLog log;
    manager().setRegisterFailure(Platform::ServiceError{2, "denied"});
    KeepAlive::defaultOnForNewUser();
    KeepAlive::defaultOnForNewUser();
    EXPECT_EQ(defaults().boolValue("launchAtLoginDefaulted"), true);
    EXPECT_EQ(manager().calls(), QStringList{"register com.zephlet.mac.agent"});
    EXPECT_EQ(log.events(), QStringList{"launch_at_login_error by=onboarding error=ServiceManagement#2"});
}

TEST_F(KeepAliveTest, LoginItemMovesToTheAgent) {
    CapturedLog log;
    KeepAlive::migrateFromLoginItem();
    EXPECT_TRUE(manager().calls().isEmpty());

    manager().setLoginItemStatus(Platform::ServiceStatus::enabled);
    KeepAlive::migrateFromLoginItem();
    EXPECT_EQ(manager().calls(), (QStringList{"unregisterLoginItem", "register com.zephlet.mac.agent"}));
    EXPECT_EQ(manager().loginItemStatus(), Platform::ServiceStatus::notRegistered);
    // The copy the agent starts now learns who started it, as after the
    // switch: it gives way to this copy, or follows it when it was quit.
    EXPECT_EQ(defaults().dictionary("agentRegisteredBy"), note(processes().currentPid(), epoch()));

    manager().setLoginItemStatus(Platform::ServiceStatus::enabled);
    manager().setLoginItemFailure(Platform::ServiceError{4, "busy"});
    KeepAlive::migrateFromLoginItem();
    EXPECT_EQ(manager().calls().size(), 3); // the failure ends the step
    EXPECT_EQ(log.events(), (QStringList{"keep_alive_migrated", "keep_alive_migrate_error error=ServiceManagement#4"}));
}

} // namespace
