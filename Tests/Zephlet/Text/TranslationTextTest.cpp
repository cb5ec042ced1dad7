/*
 * Runs the translation helpers against a simulated on-device engine. Source text goes out with
 * kept terms behind placeholders or with fixed translations written in; the answer is restored,
 * tidied and checked against the glossary, and a lost placeholder or term leads to a second
 * request. Tests script the engine's answers first, run the task through probe, then compare the
 * text, the glossary outcome, the exact requests and the logged events.
 */
#include "Zephlet/Text/TranslationText.h"

#include <gtest/gtest.h>

#include "Support/CapturedLog.h"
#include "Support/SimTest.h"
#include "Support/TaskProbe.h"
#include "Zephlet/Text/Glossary/UserGlossary.h"

namespace {

using Platform::Sim::SimTranslation;
using TranslationText::Translated;

// Without a target the entry is a term to keep as written; with a target and a language it is a
// fixed translation for that language.
GlossaryEntry entry(const QString& source, std::optional<QString> target = std::nullopt,
                    std::optional<QString> language = std::nullopt) {
    return {QUuid::createUuid(), source, std::move(target), std::move(language),
            QDateTime(QDate(2025, 1, 1), QTime(0, 0), Qt::UTC)};
}

// Each range in keeping is a start and a length in UTF-16 units, and that stretch is sent as a
// placeholder. In "Buy an iPhone now" the range {7, 6} covers the six letters after the seven of
// "Buy an ".
TermGuard guard(const QString& text, const QString& from, const QString& to, QList<Text::Range> keeping = {}) {
    return TermGuard(text, from, to, TermGuard::PlaceholderStyle::whiteSquare, TermGuard::Scope::full, false, keeping);
}

class TranslationTextTest : public SimTest {
protected:
    SimTranslation& fake() { return sim().translation(); }

    // The input-bar path with the fake engine's single translation.
    Translated translate(const QString& text, const QString& from, const QString& to, const GlossaryHits& hits) {
        auto session = Platform::translation().session(from, to);
        auto result = probe(TranslationText::translate(text, from, to, hits, TranslationText::sessionSingle(session)));
        // The simulated engine answers without waiting, so the task has to be finished here. An
        // error is thrown on before the value is read, since a failed task holds no value to
        // dereference.
        EXPECT_TRUE(result->done);
        if (result->error) std::rethrow_exception(result->error);
        return *result->value;
    }

    // Batch requests are left out, so a list of two texts means that the first translation was
    // followed by a fallback.
    QStringList singleTexts() {
        QStringList texts;
        for (const auto& call : fake().calls())
            if (call.kind == SimTranslation::Call::Kind::single) texts += call.texts;
        return texts;
    }

