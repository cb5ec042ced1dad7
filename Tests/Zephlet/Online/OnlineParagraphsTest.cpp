// Paragraph batches and back-translations over a loopback relay.
#include "OnlineServiceFixture.h"

namespace {

using F = OnlineFailure;
using Results = QList<std::optional<QString>>;

// Adds nothing to the fixture; the subclass gives these tests a suite name of their own.
// GoogleTest builds a fresh object for each test, so the counts below start from zero requests.
class OnlineParagraphsTest : public OnlineServiceTest {};

// The budget for one batch is 3000 characters, filled in order. With 2000, 1200 and 50, the second
// would make 3200, so filling stops there; the 50 would still fit, but skipping ahead is not
// allowed. The failure is set although the first paragraph is translated, so a caller has to read
// results and failure together.
TEST_F(OnlineParagraphsTest, BudgetTakesParagraphsFromTheStartUntilOneDoesNotFit) {
    struct Case {
        const char* name;
        QList<int> lengths;
        int sent; // paragraphs in the request
        std::optional<F> failure;
    };
    const Case cases[] = {
        {"the first fits, the second does not, the third is not sent either", {2000, 1200, 50}, 1, F::tooLong},
        {"exactly the budget", {2000, 900, 100}, 3, std::nullopt},
        {"the first alone is too long", {3001, 10}, 0, F::tooLong},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One relay serves the whole loop, so the cases compare against the count before them. The
        // second case starts with the same 2000 letters as the first, and they are expected in its
        // request again.
        const qsizetype before = translations().size();
        QStringList texts;
        // Each paragraph repeats its own letter (a, b, c), so an answer put at the wrong index
        // would show up in the comparison.
        for (int i = 0; i < c.lengths.size(); ++i)
            texts.append(QString(c.lengths[i], QChar(u'a' + i)));
        const auto out = paragraphs(texts);
        EXPECT_EQ(out.failure, c.failure);
        // ASSERT and not EXPECT, because the loop below indexes results by the positions of texts.
        ASSERT_EQ(out.results.size(), texts.size());
        for (int i = 0; i < texts.size(); ++i)
            EXPECT_EQ(out.results[i], i < c.sent ? std::optional(u"T:"_qs + texts[i]) : std::nullopt) << i;
        // A batch whose first paragraph is already too long must not cause an empty request.
        EXPECT_EQ(translations().size(), before + (c.sent > 0 ? 1 : 0));
        if (c.sent > 0) {
            const auto body = translations().last().json();
            EXPECT_EQ(body.value(u"texts"_qs).toArray().size(), c.sent);
            EXPECT_EQ(body.value(u"kind"_qs).toString(), u"screen"_qs);
            EXPECT_FALSE(body.contains(u"tone"_qs));
        }
    }
    // The third case sends nothing, so the last entry belongs to the second: 2000 + 900 + 100 =
    // 3000 characters. The time is 0 ms because the test clock is never advanced here.
    EXPECT_EQ(
        log.last(u"online_translated"_qs),
        (Log::Fields{
            {u"ms"_qs, u"0"_qs}, {u"chars"_qs, u"3000"_qs}, {u"paragraphs"_qs, u"3"_qs}, {u"rejected"_qs, u"0"_qs}}));
}

TEST_F(OnlineParagraphsTest, UnprotectableAndRejectedParagraphsStayEmpty) {
    // Only unprotectable paragraphs: nothing is sent or logged.
    auto out = paragraphs({u"a ⟦1⟧ b"_qs, u"⟦2⟧"_qs});
    // Results(2) holds two empty optionals. Text that cannot be protected leaves its slot empty
    // but is not a failure of the batch.
    EXPECT_EQ(out, (OnlineTranslation::Paragraphs{Results(2), std::nullopt}));
    EXPECT_TRUE(relay->requests().isEmpty());
    EXPECT_TRUE(log.entries.isEmpty());

    // A mixed batch: the unprotectable one is skipped, a lost placeholder
    // and an empty answer are refused; the rest is used.
    relay->enqueue(translated({u"Schreib ⟦1⟧"_qs, u"Schreib heute"_qs, u"   "_qs}));
    // Four paragraphs go in but three are sent, so answers have to be mapped back past the skipped
    // one: answer 0 belongs to paragraph 1, answer 1 to paragraph 2 and answer 2 to paragraph 3.
    out = paragraphs(
        {u"Write ⟦1⟧"_qs, u"Write https://example.com/a"_qs, u"Write to x@y.org today"_qs, u"Good morning"_qs});
    const auto sent = translations()[0].json().value(u"texts"_qs).toArray();
    // Placeholder numbers start again in each paragraph, so both the link and the address become
    // ⟦1⟧.
    EXPECT_EQ(sent, (QJsonArray{u"Write ⟦1⟧"_qs, u"Write to ⟦1⟧ today"_qs, u"Good morning"_qs}));
    // Paragraph 1 gets its link back, paragraph 2 lost ⟦1⟧ in the answer, and paragraph 3 came
    // back blank.
    EXPECT_EQ(out.results, (Results{std::nullopt, u"Schreib https://example.com/a"_qs, std::nullopt, std::nullopt}));
    EXPECT_EQ(out.failure, std::nullopt);
    EXPECT_EQ(log.last(u"online_translated"_qs).value(u"paragraphs"_qs), u"3"_qs);
    // The skipped paragraph counts as rejected too: one skipped plus two refused answers make 3,
    // while "paragraphs" counts the 3 that were sent.
    EXPECT_EQ(log.last(u"online_translated"_qs).value(u"rejected"_qs), u"3"_qs);
    EXPECT_EQ(partialCalls, 0);
}

// With one answer for two texts there is no telling which text it belongs to, so even the first is
// not used. Bad output has no rest time, so the next batch may go out at once.
TEST_F(OnlineParagraphsTest, WrongNumberOfTranslationsIsBadOutputWithoutRest) {
    relay->enqueue(translated({u"nur eins"_qs}));
    const auto out = paragraphs({u"one"_qs, u"two"_qs});
    EXPECT_EQ(out, (OnlineTranslation::Paragraphs{Results(2), F::badOutput}));
    EXPECT_EQ(log.last(u"online_failed"_qs).value(u"reason"_qs), u"badOutput"_qs);
    EXPECT_EQ(service->rest(Place::screen), std::nullopt);
}

TEST_F(OnlineParagraphsTest, KeptGlossaryTermsTravelButFixedTranslationsDoNot) {
    // An entry without a target is a term to keep as it is; it travels as a pair of the term with
    // itself. The entry for "menu" matches text and target language but is left out of a batch,
    // whereas a sentence does send such pairs.
    const UserGlossary glossary({entry(u"Zephlet"_qs), entry(u"menu"_qs, u"Menü"_qs, u"de"_qs)});
    paragraphs({u"Open the Zephlet menu"_qs}, false, glossary);
    const QJsonArray terms = translations()[0].json().value(u"terms"_qs).toArray();
    ASSERT_EQ(terms.size(), 1);
    EXPECT_EQ(terms[0].toObject().value(u"s"_qs).toString(), u"Zephlet"_qs);
    EXPECT_EQ(terms[0].toObject().value(u"t"_qs).toString(), u"Zephlet"_qs);
}

TEST_F(OnlineParagraphsTest, PreChecksRefuseWithoutARequest) {
    prefs->setOnlineTranslation(false);
    EXPECT_EQ(paragraphs({u"x"_qs}).failure, F::other);
    // With the switch off even an empty batch is refused; with it on, the same call below succeeds
    // with an empty result. The switch is therefore checked before the batch is looked at.
    EXPECT_EQ(paragraphs({}).failure, F::other);
    prefs->setOnlineTranslation(true);
    offline = true;
    EXPECT_EQ(paragraphs({u"x"_qs}).failure, F::offline);
    offline = false;
    EXPECT_EQ(paragraphs({}), OnlineTranslation::Paragraphs{});
    EXPECT_TRUE(relay->requests().isEmpty());
}

TEST_F(OnlineParagraphsTest, WatchLimitIsToldOnlyForWatchBatches) {
    // The watch may use two thirds of the day: 200,000 of 300,000.
    service->usage().spend(199'990, true, std::nullopt);
    // 199,990 + 11 = 200,001, one over the watch's share. This refusal happens before sending and
    // starts no rest; a rest for dailyLimit covers both places and would block the screen batch
    // that follows.
    EXPECT_EQ(paragraphs({QString(11, u'w')}, true).failure, F::dailyLimit);
    EXPECT_EQ(watchLimitCalls, 1);
    // The same batch for the screen still fits the day.
    EXPECT_EQ(paragraphs({QString(11, u'w')}, false).failure, std::nullopt);

    // When the whole day is spent, a screen refusal does not tell the watch.
    service->usage().spend(100'000, false, std::nullopt);
    // By now 199,990 + 11 + 100,000 = 300,001 are spent, so a single character is refused.
    EXPECT_EQ(paragraphs({u"x"_qs}, false).failure, F::dailyLimit);
    EXPECT_EQ(watchLimitCalls, 1);
    EXPECT_EQ(translations().size(), 1);
}

TEST_F(OnlineParagraphsTest, WatchHearsOfARestingLimitButNotOfTheRelaysRefusal) {
    relay->enqueue(failing(429, "device_daily_limit"));
    EXPECT_EQ(paragraphs({u"x"_qs}, true).failure, F::dailyLimit);
    // The refusal came from the relay during the request, which is reported through the quota
    // callback and not as the watch's limit.
    EXPECT_EQ(watchLimitCalls, 0);
    EXPECT_EQ(quotaUsedUpCalls, 1);
    EXPECT_EQ(log.last(u"online_resting"_qs).value(u"place"_qs), u"all"_qs);

    // The next watch batch meets the rest and tells the watch.
    EXPECT_EQ(paragraphs({u"y"_qs}, true).failure, F::dailyLimit);
    EXPECT_EQ(watchLimitCalls, 1);
    // The second batch was stopped by the rest, so the relay has seen just the first.
    EXPECT_EQ(translations().size(), 1);
}

TEST_F(OnlineParagraphsTest, ScreenTimeoutRestsOnlyTheScreen) {
    // The handler holds each request, the hedge included, so neither attempt can answer before the
    // deadline.
    relay->setHandler([](const LoopbackRelay::Request&) { return Answer::of(Answer::hold); });
    auto p = start(service->translateParagraphs({u"x"_qs}, u"en"_qs, u"de"_qs, false, false, {}));
    awaitRequests(1);
    // Screen batches start a second attempt after 6 s and give up after 12 s. The test waits for
    // the second request before it moves the clock on by the other 6 s.
    time().advance(6);
    awaitRequests(2);
    time().advance(6);
    EXPECT_EQ(finish(p).failure, F::timeout);
    EXPECT_EQ(log.last(u"online_hedge"_qs).value(u"kind"_qs), u"screen"_qs);
    EXPECT_EQ(service->restingFailure(Place::screen), F::timeout);
    EXPECT_EQ(service->restingFailure(Place::inputBar), std::nullopt);
    EXPECT_EQ(log.last(u"online_resting"_qs).value(u"place"_qs), u"screen"_qs);
}

// --- What reaches the document ---

// Controls (but line feed and tab) and bidi embeddings and overrides in a
// relay's answer never reach the user's document; an answer made only of
// them is bad output. Sentences, paragraphs and back-translations alike.
TEST_F(OnlineParagraphsTest, RelayTextIsCleanedBeforeItIsCheckedAndShown) {
    const QString nul(QChar(0));
    const QString rlo(QChar(0x202E));
    const QString nel(QChar(0x85));
    // Traced: the NUL, U+202E, the bell (\a) and U+0085 vanish, "\r\n" becomes "\n", and the final
    // lone "\r" is dropped.
    const QString dirty = u"Hallo"_qs + nul + u" Welt,\r\nwie"_qs + rlo + u" geht\a es"_qs + nel + u" dir?\r"_qs;
    const QString clean = u"Hallo Welt,\nwie geht es dir?"_qs;
    // This string is not empty as received, so it is recognised as bad output only if cleaning
    // comes before the check.
    const QString nothing = nul + rlo + u"\r"_qs + nel;

    relay->enqueue(translated({dirty}));
    EXPECT_EQ(sentence(u"Hello world, how are you?"_qs), Sentence::translated(clean, GlossaryOutcome::none()));
    relay->enqueue(translated({nothing}));
    EXPECT_EQ(sentence(u"Good night"_qs), Sentence::failed(F::badOutput));
    EXPECT_EQ(log.last(u"online_failed"_qs).value(u"reason"_qs), u"badOutput"_qs);

    // The third answer shows that a leading tab and a final line feed survive: cleaning does not
    // trim.
    relay->enqueue(translated({dirty, nothing, u"\tDrei\r\n"_qs}));
    const auto out = paragraphs({u"Hello world, how are you?"_qs, u"Two"_qs, u"Three"_qs});
    EXPECT_EQ(out.results, (Results{clean, std::nullopt, u"\tDrei\n"_qs}));
    EXPECT_EQ(log.last(u"online_translated"_qs).value(u"rejected"_qs), u"1"_qs);

    relay->enqueue(translated({u"Good"_qs + nul + u" morning"_qs + rlo}));
    EXPECT_EQ(back(u"Guten Morgen"_qs), u"Good morning"_qs);
    relay->enqueue(translated({nothing}));
    EXPECT_EQ(back(u"Gute Nacht"_qs), std::nullopt);
    EXPECT_EQ(log.last(u"online_back_failed"_qs).value(u"reason"_qs), u"badOutput"_qs);
}

// --- Back-translations ---

TEST_F(OnlineParagraphsTest, BackTranslationIsSharedCachedAndAnsweredOffline) {
    // The held answer keeps the first call open, so the second finds it in flight and joins it.
    relay->enqueue(Answer::of(Answer::hold));
    auto a = start(service->backTranslate(u"Guten Morgen"_qs, u"de"_qs, u"en"_qs));
    auto b = start(service->backTranslate(u"Guten Morgen"_qs, u"de"_qs, u"en"_qs));
    awaitRequests(1);
    relay->release(relay->held().first(), translated({u"Good morning"_qs}));
    EXPECT_EQ(finish(a), u"Good morning"_qs);
    EXPECT_EQ(finish(b), u"Good morning"_qs);
    const auto body = translations()[0].json();
    EXPECT_EQ(body.value(u"kind"_qs).toString(), u"back"_qs);
    EXPECT_EQ(body.value(u"from"_qs).toString(), u"de"_qs);
    EXPECT_FALSE(body.contains(u"terms"_qs));
    EXPECT_EQ(log.count(u"online_back"_qs), 1);
    // "Guten Morgen" has 12 characters and is counted once, although two callers got the result.
    EXPECT_EQ(service->usage().usedToday(), 12);

    offline = true;
    EXPECT_EQ(back(u"Guten Morgen"_qs), u"Good morning"_qs);
    // Offline, an uncached text gives no result, and the failed ask leaves the cache at one entry.
    EXPECT_EQ(back(u"Guten Abend"_qs), std::nullopt);
    EXPECT_EQ(translations().size(), 1);
    EXPECT_EQ(service->cachedBackTranslations(), 1);
}

TEST_F(OnlineParagraphsTest, BackTranslationLengthLimitAndSilentFailures) {
    // The limit is 4000 characters, checked before sending. The caller just gets an empty
    // optional; a reason is found in the log, if at all.
    EXPECT_EQ(back(QString(4001, u'a')), std::nullopt);
    EXPECT_TRUE(relay->requests().isEmpty());
    EXPECT_EQ(back(QString(4000, u'a')), u"T:"_qs + QString(4000, u'a'));
    EXPECT_EQ(translations().size(), 1);

    // A refused answer is not cached: the next ask goes online again.
    relay->enqueue(translated({u""_qs}));
    EXPECT_EQ(back(u"Hallo Welt"_qs), std::nullopt);
    EXPECT_EQ(log.last(u"online_back_failed"_qs).value(u"reason"_qs), u"badOutput"_qs);
    EXPECT_EQ(back(u"Hallo Welt"_qs), u"T:Hallo Welt"_qs);
    EXPECT_EQ(translations().size(), 3);
}

TEST_F(OnlineParagraphsTest, BackTranslationTimeoutLeavesTheBarFree) {
    // Two held answers are needed, one for the first attempt and one for the hedge.
    relay->enqueue(Answer::of(Answer::hold));
    relay->enqueue(Answer::of(Answer::hold));
    auto p = start(service->backTranslate(u"Hallo"_qs, u"de"_qs, u"en"_qs));
    awaitRequests(1);
    time().advance(2); // hedge after 2 s, deadline 3 s
    awaitRequests(2);
    time().advance(1);
    EXPECT_EQ(finish(p), std::nullopt);
    EXPECT_EQ(log.last(u"online_back_failed"_qs).value(u"reason"_qs), u"timeout"_qs);
    EXPECT_EQ(log.last(u"online_hedge"_qs).value(u"kind"_qs), u"back"_qs);
    // A sentence that times out rests the input bar for a minute; a back-translation must not, or
    // a side request would block typing. The sentence below finds the queue empty and gets the
    // relay's default answer.
    EXPECT_EQ(service->rest(Place::inputBar), std::nullopt);
    EXPECT_EQ(log.count(u"online_resting"_qs), 0);
    EXPECT_EQ(sentence(u"Hello"_qs).kind(), Sentence::Kind::translated);
}

} // namespace
