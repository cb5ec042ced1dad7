/*
 * Checks the table-driven translation service from the caller's side. Tests set translations, pack
 * states, delays and failures through fake(), then ask through Platform::translation() and read
 * the outcome from a probe around the returned task. The settings belong to the service and not to
 * a session, so a session that is already open follows later changes.
 */
#include <gtest/gtest.h>

#include "Platform/OnDeviceTranslation.h"
#include "Support/SimTest.h"
#include "Support/TaskProbe.h"

namespace {

using Platform::PackAvailability;
using Platform::PackStatus;
using Platform::Sim::SimTranslation;

class SimTranslationTest : public SimTest {
protected:
    // This is the object behind Platform::translation(), which is why settings made here show up
    // in sessions opened there.
    SimTranslation& fake() { return sim().translation(); }
};

TEST_F(SimTranslationTest, TranslatesFromTheTableAndHandlesPlaceholdersAsTold) {
    fake().setTranslation("en", "es", "Hi ⟦1⟧ and ⟦2⟧", "Hola ⟦1⟧ y ⟦2⟧");
    auto session = Platform::translation().session("en", "es");

    struct Case {
        SimTranslation::Placeholders mode;
        QString expected;
    };
    // Dropping removes the whole mark but not the blanks around it, hence two spaces before "y"
    // and one after it. Mangling loses just the closing bracket.
    const Case cases[] = {
        {SimTranslation::Placeholders::keep, "Hola ⟦1⟧ y ⟦2⟧"},
        {SimTranslation::Placeholders::drop, "Hola  y "},
        {SimTranslation::Placeholders::mangle, "Hola ⟦1 y ⟦2"},
    };
    for (const Case& c : cases) {
        fake().setPlaceholders(c.mode);
        auto result = probe(session->translate("Hi ⟦1⟧ and ⟦2⟧"));
        // With no delay set, the answer is there without the test moving virtual time.
        ASSERT_TRUE(result->done);
        EXPECT_EQ(result->value->targetText, c.expected);
    }
    // Texts outside the table come back unchanged.
    fake().setPlaceholders(SimTranslation::Placeholders::keep);
    EXPECT_EQ(probe(session->translate("other"))->value->targetText, "other");
    // A queued mode applies to the next call only.
    fake().queuePlaceholders({SimTranslation::Placeholders::drop});
    // Text outside the table goes through the placeholder handling as well: without its mark "a
    // ⟦1⟧" becomes "a ". The second call is back to the keep mode set above.
    EXPECT_EQ(probe(session->translate("a ⟦1⟧"))->value->targetText, "a ");
    EXPECT_EQ(probe(session->translate("a ⟦1⟧"))->value->targetText, "a ⟦1⟧");
}

TEST_F(SimTranslationTest, FailsWithEachErrorAndForMissingOrUnsupportedPairs) {
    auto session = Platform::translation().session("en", "fr");
    for (TranslationError error : {TranslationError::internalError, TranslationError::nothingToTranslate,
                                   TranslationError::alreadyCancelled, TranslationError::unableToIdentifyLanguage}) {
        // Without a text, setFailure() applies to whatever is translated and stays until it is
        // replaced or cleared.
        fake().setFailure(error);
        auto result = probe(session->translate("x"));
        ASSERT_TRUE(result->done);
        ASSERT_TRUE(result->errorAs<Platform::TranslationFailure>());
        EXPECT_EQ(result->errorAs<Platform::TranslationFailure>()->error(), error);
    }
    // The general failure must be cleared first, or "good" would fail along with "bad". The form
    // with a text fails that text alone.
    fake().setFailure(std::nullopt);
    fake().setFailure("bad", TranslationError::internalError);
    EXPECT_TRUE(probe(session->translate("bad"))->error);
    EXPECT_TRUE(probe(session->translate("good"))->value);

    // The pack state is looked at when translating, not when the session is opened: this session
    // worked a moment ago and now reports notInstalled, with the pack's name as detail.
    fake().setStatus("en", "fr", {PackStatus::supported, "pack-en-fr"});
    auto missing = probe(session->translate("good"))->errorAs<Platform::TranslationFailure>();
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->error(), TranslationError::notInstalled);
    EXPECT_EQ(missing->detail(), "pack-en-fr");
}