    CapturedLog log;
};

TEST_F(TranslationTextTest, DeviceAppliesGlossaryTranslationsOnlyBetweenChineseAndEnglish) {
    struct Case {
        QString from, to;
        bool rewrites;
    };
    // Language tags are matched by their language alone: en-GB to zh-Hant-TW counts as English to
    // Chinese. One side must be Chinese and the other English, so an unknown source or the same
    // language twice gives no rewrite.
    const Case cases[] = {{"en", "zh-Hans", true}, {"en-GB", "zh-Hant-TW", true}, {"zh", "en", true},
                          {"zh", "ja", false},     {"en", "en", false},           {"", "en", false},
                          {"en", "fr", false}};
    for (const Case& c : cases)
        EXPECT_EQ(TranslationText::rewritesGlossary(c.from, c.to), c.rewrites)
            << c.from.toStdString() << ">" << c.to.toStdString();
}

TEST_F(TranslationTextTest, WithoutGlossaryHitsTheOutcomeIsNone) {
    fake().setTranslation("en", "fr", "Hello there", "Bonjour");
    const Translated out = translate("Hello there", "en", "fr", GlossaryHits::none());
    EXPECT_EQ(out.text, "Bonjour");
    EXPECT_EQ(out.glossary, GlossaryOutcome::none());
}

TEST_F(TranslationTextTest, FixedTranslationsTheDeviceCannotApplyNeedOnline) {
    const UserGlossary glossary({entry("apple", "pomme", "fr")});
    const GlossaryHits hits = glossary.hits("I like apple pie", "fr");
    // The hit is found although the device cannot use it for French; finding terms and applying
    // them are separate steps.
    ASSERT_EQ(hits.pairs.size(), 1);
    fake().setFallback(
        [](const QString&, const QString&, const QString&) { return QStringLiteral("J'aime la tarte"); });
    const Translated out = translate("I like apple pie", "en", "fr", hits);
    // The pair was neither rewritten nor protected.
    EXPECT_EQ(singleTexts(), QStringList({"I like apple pie"}));
    EXPECT_EQ(out.text, "J'aime la tarte");
    // The answer lacks "pomme", but the term is not reported as missed, because the device was
    // never asked to apply it.
    EXPECT_EQ(out.glossary, GlossaryOutcome::needsOnline());
}

TEST_F(TranslationTextTest, KeptTermsAreProtectedAndCheckedForAnyTarget) {
    const UserGlossary glossary({entry("iPhone")});
    const GlossaryHits hits = glossary.hits("Buy an iPhone now", "fr");
    // The answer differs with and without the placeholder, so the resulting text tells which of
    // the two requests it came from.
    fake().setFallback([](const QString& text, const QString&, const QString&) {
        return text.contains("⟦1⟧") ? QStringLiteral("Achetez un ⟦1⟧ maintenant")
                                    : QStringLiteral("Achetez un téléphone");
    });
    Translated out = translate("Buy an iPhone now", "en", "fr", hits);
    EXPECT_EQ(singleTexts(), QStringList({"Buy an ⟦1⟧ now"}));
    EXPECT_EQ(out.text, "Achetez un iPhone maintenant");
    EXPECT_EQ(out.glossary, GlossaryOutcome::applied());

    // The device loses the placeholder: the text is translated again
    // without protection, and the kept term is reported missing.
    fake().clearCalls();
    fake().setPlaceholders(SimTranslation::Placeholders::drop);
    out = translate("Buy an iPhone now", "en", "fr", hits);
    EXPECT_EQ(singleTexts(), QStringList({"Buy an ⟦1⟧ now", "Buy an iPhone now"}));
    EXPECT_EQ(out.text, "Achetez un téléphone");
    // A kept term has no fixed translation, so the outcome names the source term and leaves the
    // target empty.
    EXPECT_EQ(out.glossary, GlossaryOutcome::missed("iPhone", std::nullopt));
    EXPECT_EQ(log.events(), QStringList({"term_guard_fallback"}));
}

TEST_F(TranslationTextTest, ADroppedRewriteIsTranslatedAgainWithOnlyTheKeptTermsProtected) {
    const UserGlossary glossary({entry("apple", "苹果", "zh-Hans"), entry("iPhone")});
    const QString text = "I like apple pie on my iPhone";
    // The same text hits both kinds of entry: the fruit as a fixed translation, the device name as
    // a kept term. This lets the fallback drop one kind of protection and keep the other.
    const GlossaryHits hits = glossary.hits(text, "zh-Hans");
    ASSERT_EQ(hits.pairs.size(), 1);
    ASSERT_EQ(hits.keeps.size(), 1);

    struct Case {
        QString second; // what the device makes of the text without the rewrite
        GlossaryOutcome outcome;
    };
    // The outcome is judged on the final text, not on the way it was reached. In the first row the
    // second answer uses another word, so the term is missed; in the second row the device picks
    // the wanted word by itself, which counts as applied.
    const Case cases[] = {
        {"我喜欢我的⟦1⟧上的红果派", GlossaryOutcome::missed("apple", "苹果")},
        {"我喜欢我的⟦1⟧上的苹果派", GlossaryOutcome::applied()},
    };
    for (const Case& c : cases) {
        fake().clearCalls();
        // A fresh capture for each row, so the single event expected below belongs to this row
        // alone.
        CapturedLog caseLog;
        fake().setFallback([&](const QString& in, const QString&, const QString&) {
            // The rewritten text carries the fixed translation; the device
            // drops it.
            return in.contains("苹果") ? QStringLiteral("我喜欢我的⟦1⟧上的派") : c.second;
        });
        const Translated out = translate(text, "en", "zh-Hans", hits);
        const QStringList sent = singleTexts();
        ASSERT_EQ(sent.size(), 2);
        EXPECT_TRUE(sent.at(0).contains("苹果"));
        EXPECT_EQ(sent.at(1), "I like apple pie on my ⟦1⟧");
        // The placeholder survives in both answers, so restoring the kept term needs no further
        // request. That is why the one logged event is the rewrite fallback and not the term
        // guard's.
        EXPECT_EQ(out.text, QString(c.second).replace("⟦1⟧", "iPhone"));
        EXPECT_EQ(out.glossary, c.outcome);
        EXPECT_EQ(caseLog.events(), QStringList({"glossary_rewrite_fallback"}));
    }
}

TEST_F(TranslationTextTest, AnAppliedRewriteIsCheckedAgainstTheTidiedTranslation) {
    const UserGlossary glossary({entry("apple", "蘋果", "zh-Hant")});
    const GlossaryHits hits = glossary.hits("I like apple pie", "zh-Hant");
    // The device answers in simplified characters; the traditional target
    // gets traditional ones back.
    fake().setFallback(
        [](const QString&, const QString&, const QString&) { return QStringLiteral("我 喜欢 蘋果 派"); });
    // Tidying removes the three spaces and turns 欢 into 歡. The fixed translation is already
    // traditional, so it comes through unchanged and is found in the tidied text.
    const Translated out = translate("I like apple pie", "en", "zh-Hant", hits);
    EXPECT_EQ(out.text, "我喜歡蘋果派");
    EXPECT_EQ(out.glossary, GlossaryOutcome::applied());
}

TEST_F(TranslationTextTest, ErrorsOfTheTranslationFunctionPassThrough) {
    fake().setFailure(TranslationError::notInstalled);
    auto session = Platform::translation().session("en", "fr");
    auto result = probe(
        TranslationText::translate("Hello", "en", "fr", GlossaryHits::none(), TranslationText::sessionSingle(session)));
    // The failure is neither swallowed nor turned into a text: the task ends with the platform's
    // own exception and its error code.
    ASSERT_TRUE(result->done);
    ASSERT_TRUE(result->errorAs<Platform::TranslationFailure>());
    EXPECT_EQ(result->errorAs<Platform::TranslationFailure>()->error(), TranslationError::notInstalled);
}

TEST_F(TranslationTextTest, RestoreFallsBackToAnUnprotectedTranslationAndKeepsTheTail) {
    auto session = Platform::translation().session("en", "fr");
    // A guard that protects nothing hands the translation back untouched.
    EXPECT_EQ(probe(TranslationText::restore("anything ⟦9⟧", guard("Hello there", "en", "fr"), session))->value,
              "anything ⟦9⟧");
    // The marker in the answer is ordinary text to a guard without placeholders, so it starts no
    // request and logs no event.
    EXPECT_TRUE(fake().calls().isEmpty());
    EXPECT_TRUE(log.events().isEmpty());

    struct Case {
        QString to;
        QString expected;
    };
    // The tail is joined in the manner of the target language: French gets a space before the
    // version number, Chinese gets none.
    const Case cases[] = {{"fr", "Achetez-le! v1.2.3"}, {"zh-Hans", "Achetez-le!v1.2.3"}};
    for (const Case& c : cases) {
        // The version number after the exclamation mark is split off as the tail and is not part
        // of what is translated. The answer given to restore has no placeholder, so the head is
        // asked for again in its plain form.
        const TermGuard g = guard("Buy an iPhone now!v1.2.3", "en", c.to, {{7, 6}});
        ASSERT_EQ(g.tail(), "v1.2.3");
        // The two spaces at the end of this answer must go before the tail is added, or French
        // would end up with three spaces.
        fake().setTranslation("en", c.to, g.plainHead(), "Achetez-le!  ");
        auto restored = probe(TranslationText::restore("Achetez-le!", g, Platform::translation().session("en", c.to)));
        EXPECT_EQ(restored->value, c.expected) << c.to.toStdString();
    }
    // One event for each row of the table; the guard without placeholders at the top added none.
    EXPECT_EQ(log.events(), QStringList({"term_guard_fallback", "term_guard_fallback"}));
}

TEST_F(TranslationTextTest, BatchOfGuardsTakesOneRequestAndFallsBackPerText) {
    auto session = Platform::translation().session("en", "fr");
    const QList<TermGuard> guards = {guard("One", "en", "fr"), guard("Two", "en", "fr"),
                                     guard("Buy an iPhone", "en", "fr", {{7, 6}}),
                                     guard("Sell an iPhone", "en", "fr", {{8, 6}})};
    // These answers give each text its own route: the first is good, the second is dropped from
    // the batch below, the third comes back without its placeholder and the fourth comes back
    // blank. The plain forms are there for the single requests that follow.
    fake().setTranslation("en", "fr", "One", "Un");
    fake().setTranslation("en", "fr", "Two", "Deux");
    fake().setTranslation("en", "fr", "Buy an ⟦1⟧", "Achetez");
    fake().setTranslation("en", "fr", "Buy an iPhone", "Achetez un iPhone");
    fake().setTranslation("en", "fr", "Sell an ⟦1⟧", " ");
    fake().setTranslation("en", "fr", "Sell an iPhone", "Vendez un iPhone");
    fake().dropFromBatch("Two");
    // With the answers in reverse order, matching them by position would give texts the wrong
    // translations; they have to be matched by identifier.
    fake().setBatchReversed(true);

    auto result = probe(TranslationText::translate(guards, session, "fr"));
    ASSERT_TRUE(result->value);
    // The missing answer, the lost placeholder and the empty answer (no
    // translation either) are each translated again on their own,
    // unprotected, after the batch and in order.
    EXPECT_EQ(*result->value, QStringList({"Un", "Deux", "Achetez un iPhone", "Vendez un iPhone"}));
    // One batch and three single requests. The first text was answered properly and is not asked
    // for again.
    ASSERT_EQ(fake().calls().size(), 4);
    EXPECT_EQ(fake().calls().at(0).kind, SimTranslation::Call::Kind::batch);
    EXPECT_EQ(fake().calls().at(1).texts, QStringList({"Two"}));
    EXPECT_EQ(fake().calls().at(2).texts, QStringList({"Buy an iPhone"}));
    EXPECT_EQ(fake().calls().at(3).texts, QStringList({"Sell an iPhone"}));
    // The second text has no kept term, yet its missing answer is logged as the same fallback.
    EXPECT_EQ(log.events(), QStringList(3, "term_guard_fallback"));
}

TEST_F(TranslationTextTest, BatchTidiesAnswersAndFailsWholeWhenAFallbackFails) {
    const QList<TermGuard> guards = {guard("a", "en", "zh-Hant"), guard("b", "en", "zh-Hant"),
                                     guard("c", "en", "zh-Hant")};
    // Two answers for three texts: the second is an explicit gap and the third is absent. The
    // parameters are taken by value, so they live in the coroutine as long as it runs.
    auto batch = [](QStringList) -> Task<QList<std::optional<QString>>> {
        co_return QList<std::optional<QString>>{QStringLiteral("软件 很好"), std::nullopt};
    };
    auto single = [](QString text) -> Task<QString> { co_return text + QString::fromUtf8(" 软件"); };
    auto result = probe(TranslationText::translate(guards, "zh-Hant", batch, single));
    // A short batch answer leaves the rest to the fallback, tidied as well.
    EXPECT_EQ(result->value, QStringList({"軟件很好", "b 軟件", "c 軟件"}));

    fake().setTranslation("en", "fr", "Buy an ⟦1⟧", "Achetez");
    // The batch answer lost its placeholder, so the plain text is asked for again, and that
    // request fails. The error then ends the whole call: no partial list is handed back.
    fake().setFailure("Buy an iPhone", TranslationError::internalError);
    auto failed = probe(TranslationText::translate({guard("Buy an iPhone", "en", "fr", {{7, 6}})},
                                                   Platform::translation().session("en", "fr"), "fr"));
    ASSERT_TRUE(failed->done);
    EXPECT_FALSE(failed->value);
    EXPECT_EQ(failed->errorAs<Platform::TranslationFailure>()->error(), TranslationError::internalError);
}

// A session that answers a batch with whatever identifiers it is given.
class ScriptedSession final : public Platform::TranslationSession {
public:
    explicit ScriptedSession(QList<Platform::TranslationResponse> responses) : m_responses(std::move(responses)) {}
    QString source() const override { return "en"; }
    QString target() const override { return "fr"; }
    Task<Platform::TranslationResponse> translate(QString text) override { co_return {text, text, std::nullopt}; }
    // The requests are ignored, so a response can carry an identifier that no request had.
    Task<QList<Platform::TranslationResponse>> translations(QList<Platform::TranslationRequest>) override {
        co_return m_responses;
    }
    Task<void> prepareTranslation() override { co_return; }

private:
    QList<Platform::TranslationResponse> m_responses;
};

TEST_F(TranslationTextTest, SessionBatchPlacesAnswersByTheirIdentifiers) {
    // The fields are source text, answer and identifier. Position 0 is named by "0", "0" and "-0"
    // in turn, and the last one stands. "+1" is read as 1, and 7 lies beyond the three texts and
    // is dropped. Nothing names position 2, so it stays empty, which callers of a batch treat as a
    // text to translate singly.
    auto session = std::make_shared<ScriptedSession>(QList<Platform::TranslationResponse>{
        {"", "first", std::nullopt},
        {"", "bad", "x1"},
        {"", "spaced", " 1"},
        {"", "zero", "0"},
        {"", "signed", "+1"},
        {"", "late", "0"},
        {"", "far", "7"},
        {"", "minus", "-0"},
    });
    auto batch = TranslationText::sessionBatch(session);
    auto result = probe(batch({"a", "b", "c"}));
    ASSERT_TRUE(result->value);
    // "-0" names position 0 and comes last, so it wins there.
    EXPECT_EQ(*result->value, (QList<std::optional<QString>>{"minus", "signed", std::nullopt}));
}

TEST_F(TranslationTextTest, TidyFixesCJKSpacingAndChineseScript) {
    // Script conversion applies to Chinese targets: Hant and TW give traditional characters, Hans
    // gives simplified ones. For Japanese the space goes but 软 stays as it is, and English keeps
    // its spaces.
    EXPECT_EQ(TranslationText::tidy("这是 软件", "zh-Hant"), "這是軟件");
    EXPECT_EQ(TranslationText::tidy("這是 軟件", "zh-Hans"), "这是软件");
    EXPECT_EQ(TranslationText::tidy("這是 軟件", "zh-TW"), "這是軟件");
    EXPECT_EQ(TranslationText::tidy("日本 語 软件", "ja"), "日本語软件");
    EXPECT_EQ(TranslationText::tidy("a b", "en"), "a b");
}

} // namespace
