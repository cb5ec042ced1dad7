/*
 * Checks how the model folds the pack status of two translation directions into one row state, and
 * how a download installs what is missing. A test first sets statuses and installer behaviour on
 * the simulated platform, then has check() run a refresh, and click() press the button. Results
 * are read back from the model's state, the installer's list of requests and the recorded log.
 * Work is started detached and moves on when the test drives the simulated clock, so expectations
 * come after runPending() or advance().
 */
#include "Zephlet/Settings/LocalPackModel.h"

#include "Support/LogRecorder.h"
#include "Support/SimTest.h"
#include "Support/TaskProbe.h"

namespace {

using Platform::PackAvailability;
using Platform::PackStatus;
using Outcome = Platform::Sim::SimPackageInstaller::Outcome;
using State = LocalPackModel::State;

// Not installed but obtainable. Tests often give it to both directions, so that a single package
// covers the whole pair.
const PackAvailability kEngSpa{PackStatus::supported, QStringLiteral("apertium-eng-spa")};

// The pair en (native) and es (foreign) on the simulated engine.
class LocalPackModelTest : public SimTest {
protected:
    void setDirections(PackAvailability forward, PackAvailability back) {
        sim().translation().setStatus("en", "es", forward);
        sim().translation().setStatus("es", "en", back);
    }
    // refresh() is a coroutine, so detach() starts it and runPending() lets it finish what is due
    // without moving time on. Statuses have to be set before this call.
    void check(const QString& native = "en", const QString& foreign = "es") {
        detach(model.refresh(native, foreign));
        time().runPending();
    }
    // The row's button, with the window's watcher preparing what it asks.
    void click() {
        model.download();
        time().runPending();
    }

