/*
 * Sends batches of texts through WatchLocalTranslation and checks which come back translated and
 * which come back empty. Each test first tells the simulated platform which language a text is
 * recognised as and, where needed, how the engine behaves, then waits for the whole batch. Answers
 * keep the order of the input, and a text that could not be translated holds its place with no
 * value.
 */
#include <gtest/gtest.h>

#include <QUuid>

#include "Support/SimTest.h"
#include "Support/TaskProbe.h"
#include "Zephlet/Watch/WatchLocalTranslation.h"

// The on-device batch of the watch over the simulated engine, which here
// upper-cases what it translates (placeholders pass unchanged).
namespace {

using Platform::PackStatus;

class WatchLocalTranslationTest : public SimTest {
protected:
    void SetUp() override {
        SimTest::SetUp();
        sim().translation().setFallback([](const QString& text, const QString&, const QString&) { return text.toUpper(); });
    }
    // Blocks until the batch is done, so tests can look at the answers straight away. English is
    // the target throughout.
    QList<std::optional<QString>> translate(const QStringList& texts, const UserGlossary& glossary = {}) {
        return blockingWait(WatchLocalTranslation::translate(texts, "en", glossary));
    }
};

TEST_F(WatchLocalTranslationTest, OnlyInstalledDirectionsOfRecognisedTextsAnswer) {
    sim().languages().setAnswer("wo ist der bahnhof", "de", 0.9);
    sim().languages().setAnswer("ou est la gare", "fr", 0.9);
    sim().languages().setAnswer("und der zug", "de", 0.9);
    // French is recognised but its pack is merely supported, not installed, so its text gets no
    // answer. The third text has no recognised language at all. The two German texts stand apart
    // in the list to show that grouping by language does not disturb the order.
    sim().translation().setStatus("fr", "en", {PackStatus::supported, "apertium-fra-eng"});
    const auto out = translate({"wo ist der bahnhof", "ou est la gare", "zzz qqq", "und der zug"});
    ASSERT_EQ(out.size(), 4);
    EXPECT_EQ(out[0], "WO IST DER BAHNHOF");
    EXPECT_EQ(out[1], std::nullopt);
    EXPECT_EQ(out[2], std::nullopt);
    EXPECT_EQ(out[3], "UND DER ZUG");
    // One session for the German group; nothing asked for the others.
    for (const auto& call : sim().translation().calls())
        EXPECT_EQ(call.source, "de");
}

TEST_F(WatchLocalTranslationTest, KeptTermsAndPlaceholdersComeBackAsWritten) {
    GlossaryEntry keep;
    keep.id = QUuid::createUuid();
    keep.source = "Zephlet";
    keep.added = QDateTime::currentDateTimeUtc();
    sim().languages().setAnswer("ich mag Zephlet sehr", "de", 0.9);
    sim().languages().setAnswer("zahle ⟦1⟧ heute", "de", 0.9);
    // Upper-casing would turn the kept term into ZEPHLET, so its mixed case shows that it was held
    // back from the engine. Brackets and digits have no upper case and therefore pass through the
    // fallback as they are.
    const auto out = translate({"ich mag Zephlet sehr", "zahle ⟦1⟧ heute"}, UserGlossary({keep}));
    EXPECT_EQ(out[0], "ICH MAG Zephlet SEHR");
    EXPECT_EQ(out[1], "ZAHLE ⟦1⟧ HEUTE");
}

TEST_F(WatchLocalTranslationTest, AFailedSessionLeavesItsGroupAbsent) {
    sim().languages().setAnswer("wo ist der bahnhof", "de", 0.9);
    sim().translation().setFailure(TranslationError::internalError);
    // The failure does not reach the caller as an error: the list still has one entry for the one
    // text, and it is empty.
    EXPECT_EQ(translate({"wo ist der bahnhof"}), QList<std::optional<QString>>{std::nullopt});
}

} // namespace
