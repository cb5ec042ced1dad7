/*
 * Covers the updater in two parts: plain functions that turn release notes into text, build feed
 * parameters and decide whether to start, and the running updater against a simulated framework.
 * Starting needs both feed keys and a present framework; from then on the framework calls the
 * program's delegate, and the effects show in Updater's state and in Defaults::standard(). That
 * state is static, so the fixture resets it before and after each test.
 */
#include "Zephlet/Update/Updater.h"

#include "Support/SimTest.h"
#include "Zephlet/Core/BundleInfo.h"
#include "Zephlet/Core/Defaults.h"
#include "Zephlet/Update/UpdaterDelegate.h"

namespace {

TEST(UpdaterNotesTest, ListsBreaksAndEscapedReferences) {
    // References are decoded once: the escaped ampersand becomes a plain one, and the letters
    // after it must not then be read as a second reference and turned into a less-than sign.
    const QString html = "<ul><li>Faster<br/>startup</li><li class=\"fix\">Fixed &amp;lt;</li></ul>";
    EXPECT_EQ(Updater::plainNotes(html, 4000), "• Faster\nstartup\n• Fixed &lt;");
}

TEST(UpdaterNotesTest, ScriptsTagsAndEntitiesBecomePlainText) {
    const QString html = "<H2>New</H2><SCRIPT type=\"text/javascript\">steal(1)</script>"
                         "<P>Say &quot;hi&quot; &#39;now&apos; &gt; 2&nbsp;&amp;&nbsp;more</P>\r\n"
                         "<div>  <img src=x onerror=\"y\">  </div><LI>Last</LI>";
    // Only the tags of the script go; its text stays. The opening p starts no new line, so Say
    // follows steal(1) directly, and the div without text adds no blank line before the bullet.
    EXPECT_EQ(Updater::plainNotes(html, 4000), "New\nsteal(1)Say \"hi\" 'now' > 2 & more\n• Last");
}

TEST(UpdaterNotesTest, LimitCountsCharactersNotBytesOrCodeUnits) {
    const QString family = QString::fromUtf8("👩‍👩‍👧");
    const QString accented = QString::fromUtf8("e\u0301");
    const QString html = "<p>" + family + accented + "xyz</p>";
    // The joined emoji is 8 UTF-16 code units and the accented e is 2, yet each counts as one
    // character, so a limit of 2 keeps both whole, 10 code units in all.
    EXPECT_EQ(Updater::plainNotes(html, 2), family + accented);
    EXPECT_EQ(Updater::plainNotes(html, 0), "");
    EXPECT_EQ(Updater::plainNotes("", 10), "");
}

TEST(UpdaterFeedTest, ParametersCarryVersionAndInstallMonth) {
    using Map = QMap<QString, QString>;
    EXPECT_EQ(Updater::feedParameters(QString("2.3.1"), "2025-01"),
              (QList<Map>{{{"key", "version"}, {"value", "2.3.1"}}, {{"key", "installed"}, {"value", "2025-01"}}}));
    EXPECT_EQ(Updater::feedParameters(std::nullopt, "2024-12").value(0).value("value"), "unknown");
}

TEST(UpdaterFeedTest, StartsOnlyWithBothKeysAsNonEmptyStrings) {
    EXPECT_FALSE(Updater::shouldStart(std::nullopt));
    EXPECT_FALSE(Updater::shouldStart(QVariantMap{}));
    EXPECT_FALSE(Updater::shouldStart(QVariantMap{{"SUFeedURL", "https://u.example/appcast.xml"}}));
    EXPECT_FALSE(Updater::shouldStart(QVariantMap{{"SUFeedURL", "https://u.example/a.xml"}, {"SUPublicEDKey", ""}}));
    // A number in place of the address fails, as does the empty key above: both values must be
    // strings with content.
    EXPECT_FALSE(Updater::shouldStart(QVariantMap{{"SUFeedURL", 7}, {"SUPublicEDKey", "key"}}));
    EXPECT_TRUE(Updater::shouldStart(QVariantMap{{"SUFeedURL", "https://u.example/a.xml"}, {"SUPublicEDKey", "key"}}));
}

class UpdaterTest : public SimTest {
protected:
    void SetUp() override {
        SimTest::SetUp();
        // setStandard() hands back the previous settings, and m_saved owns them until TearDown()
        // puts them back. The updater is reset once the test's own store is in place.
        m_saved = Defaults::setStandard(std::make_unique<Defaults>());
        Updater::resetForTesting();
        BundleInfo::setOverride(BundleInfo::kShortVersion, QString("2.1"));
    }
    void TearDown() override {
        SimTest::TearDown();
        Updater::resetForTesting();
        BundleInfo::clearOverrides();
        Defaults::setStandard(std::move(m_saved));
    }
    void configure() {
        BundleInfo::setOverride(BundleInfo::kFeedURL, QString("https://updates.example/appcast.xml"));
        BundleInfo::setOverride(BundleInfo::kPublicEDKey, QString("pk"));
        sim().updates().setPresent(true);
    }
    Defaults& defaults() { return Defaults::standard(); }
    // The delegate is dereferenced here, so each use comes after Updater::start().
    Platform::UpdateDelegate& framework() { return *sim().updates().delegate(); }

private:
    std::unique_ptr<Defaults> m_saved;
};

TEST_F(UpdaterTest, StartsNothingWithoutKeysOrFramework) {
    sim().updates().setPresent(true);
    Updater::checkForUpdates();
    EXPECT_FALSE(Updater::isRunning());

    // The first half had the framework but no keys; this one has the keys but no framework.
    // configure() marks the framework present, so setPresent(false) has to come after it.
    configure();
    sim().updates().setPresent(false);
    Updater::checkForUpdates();
    EXPECT_FALSE(Updater::isRunning());
    EXPECT_EQ(Updater::settings(), std::nullopt);
    EXPECT_EQ(sim().updates().startCount(), 0);
}

TEST_F(UpdaterTest, StartsOnceAndOffersItsSwitches) {
    configure();
    Updater::start();
    Updater::start();
    Updater::checkForUpdates();
    EXPECT_EQ(sim().updates().startCount(), 1);
    EXPECT_EQ(sim().updates().feedURL(), "https://updates.example/appcast.xml");
    EXPECT_EQ(sim().updates().checkCount(), 1);
    auto switches = Updater::settings();
    ASSERT_TRUE(switches.has_value());
    switches->setAutoDownload(true);
    switches->setAutoCheck(false);
    EXPECT_TRUE(switches->autoDownload());
    EXPECT_FALSE(switches->autoCheck());
}

TEST_F(UpdaterTest, JustInstalledRecordIsKeptOnlyForTheRunningVersion) {
    configure();
    defaults().setString("justUpdatedVersion", "2.1");
    defaults().setString("justUpdatedNotes", "• Faster");
    Updater::start();
    EXPECT_EQ(Updater::justUpdated(), (JustUpdated{"2.1", "• Faster"}));
    Updater::markJustUpdatedSeen();
    EXPECT_EQ(Updater::justUpdated(), std::nullopt);
    EXPECT_FALSE(defaults().contains("justUpdatedVersion"));
    EXPECT_FALSE(defaults().contains("justUpdatedNotes"));

    // The reset lets start() run in full again, as on a new launch. The record names 2.1 while 2.0
    // is running, so start() deletes both of its keys.
    Updater::resetForTesting();
    BundleInfo::setOverride(BundleInfo::kShortVersion, QString("2.0"));
    defaults().setString("justUpdatedVersion", "2.1");
    defaults().setString("justUpdatedNotes", "x");
    Updater::start();
    EXPECT_EQ(Updater::justUpdated(), std::nullopt);
    EXPECT_FALSE(defaults().contains("justUpdatedVersion"));
    EXPECT_FALSE(defaults().contains("justUpdatedNotes"));
}

TEST_F(UpdaterTest, InstallingAnUpdateRecordsItsVersionAndPlainNotes) {
    configure();
    Updater::start();
    const QString longNotes = "<p>" + QString(5000, QLatin1Char('a')) + "</p>";
    EXPECT_FALSE(framework().willInstallUpdateOnQuit({"2.2", "<ul><li>New <b>tone</b></li></ul>"}));
    // The record is read from the settings, where the next launch looks for it. Each later call
    // replaces it whole: 5000 letters are cut to 4000, and an update without notes leaves an empty
    // text, not the earlier one.
    EXPECT_EQ(Prefs::justUpdated(defaults()), (JustUpdated{"2.2", "• New tone"}));
    framework().willInstallUpdate({"2.3", longNotes});
    EXPECT_EQ(Prefs::justUpdated(defaults())->notes.size(), 4000);
    framework().willInstallUpdate({"2.4", std::nullopt});
    EXPECT_EQ(Prefs::justUpdated(defaults()), (JustUpdated{"2.4", ""}));
}

TEST_F(UpdaterTest, FoundUpdateLeftToTheProgramIsAnnouncedOnce) {
    configure();
    Updater::start();
    int changes = 0;
    Updater::onChange() = [&] { ++changes; };

    // With true the framework shows the update itself, so nothing is announced; false leaves it to
    // the program. runPending() lets deferred work finish before the checks, even where no change
    // is expected.
    framework().standardUserDriverWillHandleShowingUpdate(true, {"3.0", {}});
    time().runPending();
    EXPECT_EQ(Updater::availableVersion(), std::nullopt);
    EXPECT_EQ(changes, 0);

    framework().standardUserDriverWillHandleShowingUpdate(false, {"3.0", {}});
    framework().standardUserDriverWillHandleShowingUpdate(false, {"3.0", {}});
    time().runPending();
    EXPECT_EQ(Updater::availableVersion(), "3.0");
    EXPECT_EQ(changes, 1);

    // These two calls raise the count only from 1 to 2: the callback answers a change of the
    // available version, not each report from the framework.
    framework().standardUserDriverDidReceiveUserAttention({"3.0", {}});
    framework().standardUserDriverWillFinishUpdateSession();
    time().runPending();
    EXPECT_EQ(Updater::availableVersion(), std::nullopt);
    EXPECT_EQ(changes, 2);
}

TEST_F(UpdaterTest, DelegateAnswers) {
    configure();
    defaults().setString("installMonth", "2024-11");
    Updater::start();
    EXPECT_EQ(framework().feedParameters(), Updater::feedParameters(QString("2.1"), "2024-11"));
    EXPECT_TRUE(framework().supportsGentleScheduledUpdateReminders());
    // The last argument decides the answer; the update is the same in both calls.
    EXPECT_TRUE(framework().standardUserDriverShouldHandleShowingScheduledUpdate({"3.0", {}}, true));
    EXPECT_FALSE(framework().standardUserDriverShouldHandleShowingScheduledUpdate({"3.0", {}}, false));
}

} // namespace