    LogRecorder log;
    LocalPackModel model;
    // Declared after the model it points to, so it is destroyed first and never holds a dead
    // pointer.
    LocalPackAnchor anchor{&model, &model};
};

TEST_F(LocalPackModelTest, StatesOfTwoDirections) {
    // One unsupported direction outweighs everything, even an installed other half; the row is
    // installed only when both ways are.
    const struct {
        PackStatus forward, back;
        State expected;
    } cases[] = {
        {PackStatus::installed, PackStatus::installed, State::installed},
        {PackStatus::installed, PackStatus::supported, State::needsDownload},
        {PackStatus::supported, PackStatus::supported, State::needsDownload},
        {PackStatus::installed, PackStatus::unsupported, State::unsupported},
        {PackStatus::unsupported, PackStatus::supported, State::unsupported},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LocalPackModel::state(c.forward, c.back), c.expected);
}

TEST_F(LocalPackModelTest, BothInstalledAndUnsupportedOfferNothing) {
    EXPECT_EQ(model.state(), State::checking);
    check();
    EXPECT_EQ(model.state(), State::installed);
    sim().translation().setStatus("en", "xx", {PackStatus::installed, {}});
    sim().translation().setStatus("xx", "en", {PackStatus::unsupported, {}});
    check("en", "xx");
    EXPECT_EQ(model.state(), State::unsupported);
    click();
    EXPECT_FALSE(model.downloading());
    EXPECT_TRUE(sim().packageInstaller().requests().isEmpty());
}

TEST_F(LocalPackModelTest, NeitherInstalledInstallsForwardThenBack) {
    // One package brings both ways in Debian; the simulated catalogue
    // gives each way its own so the two installations show.
    setDirections(kEngSpa, {PackStatus::supported, QStringLiteral("apertium-spa-eng")});
    check();
    ASSERT_EQ(model.state(), State::needsDownload);
    click();
    // The back installation is chained on the end of the forward one, so the queue gets another
    // run to finish it.
    time().runPending();
    EXPECT_EQ(sim().packageInstaller().requests(),
              (QList<QStringList>{{"apertium-eng-spa"}, {"apertium-spa-eng"}}));
    EXPECT_EQ(model.state(), State::installed);
    EXPECT_FALSE(model.downloading());
    EXPECT_FALSE(model.config());
    ASSERT_EQ(log.count("local_pack_download"), 2);
    // first() looks at the whole log, so this also requires that no other entry precedes the
    // forward download.
    EXPECT_EQ(log.entries.first().fields.value("direction"), "forward");
    EXPECT_EQ(log.last("local_pack_download").value("direction"), "back");
}

TEST_F(LocalPackModelTest, ForwardInstalledPreparesBackOnly) {
    setDirections({PackStatus::installed, {}}, kEngSpa);
    check();
    click();
    EXPECT_EQ(sim().packageInstaller().requests(), (QList<QStringList>{{"apertium-eng-spa"}}));
    EXPECT_EQ(log.last("local_pack_download").value("direction"), "back");
    EXPECT_EQ(model.state(), State::installed);
}

TEST_F(LocalPackModelTest, ARefusalLogsOnceAndBringsTheButtonBack) {
    setDirections(kEngSpa, kEngSpa);
    sim().packageInstaller().queue({Outcome::refuse});
    check();
    click();
    time().runPending();
    EXPECT_EQ(log.count("local_pack_download_failed"), 1);
    EXPECT_EQ(log.last("local_pack_download_failed").value("error"), "PackageKit.not-authorized");
    // Still one request: a refusal neither retries nor goes on to the back direction.
    EXPECT_EQ(sim().packageInstaller().requests().size(), 1);
    EXPECT_EQ(model.state(), State::needsDownload);
    EXPECT_FALSE(model.downloading());
}

TEST_F(LocalPackModelTest, ADoubleClickInstallsOnce) {
    setDirections(kEngSpa, kEngSpa);
    // The delay keeps the installation running, so the third press, in click(), lands while it is
    // under way.
    sim().packageInstaller().setDelay(2);
    check();
    model.download();
    model.download();
    time().runPending();
    click();
    EXPECT_TRUE(model.downloading());
    time().advance(5);
    // Both directions name the same package, so one request completes the pair and no second one
    // follows for the way back.
    EXPECT_EQ(sim().packageInstaller().requests().size(), 1);
    EXPECT_EQ(model.state(), State::installed);
}

TEST_F(LocalPackModelTest, APairChangedDuringAnInstallIgnoresItsResult) {
    setDirections(kEngSpa, kEngSpa);
    sim().translation().setStatus("en", "fr", kEngSpa);
    sim().translation().setStatus("fr", "en", {PackStatus::installed, {}});
    sim().packageInstaller().setDelay(2);
    check();
    click();
    ASSERT_TRUE(model.config());
    // Switching the pair drops the pending config at once, without waiting for the installer's
    // delay of 2 to pass.
    check("en", "fr");
    EXPECT_FALSE(model.config());
    EXPECT_FALSE(model.downloading());
    EXPECT_EQ(model.state(), State::needsDownload);
    time().advance(5);
    // The Spanish package arrived, but the row stays with French and
    // nothing chains on.
    EXPECT_EQ(sim().packageInstaller().requests().size(), 1);
    EXPECT_FALSE(model.downloading());
    EXPECT_EQ(model.state(), State::needsDownload);
}

TEST_F(LocalPackModelTest, OnlyTheNewestOfQuickChecksIsShown) {
    // The first check (Spanish) answers last.
    model.setStatus([](QString source, QString target) -> Task<PackAvailability> {
        co_await sleepFor(source == "es" || target == "es" ? 3 : 1);
        if (source == "de" || target == "de") co_return PackAvailability{PackStatus::unsupported, {}};
        co_return PackAvailability{PackStatus::installed, {}};
    });
    detach(model.refresh("en", "es"));
    detach(model.refresh("en", "de"));
    // At 2 German has answered and Spanish, needing at least 3, has not. The later advance lets
    // Spanish finish; its "installed" would show if a stale answer were accepted.
    time().advance(2);
    EXPECT_EQ(model.state(), State::unsupported);
    time().advance(10);
    EXPECT_EQ(model.state(), State::unsupported);
}

TEST_F(LocalPackModelTest, WithoutAPackageServiceTheCommandStandsInForTheButton) {
    setDirections(kEngSpa, kEngSpa);
    sim().packageInstaller().setAvailable(false);
    check();
    EXPECT_EQ(model.state(), State::needsDownload);
    EXPECT_FALSE(model.installerAvailable());
    // Both directions lack the same package, yet it is listed once, so the command doesn't repeat
    // it.
    EXPECT_EQ(model.missingPackages(), QStringList{"apertium-eng-spa"});
    EXPECT_EQ(Platform::PackageInstaller::command(model.missingPackages()), "sudo apt install apertium-eng-spa");
    click();
    EXPECT_EQ(log.count("local_pack_download"), 0);
}

} // namespace
