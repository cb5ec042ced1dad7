// Sentences of the input bar over a loopback relay.
#include "OnlineServiceFixture.h"

namespace {

using F = OnlineFailure;

// Adds nothing to the fixture but a suite name. Sentences in these tests go from en to de in chat
// tone unless a call says otherwise.
class OnlineSentenceTest : public OnlineServiceTest {};

TEST_F(OnlineSentenceTest, SameSentenceTwiceSendsOneRequest) {
    const Sentence first = sentence(u"Hello there"_qs);
    EXPECT_EQ(first, Sentence::translated(u"T:Hello there"_qs, GlossaryOutcome::none()));
    // Answered from the cache: the relay has seen one request, one line is logged, and the 11
    // characters of "Hello there" are counted once.
    EXPECT_EQ(sentence(u"Hello there"_qs), first);
    ASSERT_EQ(translations().size(), 1);
    const auto sent = translations()[0].json();
    EXPECT_EQ(sent.value(u"texts"_qs).toArray(), QJsonArray{u"Hello there"_qs});
    EXPECT_EQ(sent.value(u"kind"_qs).toString(), u"bar"_qs);
    EXPECT_FALSE(translations()[0].header("X-Zephlet-Request").isEmpty());
    EXPECT_EQ(log.count(u"online_translated"_qs), 1);
    EXPECT_EQ(log.last(u"online_translated"_qs).value(u"chars"_qs), u"11"_qs);
    EXPECT_EQ(service->usage().usedToday(), 11);

    // Another tone is another translation.
    sentence(u"Hello there"_qs, u"en"_qs, u"de"_qs, Tone::business);
    ASSERT_EQ(translations().size(), 2);
    EXPECT_EQ(translations()[1].json().value(u"tone"_qs).toString(), u"business"_qs);
}

TEST_F(OnlineSentenceTest, ConcurrentCallersShareOneRequest) {
    // Holding the answer keeps the first call in flight while the second starts. With an immediate
    // answer the cache could hide a missing share.
    relay->enqueue(Answer::of(Answer::hold));
    auto a = start(service->translateSentence(u"Good morning"_qs, u"en"_qs, u"de"_qs, Tone::chat, {}));
    auto b = start(service->translateSentence(u"Good morning"_qs, u"en"_qs, u"de"_qs, Tone::chat, {}));
    awaitRequests(1);
    EXPECT_FALSE(a.done() || b.done());
    relay->release(relay->held().first(), translated({u"Guten Morgen"_qs}));
    const Sentence expected = Sentence::translated(u"Guten Morgen"_qs, GlossaryOutcome::none());
    EXPECT_EQ(finish(a), expected);
    EXPECT_EQ(finish(b), expected);
    EXPECT_EQ(translations().size(), 1);
}

TEST_F(OnlineSentenceTest, LostPlaceholderIsRejectedLoggedAndCountedButNotCachedOrRested) {
    const QString text = u"Write to bob@example.com today"_qs;
    relay->enqueue(translated({u"Schreib heute"_qs}));
    EXPECT_EQ(sentence(text), Sentence::failed(F::badOutput));
    // The address never left the machine.
    EXPECT_EQ(translations()[0].json().value(u"texts"_qs).toArray(), QJsonArray{u"Write to ⟦1⟧ today"_qs});
    EXPECT_EQ(log.last(u"online_failed"_qs).value(u"reason"_qs), u"badOutput"_qs);
    EXPECT_TRUE(log.last(u"online_failed"_qs).contains(u"ms"_qs));
    // The count is taken from the text as typed, 9 + 15 + 6 = 30 characters, and not from the
    // masked one, which has 18. It stands although the answer was refused, since the relay did the
    // work.
    EXPECT_EQ(service->usage().usedToday(), 30);
    // Bad output says something about one answer and not about the service, so the input bar stays
    // free for the retry below.
    EXPECT_EQ(service->restingFailure(Place::inputBar), std::nullopt);
    EXPECT_EQ(log.count(u"online_resting"_qs), 0);

    // Not cached: the next ask goes online again, and a good answer is restored.
    relay->enqueue(translated({u"Schreib heute an ⟦1⟧"_qs}));
    // The placeholder has moved to the end of the sentence, which is fine: it has to be present,
    // not in its old position.
    EXPECT_EQ(sentence(text), Sentence::translated(u"Schreib heute an bob@example.com"_qs, GlossaryOutcome::none()));
    EXPECT_EQ(translations().size(), 2);
}

TEST_F(OnlineSentenceTest, AnswerStillInTheSourceLanguageIsRejectedAndLogged) {
    const QString text = u"Je voudrais réserver une table pour ce soir"_qs;
    const QString echoed = text;
    // Sets what the simulated language detector says about this text, so the test does not depend
    // on a real detector.
    sim().languages().setAnswer(echoed, u"fr"_qs, 0.95);
    relay->enqueue(translated({echoed}));
    // The detector finds the source language in an answer that should be English, so the echo is
    // refused. It is not cached either: the same sentence goes out again below and gets the good
    // answer.
    EXPECT_EQ(sentence(text, u"fr"_qs, u"en"_qs), Sentence::failed(F::badOutput));
    EXPECT_EQ(log.last(u"online_failed"_qs).value(u"reason"_qs), u"badOutput"_qs);
    EXPECT_EQ(log.count(u"online_translated"_qs), 0);

    const QString english = u"I would like to book a table for tonight"_qs;
    sim().languages().setAnswer(english, u"en"_qs, 0.99);
    relay->enqueue(translated({english}));
    EXPECT_EQ(sentence(text, u"fr"_qs, u"en"_qs), Sentence::translated(english, GlossaryOutcome::none()));
}

TEST_F(OnlineSentenceTest, GlossaryTermShortcutSendsNothingEvenOffline) {
    offline = true;
    const UserGlossary glossary({entry(u"Zephlet"_qs), entry(u"apple"_qs, u"Apfel"_qs, u"de"_qs)});
    EXPECT_EQ(sentence(u" APPLE "_qs, u"en"_qs, u"de"_qs, Tone::chat, glossary), Sentence::term(u"Apfel"_qs));
    EXPECT_EQ(sentence(u"zephlet!"_qs, u"en"_qs, u"de"_qs, Tone::chat, glossary), Sentence::term(u"zephlet!"_qs));
    // "an apple" is more than a term and needs the relay, so here the offline check applies. The
    // two calls above passed because the shortcut comes before that check.
    EXPECT_EQ(sentence(u"an apple"_qs, u"en"_qs, u"de"_qs, Tone::chat, glossary), Sentence::failed(F::offline));
    EXPECT_TRUE(relay->requests().isEmpty());
    EXPECT_EQ(service->usage().usedToday(), 0);
    // Shortcut answers are not stored; the glossary gives them again at no cost, and a cached copy
    // could outlive a change to it.
    EXPECT_EQ(service->cachedSentences(), 0);

    // Online translation switched off, or unset, answers nothing at all.
    for (std::optional<bool> setting : {std::optional<bool>(false), std::optional<bool>()}) {
        // A lone glossary term fails here as well, so the switch is checked even before the
        // shortcut.
        prefs->setOnlineTranslation(setting);
        EXPECT_EQ(sentence(u"apple"_qs, u"en"_qs, u"de"_qs, Tone::chat, glossary), Sentence::failed(F::other));
    }
}

TEST_F(OnlineSentenceTest, GlossaryTermsTravelAndTheOutcomeIsJudged) {
    // Fixed translations are checked where the check is reliable (English
    // here).
    const UserGlossary glossary({entry(u"Apfel"_qs, u"apple"_qs, u"en"_qs)});
    relay->enqueue(translated({u"I like pears a lot"_qs}));
    const Sentence missed = sentence(u"Ich mag Apfel sehr"_qs, u"de"_qs, u"en"_qs, Tone::chat, glossary);
    // A missed term does not discard the translation. It is returned with the source and the
    // expected target, so the caller can point at the pair.
    EXPECT_EQ(missed,
              Sentence::translated(u"I like pears a lot"_qs, GlossaryOutcome::missed(u"Apfel"_qs, u"apple"_qs)));
    const QJsonArray terms = translations()[0].json().value(u"terms"_qs).toArray();
    ASSERT_EQ(terms.size(), 1);
    EXPECT_EQ(terms[0].toObject().value(u"s"_qs).toString(), u"Apfel"_qs);
    EXPECT_EQ(terms[0].toObject().value(u"t"_qs).toString(), u"apple"_qs);
    EXPECT_EQ(log.last(u"glossary_online"_qs), (Log::Fields{{u"terms"_qs, u"1"_qs}, {u"missed"_qs, u"true"_qs}}));

    // The source text differs from the first one by a word, because the same sentence would be
    // answered from the cache and never reach this queued answer.
    relay->enqueue(translated({u"I like apple so much"_qs}));
    const Sentence applied = sentence(u"Ich mag Apfel so sehr"_qs, u"de"_qs, u"en"_qs, Tone::chat, glossary);
    EXPECT_EQ(applied, Sentence::translated(u"I like apple so much"_qs, GlossaryOutcome::applied()));
    EXPECT_EQ(log.last(u"glossary_online"_qs).value(u"missed"_qs), u"false"_qs);
    EXPECT_EQ(log.count(u"glossary_online"_qs), 2);

    // Without glossary terms there is no glossary line.
    sentence(u"Guten Tag"_qs, u"de"_qs, u"en"_qs, Tone::chat, glossary);
    EXPECT_EQ(log.count(u"glossary_online"_qs), 2);
}

TEST_F(OnlineSentenceTest, ChineseSlangIsNormalisedBeforeItIsSent) {
    relay->enqueue(translated({u"Hello, the item ships today"_qs}));
    sentence(u"亲，今天发货"_qs, u"zh-Hans"_qs, u"en"_qs);
    // The relay gets the plain greeting 您好 in place of the slang 亲.
    EXPECT_EQ(translations()[0].json().value(u"texts"_qs).toArray(), QJsonArray{u"您好，今天发货"_qs});
    EXPECT_EQ(translations()[0].json().value(u"from"_qs).toString(), u"zh-Hans"_qs);
}

TEST_F(OnlineSentenceTest, LengthBoundaryAndUnprotectableText) {
    // One character over the limit of 1000 is refused before sending; exactly 1000 goes through.
    EXPECT_EQ(sentence(QString(1001, u'a')), Sentence::failed(F::tooLong));
    EXPECT_TRUE(relay->requests().isEmpty());
    EXPECT_EQ(sentence(QString(1000, u'a')).kind(), Sentence::Kind::translated);
    EXPECT_EQ(translations().size(), 1);

    // A text that already holds the system's placeholder cannot be guarded:
    // nothing goes out and nothing is counted.
    const QDateTime contact = service->lastContact();
    const qint64 used = service->usage().usedToday();
    // Moves the clock so that a wrongly updated contact time would differ from the one saved
    // above.
    time().advance(5);
    EXPECT_EQ(sentence(u"see ⟦1⟧ here"_qs), Sentence::failed(F::badOutput));
    // Logged as skipped and not as failed, since no request was made.
    EXPECT_EQ(log.last(u"online_skipped"_qs), (Log::Fields{{u"reason"_qs, u"unprotectable"_qs}}));
    EXPECT_EQ(translations().size(), 1);
    EXPECT_EQ(service->lastContact(), contact);
    EXPECT_EQ(service->usage().usedToday(), used);
}

TEST_F(OnlineSentenceTest, CacheKeepsSixtyFourAndAnswersOfflineRestingAndOverTheLimit) {
    // One sentence more than the cache holds, so number 1, the first inserted, is dropped.
    for (int i = 1; i <= 65; ++i)
        sentence(u"Sentence number %1"_qs.arg(i));
    EXPECT_EQ(translations().size(), 65);
    EXPECT_EQ(service->cachedSentences(), 64);
    sentence(u"Sentence number 65"_qs);
    EXPECT_EQ(translations().size(), 65);

    // The cache answers before every check.
    offline = true;
    // Number 2 is now the oldest entry kept, and it is answered although the machine is offline.
    EXPECT_EQ(sentence(u"Sentence number 2"_qs).text(), u"T:Sentence number 2"_qs);
    EXPECT_EQ(sentence(u"Sentence number 1"_qs), Sentence::failed(F::offline)); // evicted
    offline = false;
    // Goes well past the day's 300,000 characters. Number 3 is still answered from the cache,
    // while the evicted number 1 meets the limit.
    service->usage().spend(400'000, false, std::nullopt);
    EXPECT_EQ(sentence(u"Sentence number 3"_qs).kind(), Sentence::Kind::translated);
    EXPECT_EQ(sentence(u"Sentence number 1"_qs), Sentence::failed(F::dailyLimit));
    EXPECT_EQ(translations().size(), 65);
}

TEST_F(OnlineSentenceTest, QuotaPreCheckUsesTheRelaysFigures) {
    // The relay reports a reduced allowance: 97 of 100 characters used.
    relay->enqueue(Answer::json(
        200, QJsonObject{{u"t"_qs, QJsonArray{u"Hallo"_qs}},
                         {u"quota"_qs, QJsonObject{{u"used"_qs, 97}, {u"limit"_qs, 100}, {u"reduced"_qs, true}}}}));
    sentence(u"Hello"_qs);
    // The relay's figure replaces the local count, which would be 5 for "Hello".
    EXPECT_EQ(service->usage().usedToday(), 97);
    // 97 + 4 = 101 is over 100. The relay called the allowance reduced, so the refusal is reported
    // as the month's limit and not the day's. It starts no rest, as the shorter sentence below
    // still goes out.
    EXPECT_EQ(sentence(u"four"_qs), Sentence::failed(F::monthLimit));
    EXPECT_EQ(translations().size(), 1);
    // Exactly reaching the limit still goes.
    EXPECT_EQ(sentence(u"abc"_qs).kind(), Sentence::Kind::translated);
    EXPECT_EQ(translations().size(), 2);
}

TEST_F(OnlineSentenceTest, YesterdaysCountNoLongerBlocksAfterMidnight) {
    // The day was used up; the meter was not asked again since.
    service->usage().spend(300'000, false, std::nullopt);
    EXPECT_EQ(sentence(u"Hello"_qs), Sentence::failed(F::dailyLimit));
    EXPECT_EQ(back(u"Hallo"_qs), std::nullopt);
    // A whole day of 86,400 s passes a midnight whatever the starting hour. The count must be
    // judged against the new date when a request is checked, because nothing else has touched the
    // meter since.
    time().advance(86'400);
    EXPECT_EQ(sentence(u"Hello"_qs).kind(), Sentence::Kind::translated);
    // Uses up the new day as well, so the back-translation is tested on its own and does not
    // profit from the sentence that went before.
    service->usage().spend(300'000, false, std::nullopt);
    time().advance(86'400);
    EXPECT_EQ(back(u"Hallo"_qs), u"T:Hallo"_qs);
    EXPECT_EQ(translations().size(), 2);
}

TEST_F(OnlineSentenceTest, SlowFirstAttemptIsHedgedAndLogged) {
    // The queued answer goes to the first attempt and comes too late; the hedge finds the queue
    // empty and gets the default answer, which wins.
    relay->enqueue(Answer::raw(200, R"({"t":["late"]})", 4));
    auto p = start(service->translateSentence(u"Hello"_qs, u"en"_qs, u"de"_qs, Tone::chat, {}));
    awaitRequests(1);
    // 2.5 s is the hedge delay of a short sentence.
    time().advance(2.5);
    EXPECT_EQ(finish(p).text(), u"T:Hello"_qs);
    ASSERT_EQ(translations().size(), 2);
    // Both attempts carry the same request id, so they can be recognised as one request.
    EXPECT_EQ(translations()[0].header("X-Zephlet-Request"), translations()[1].header("X-Zephlet-Request"));
    EXPECT_EQ(log.last(u"online_hedge"_qs),
              (Log::Fields{{u"kind"_qs, u"bar"_qs}, {u"why"_qs, u"slow"_qs}, {u"won"_qs, u"true"_qs}}));
}

TEST_F(OnlineSentenceTest, FailuresAreAnnouncedOnceUntilTheNextSuccess) {
    EXPECT_TRUE(service->announce(F::busy));
    // A failure is remembered per kind: busy stays quiet the second time, while offline is still
    // new. A successful translation clears the memory.
    EXPECT_FALSE(service->announce(F::busy));
    EXPECT_TRUE(service->announce(F::offline));
    sentence(u"Hello"_qs);
    EXPECT_TRUE(service->notified().isEmpty());
    EXPECT_TRUE(service->announce(F::busy));
}

TEST_F(OnlineSentenceTest, WithoutARelayNothingIsOnline) {
    // A service without a provider refuses sentences and reports that neither tone nor glossary
    // applies, so callers need no null check of their own.
    OnlineTranslation none(nullptr, *prefs, defaults);
    auto p = start(none.translateSentence(u"Hello"_qs, u"en"_qs, u"de"_qs, Tone::chat, {}));
    EXPECT_EQ(finish(p), Sentence::failed(F::other));
    EXPECT_FALSE(none.hasProvider());
    EXPECT_FALSE(none.toneApplies());
    EXPECT_FALSE(none.glossaryApplies());
    EXPECT_TRUE(service->toneApplies());
    bool warmed = false;
    // The hook records whether a warm-up would be sent; without a provider it must not be called
    // at all.
    none.sendWarmUp = [&](const QUrl&) { warmed = true; };
    none.warmUp();
    EXPECT_FALSE(warmed);
}

// --- Rests ---

TEST_F(OnlineSentenceTest, TimeoutRestsOnlyTheInputBarForAMinute) {
    // A handler answers each request, so the hedge hangs like the first attempt.
    relay->setHandler([](const LoopbackRelay::Request&) { return Answer::of(Answer::hold); });
    auto p = start(service->translateSentence(u"Hello"_qs, u"en"_qs, u"de"_qs, Tone::chat, {}));
    awaitRequests(1);
    time().advance(2.5); // the hedge attempt
    awaitRequests(2);
    // 2.5 + 3.5 = 6 s, the deadline of a short sentence.
    time().advance(3.5); // the deadline
    EXPECT_EQ(finish(p), Sentence::failed(F::timeout));
    EXPECT_EQ(log.last(u"online_hedge"_qs).value(u"won"_qs), u"false"_qs);
    EXPECT_EQ(log.last(u"online_failed"_qs).value(u"reason"_qs), u"timeout"_qs);
    EXPECT_EQ(log.last(u"online_resting"_qs),
              (Log::Fields{{u"reason"_qs, u"timeout"_qs}, {u"seconds"_qs, u"60"_qs}, {u"place"_qs, u"inputBar"_qs}}));
    EXPECT_EQ(service->restingFailure(Place::inputBar), F::timeout);
    EXPECT_EQ(service->restingFailure(Place::screen), std::nullopt);

    // While the place rests, a new sentence fails at once with the reason of the rest and sends
    // nothing.
    EXPECT_EQ(sentence(u"Another"_qs), Sentence::failed(F::timeout));
    EXPECT_EQ(translations().size(), 2);
    // 59.9 + 0.1 = 60 s after the failure the rest is over. It is counted from the failure and not
    // from the sending: counted from there it would have ended 6 s earlier.
    time().advance(59.9);
    EXPECT_EQ(service->restingFailure(Place::inputBar), F::timeout);
    time().advance(0.1);
    EXPECT_EQ(service->restingFailure(Place::inputBar), std::nullopt);
}

TEST_F(OnlineSentenceTest, DailyLimitRestsBothPlacesAndALaterRestNeverShortensIt) {
    relay->enqueue(Answer::of(Answer::hold));
    auto slow = start(service->translateSentence(u"First"_qs, u"en"_qs, u"de"_qs, Tone::chat, {}));
    awaitRequests(1);
    // Queued only once the first request has arrived; otherwise the order in which the two take
    // their answers would not be certain.
    relay->enqueue(failing(429, "device_daily_limit"));
    EXPECT_EQ(sentence(u"Second"_qs), Sentence::failed(F::dailyLimit));
    EXPECT_EQ(quotaUsedUpCalls, 1);
    EXPECT_EQ(log.last(u"online_resting"_qs),
              (Log::Fields{{u"reason"_qs, u"dailyLimit"_qs}, {u"seconds"_qs, u"1800"_qs}, {u"place"_qs, u"all"_qs}}));
    const auto dailyRest = service->rest(Place::inputBar);
    // ASSERT, because the optional is dereferenced below.
    ASSERT_TRUE(dailyRest);
    EXPECT_EQ(service->rest(Place::screen), dailyRest);
    // The clock stands still in this test, so the moment of sending and that of the failure are
    // the same.
    EXPECT_EQ(dailyRest->until, dailyRest->sentAt.addSecs(1800));

    // The first request now fails busy: a shorter rest changes nothing.
    relay->release(requestWith(u"First"_qs), failing(503));
    // The caller still learns its own reason, busy, although the place goes on resting for the
    // daily limit. Otherwise a rest of 60 s would cut 1800 s short.
    EXPECT_EQ(finish(slow), Sentence::failed(F::busy));
    EXPECT_EQ(service->rest(Place::inputBar), dailyRest);
    EXPECT_EQ(service->restingFailure(Place::inputBar), F::dailyLimit);
}

TEST_F(OnlineSentenceTest, LimitRefreshesTheUsageFiguresByDefault) {
    int fetches = 0;
    // The usage model is shared by the whole process; this source counts how often it is asked. An
    // empty reply is enough, as just the call matters.
    UsageHistoryModel::shared().setSource(
        [&]() -> Task<std::optional<UsageReply>> {
            ++fetches;
            co_return std::nullopt;
        },
        [] { return true; });
    // A second service on the same provider, without the fixture's callbacks, so that its default
    // reaction to a used-up quota runs.
    OnlineTranslation fresh(service->provider(), *prefs, defaults);
    fresh.isOffline = [] { return false; };
    relay->enqueue(failing(429, "device_daily_limit"));
    auto p = start(fresh.translateSentence(u"Hello"_qs, u"en"_qs, u"de"_qs, Tone::chat, {}));
    EXPECT_EQ(finish(p), Sentence::failed(F::dailyLimit));
    // The refresh may still be under way when the sentence has finished, so the test waits for it.
    EXPECT_TRUE(runUntil([&] { return fetches == 1; }));
    // The source refers to the local counter, so it must be removed before the test ends.
    UsageHistoryModel::shared().setSource(nullptr, [] { return false; });
}

TEST_F(OnlineSentenceTest, MonthLimitMarksTheMonthUsedUp) {
    // The same error code as for the daily limit; the "reduced" flag turns it into the month's
    // limit.
    relay->enqueue(Answer::json(429, QJsonObject{{u"error"_qs, u"device_daily_limit"_qs}, {u"reduced"_qs, true}}));
    EXPECT_EQ(sentence(u"Hello"_qs), Sentence::failed(F::monthLimit));
    EXPECT_EQ(quotaUsedUpCalls, 1);
    EXPECT_EQ(service->usage().monthLeft(), 0);
    EXPECT_EQ(service->restingFailure(Place::screen), F::monthLimit);
}

// With the month and today's reduced allowance used up no request can
// succeed: after the rest nothing is sent (sentences, batches and
// back-translations alike) until the day ends.
TEST_F(OnlineSentenceTest, UsedUpMonthSendsNothingMoreUntilTheDayEnds) {
    relay->enqueue(Answer::json(429, QJsonObject{{u"error"_qs, u"device_daily_limit"_qs}, {u"reduced"_qs, true}}));
    EXPECT_EQ(sentence(u"Hello"_qs), Sentence::failed(F::monthLimit));
    ASSERT_EQ(translations().size(), 1);

    // One second past the 1800 s rest, so the refusals below come from the usage figures and not
    // from a rest.
    time().advance(1801); // the rest is over
    EXPECT_EQ(service->restingFailure(Place::inputBar), std::nullopt);
    EXPECT_EQ(sentence(u"Hello again"_qs), Sentence::failed(F::monthLimit));
    // The fifth argument marks a batch of the watch, so this refusal is also told to the watch.
    auto batch = start(service->translateParagraphs({u"One"_qs}, u"en"_qs, u"de"_qs, false, true, {}));
    EXPECT_EQ(finish(batch).failure, F::monthLimit);
    EXPECT_EQ(watchLimitCalls, 1);
    EXPECT_EQ(back(u"Guten Morgen"_qs), std::nullopt);
    EXPECT_EQ(translations().size(), 1);

    // A new day (the relay's or the local one, whichever comes first).
    const QDateTime now = time().now();
    const QDateTime localMidnight(now.toLocalTime().date().addDays(1), QTime(0, 0), Qt::LocalTime);
    const QDateTime utcMidnight(now.toUTC().date().addDays(1), QTime(0, 0), Qt::UTC);
    // Goes just to the earlier of the two midnights, so a service that waited for the later one
    // would still refuse here.
    time().advance(double(std::min(now.secsTo(localMidnight), now.secsTo(utcMidnight))));
    EXPECT_EQ(sentence(u"Hello again"_qs), Sentence::translated(u"T:Hello again"_qs, GlossaryOutcome::none()));
    EXPECT_EQ(translations().size(), 2);
}

TEST_F(OnlineSentenceTest, FailureOfARequestSentBeforeTheLatestSuccessRestsNothing) {
    relay->enqueue(Answer::of(Answer::hold));
    auto stale = start(service->translateSentence(u"Old"_qs, u"en"_qs, u"de"_qs, Tone::chat, {}));
    awaitRequests(1);
    // Gives the second sentence a later sending time. The order of sending decides, not the order
    // in which the answers arrive.
    time().advance(1);
    sentence(u"New"_qs);
    relay->release(requestWith(u"Old"_qs), failing(503, "service_paused"));
    // The old request reports its failure to its caller, but a newer one has since succeeded, so
    // the failure no longer describes the service. Normally serviceQuota would rest both places
    // for 1800 s.
    EXPECT_EQ(finish(stale), Sentence::failed(F::serviceQuota));
    EXPECT_EQ(service->rest(Place::inputBar), std::nullopt);
    EXPECT_EQ(service->rest(Place::screen), std::nullopt);
    EXPECT_EQ(quotaUsedUpCalls, 0);
    EXPECT_EQ(log.count(u"online_resting"_qs), 0);
}

TEST_F(OnlineSentenceTest, SuccessEndsRestsOfRequestsSentNoLaterThanItself) {
    // A sentence leaves at 0 s and is held; another meets the daily limit.
    relay->enqueue(Answer::of(Answer::hold));
    // The clock does not move in this test, so both sentences have the same sending time; a tie
    // counts in favour of the success.
    auto early = start(service->translateSentence(u"Early"_qs, u"en"_qs, u"de"_qs, Tone::chat, {}));
    awaitRequests(1);
    relay->enqueue(failing(429, "device_daily_limit"));
    sentence(u"Limited"_qs);
    ASSERT_EQ(service->restingFailure(Place::screen), F::dailyLimit);
    // The early one succeeds: it was sent no later than the failed one, so
    // both places are free again.
    relay->release(requestWith(u"Early"_qs), translated({u"Früh"_qs}));
    EXPECT_EQ(finish(early).text(), u"Früh"_qs);
    EXPECT_EQ(service->rest(Place::inputBar), std::nullopt);
    EXPECT_EQ(service->rest(Place::screen), std::nullopt);
}

TEST_F(OnlineSentenceTest, ScreenSuccessKeepsTheInputBarsOwnSlowOrBusyRest) {
    relay->setHandler([](const LoopbackRelay::Request&) { return Answer::of(Answer::hold); });
    auto bar = start(service->translateSentence(u"Bar"_qs, u"en"_qs, u"de"_qs, Tone::chat, {}));
    auto screenEarly = start(service->translateParagraphs({u"Screen one"_qs}, u"en"_qs, u"de"_qs, false, false, {}));
    awaitRequests(2);
    time().advance(1);
    // Has to start before the failures are released, because the screen's rest would refuse it
    // afterwards.
    auto screenLate = start(service->translateParagraphs({u"Screen two"_qs}, u"en"_qs, u"de"_qs, false, false, {}));
    awaitRequests(3);
    // Both 503 without an error code and 502 count as busy, which rests just the place that asked.
    relay->release(requestWith(u"Bar"_qs), failing(503));
    relay->release(requestWith(u"Screen one"_qs), failing(502));
    finish(bar);
    finish(screenEarly);
    ASSERT_EQ(service->restingFailure(Place::inputBar), F::busy);
    ASSERT_EQ(service->restingFailure(Place::screen), F::busy);

    relay->release(requestWith(u"Screen two"_qs), translated({u"Bildschirm zwei"_qs}));
    EXPECT_EQ(finish(screenLate).results, (QList<std::optional<QString>>{u"Bildschirm zwei"_qs}));
    // "Screen two" was sent 1 s after the request that caused the screen's rest, so its success
    // ends it. The bar's rest is just as old but stays: a busy rest belongs to one place, and a
    // success elsewhere does not end it.
    EXPECT_EQ(service->rest(Place::screen), std::nullopt);
    EXPECT_EQ(service->restingFailure(Place::inputBar), F::busy);
}

TEST_F(OnlineSentenceTest, RestCausedByALaterRequestSurvivesAnEarlierSuccess) {
    relay->enqueue(Answer::of(Answer::hold));
    auto screen = start(service->translateParagraphs({u"Screen"_qs}, u"en"_qs, u"de"_qs, false, false, {}));
    awaitRequests(1);
    // The sentence leaves a second after the batch, so its failure is newer knowledge than the
    // batch's success, even though that answer arrives last.
    time().advance(1);
    relay->enqueue(failing(503, "service_paused"));
    EXPECT_EQ(sentence(u"Bar"_qs), Sentence::failed(F::serviceQuota));
    relay->release(requestWith(u"Screen"_qs), translated({u"Bildschirm"_qs}));
    finish(screen);
    EXPECT_EQ(service->restingFailure(Place::inputBar), F::serviceQuota);
    EXPECT_EQ(service->restingFailure(Place::screen), F::serviceQuota);
}

// --- Warm-up ---

TEST_F(OnlineSentenceTest, WarmUpGoesOutOnlyAfterAMinuteWithoutContact) {
    // There has been no contact yet, so the first warm-up goes out at once.
    service->warmUp();
    awaitRequests(1);
    EXPECT_EQ(relay->requests()[0].method, "HEAD");
    EXPECT_EQ(relay->requests()[0].path, "/v1/translate");
    // The warm-up opens the connection without naming the device.
    EXPECT_FALSE(relay->requests()[0].has("X-Zephlet-Device"));
    EXPECT_EQ(log.count(u"online_warm"_qs), 1);

    QList<QUrl> warmed;
    // From here on warm-ups are recorded and not sent, so the list can be checked without waiting
    // for the relay.
    service->sendWarmUp = [&](const QUrl& url) { warmed.append(url); };
    time().advance(30);
    service->warmUp();
    EXPECT_TRUE(warmed.isEmpty());
    // 30 + 30.5 = 60.5 s since the first warm-up. The call skipped at 30 s did not count as
    // contact, or this one would be held back too.
    time().advance(30.5);
    service->warmUp();
    EXPECT_EQ(warmed.size(), 1);

    // A translation counts as contact.
    time().advance(61);
    sentence(u"Hello"_qs);
    // The last warm-up is 61 + 59 = 120 s ago, so just the sentence, 59 s ago, can be what holds
    // this one back.
    time().advance(59);
    service->warmUp();
    EXPECT_EQ(warmed.size(), 1);

    // Offline or switched off: never.
    time().advance(120);
    offline = true;
    service->warmUp();
    offline = false;
    prefs->setOnlineTranslation(false);
    service->warmUp();
    EXPECT_EQ(warmed.size(), 1);
    prefs->setOnlineTranslation(true);
    // The same moment as the two refused calls, so it was the offline state and the switch that
    // stopped them, and neither call reset the minute.
    service->warmUp();
    EXPECT_EQ(warmed.size(), 2);
}

} // namespace