TEST_F(SimTranslationTest, SlowAnswersWaitOnVirtualTime) {
    fake().setDelay(2.0);
    // Only the probe is kept here; the handle to the session is gone before the answer is due.
    auto result = probe(Platform::translation().session("en", "es")->translate("x"));
    time().advance(1.9);
    EXPECT_FALSE(result->done);
    // The delay ends at exactly 2.0, reached by 1.9 + 0.1.
    time().advance(0.1);
    EXPECT_TRUE(result->done);
}

TEST_F(SimTranslationTest, BatchKeepsClientIdentifiersAndCanDropOrReorder) {
    fake().setTranslation("en", "es", "one", "uno");
    fake().setTranslation("en", "es", "two", "dos");
    fake().dropFromBatch("two");
    fake().setBatchReversed(true);
    // Dropping "two" leaves identifiers 0 and 2, and reversing puts 2 first. Results therefore
    // have to be matched by identifier, as neither their number nor their position follows the
    // request.
    auto result = probe(Platform::translation().session("en", "es")->translations(
        {{"one", "0"}, {"two", "1"}, {"three", "2"}}));
    ASSERT_TRUE(result->value);
    ASSERT_EQ(result->value->size(), 2);
    EXPECT_EQ(result->value->at(0).targetText, "three");
    EXPECT_EQ(result->value->at(0).clientIdentifier, "2");
    EXPECT_EQ(result->value->at(1).targetText, "uno");
    EXPECT_EQ(result->value->at(1).clientIdentifier, "0");
    // A batch is logged as one call, with its texts in request order and the dropped one included.
    ASSERT_EQ(fake().calls().size(), 1);
    EXPECT_EQ(fake().calls().at(0).kind, SimTranslation::Call::Kind::batch);
    EXPECT_EQ(fake().calls().at(0).texts, QStringList({"one", "two", "three"}));
}

TEST_F(SimTranslationTest, StatusAndPreparationInstallASupportedPair) {
    fake().setStatus("en", "ja", {PackStatus::supported, "pack"});
    fake().setStatus("en", "xx", {PackStatus::unsupported, {}});
    // A pair whose status was never set counts as installed, with no pack name.
    EXPECT_EQ(*probe(Platform::translation().status("en", "de"))->value, (PackAvailability{PackStatus::installed, {}}));
    EXPECT_EQ(probe(Platform::translation().status("en", "ja"))->value->status, PackStatus::supported);

    fake().setPrepareFailure(TranslationError::alreadyCancelled);
    auto refused = probe(Platform::translation().session("en", "ja")->prepareTranslation());
    EXPECT_EQ(refused->errorAs<Platform::TranslationFailure>()->error(), TranslationError::alreadyCancelled);
    fake().setPrepareFailure(std::nullopt);
    // A successful preparation is what turns the pair from supported to installed; the refused
    // attempt before it does not stop a later one.
    EXPECT_TRUE(probe(Platform::translation().session("en", "ja")->prepareTranslation())->value);
    EXPECT_EQ(probe(Platform::translation().status("en", "ja"))->value->status, PackStatus::installed);

    // Preparing cannot help an unsupported pair: it ends in an error.
    auto unsupported = probe(Platform::translation().session("en", "xx")->prepareTranslation());
    EXPECT_EQ(unsupported->errorAs<Platform::TranslationFailure>()->error(),
              TranslationError::unsupportedLanguagePairing);
}

TEST_F(SimTranslationTest, LanguagesStayTheSameOnEveryAsk) {
    fake().setSupportedLanguages({"en", "es"});
    // Each answer is a copy; an earlier ask must not use the list up.
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(*probe(Platform::translation().supportedLanguages())->value, QStringList({"en", "es"}));
}

} // namespace
