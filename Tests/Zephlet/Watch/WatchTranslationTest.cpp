/*
 * Drives the translating half of the watch without any reading: segments go straight into a
 * pipeline, which sends their keys to a scripted online translator and a scripted on-device one,
 * stores the answers in two caches and paints through a recorder. Time is virtual and moves only
 * when a test runs it, so pacing, retries and deadlines can be checked to a hundredth of a second.
 * Online answers start with "T:", on-device ones with "L:" and streamed ones with "S:", which
 * shows where a painted text came from. Tests script the translators before adding segments, then
 * step time and look at calls, caches and paint.
 */
#include <gtest/gtest.h>

#include "Foundation/SerialQueue.h"
#include "Support/LogRecorder.h"
#include "Support/SimTest.h"
#include "WatchPipelineSupport.h"
#include "Zephlet/Watch/WatchPipeline.h"

// Batches, the two translators and the repaint on virtual time, with
// segments put straight into the pipeline (no reads).
namespace {

class WatchTranslationTest : public SimTest {
protected:
    void SetUp() override {
        SimTest::SetUp();
        pipeline = std::make_shared<WatchPipeline>(reader, painter);
        pipeline->areaQueue = std::make_shared<SerialQueue>(QStringLiteral("test.watch.area"));
        // The functions stay tied to the fixture's translators, so a test can change delay, answer
        // or streams after this and the pipeline follows.
        pipeline->translate = online.function();
        pipeline->translateLocally = local.function();
        // Read through the fixture each time, so assigning native in the middle of a test is a
        // language change.
        pipeline->nativeLanguage = [this] { return native; };
        local.delay = 0.05;
        local.answer = [](const QStringList& texts) {
            QList<std::optional<QString>> out;
            for (const QString& t : texts)
                out.append("L:" + t);
            return out;
        };
        win.pid = 42;
        win.windowID = 7;
        win.frame = QRectF(100, 100, 400, 300);
        pipeline->reset(win);
    }
    void TearDown() override {
        pipeline->reset(std::nullopt);
        // Twelve seconds outlast the ten-second pause after a failed batch, so retries and late
        // answers run out while the simulated services still exist.
        run(12);
        SimTest::TearDown();
    }
    // Moves time in steps of at most 0.01 s and runs what is due after each, so work that
    // schedules more work is served close to its time. The last step is cut to land on the end:
    // run(0.705) makes 70 full steps and one of 0.005. The 1e-9 keeps rounding from adding another
    // tiny step.
    void run(double seconds) {
        const double end = time().monotonic() + seconds;
        while (time().monotonic() < end - 1e-9) {
            time().advance(std::min(0.01, end - time().monotonic()));
            time().runPending();
        }
    }
    double now() { return time().monotonic(); }
    // A long English message (so its own language decides) at row `row`.
    static Segment message(int row, const QString& text = {}) {
        const QString t = text.isEmpty() ? QStringLiteral("message number %1 arrived just now").arg(row) : text;
        // Rows are 12 apart and 10 high, so they never overlap: row 0 is at y 10 and row 19 at y
        // 238, still inside the window's height of 300.
        return segmentAt(t, QRectF(10, 10 + row * 12, 300, 10));
    }
    void add(const QList<Segment>& segments) { pipeline->add(segments, Platform::clock().now()); }

    // The reader, painter and translators are declared before the pipeline, so they are destroyed
    // after it.
    ScriptedReader reader;
    RecordingPainter painter;
    ScriptedTranslator online;
    ScriptedTranslator local;
    QString native = QStringLiteral("es");
    std::shared_ptr<WatchPipeline> pipeline;
    WatchedWindow win;
    LogRecorder log;
};

TEST_F(WatchTranslationTest, TwentyKeysGoInPacedBatchesLowestFirst) {
    QList<Segment> twenty;
    for (int i = 0; i < 20; ++i)
        twenty.append(message(i));
    add(twenty);
    run(3);
    // Twenty keys split into 8, 8 and 4, sent one second apart. The order runs from the bottom of
    // the window up: message 19 opens the first batch and message 0 closes the last.
    ASSERT_EQ(online.calls.size(), 3);
    EXPECT_EQ(online.calls[0].texts.size(), 8);
    EXPECT_EQ(online.calls[1].texts.size(), 8);
    EXPECT_EQ(online.calls[2].texts.size(), 4);
    EXPECT_NEAR(online.calls[0].at, 0.0, 0.02);
    EXPECT_NEAR(online.calls[1].at, 1.0, 0.02);
    EXPECT_NEAR(online.calls[2].at, 2.0, 0.02);
    EXPECT_EQ(online.calls[0].texts.first(), twenty[19].text);
    EXPECT_EQ(online.calls[2].texts.last(), twenty[0].text);
    EXPECT_EQ(pipeline->cache.size(), 20);
    EXPECT_EQ(painter.painted().size(), 20);
    EXPECT_EQ(painter.painted().value(twenty[3].id), "T:" + twenty[3].text);
}

TEST_F(WatchTranslationTest, AWholeFailurePausesTenSecondsAndRetries) {
    // A list of the right length in which each entry is missing: this counts as a failure of the
    // batch, not of its keys.
    online.answer = [](const QStringList& texts) { return QList<std::optional<QString>>(texts.size()); };
    add({message(1), message(2)});
    run(0.3);
    ASSERT_EQ(online.calls.size(), 1);
    // A whole failure is held against no key; otherwise a relay that is down for a while would use
    // up the tries of good texts.
    EXPECT_TRUE(pipeline->tries.isEmpty());
    // The clock stands at 10.25 s after this, still inside the pause, and at 10.35 s after the
    // next step, when the retry has gone out with both keys.
    run(9.95);
    EXPECT_EQ(online.calls.size(), 1);
    run(0.1);
    ASSERT_EQ(online.calls.size(), 2);
    EXPECT_NEAR(online.calls[1].at - 0.2, 10.1, 0.02);
    EXPECT_EQ(online.calls[1].texts.size(), 2);
}

TEST_F(WatchTranslationTest, AKeyMissingTwiceAmongSuccessesIsGivenUp) {
    const Segment stubborn = message(0, "this one never comes back at all");
    online.answer = [&](const QStringList& texts) {
        QList<std::optional<QString>> out;
        for (const QString& t : texts)
            out.append(t == stubborn.text ? std::nullopt : std::optional<QString>("T:" + t));
        return out;
    };
    QList<Segment> eight{stubborn};
    for (int i = 1; i < 8; ++i)
        eight.append(message(i));
    add(eight);
    run(0.5);
    // Seven of the eight keys were answered, so this time the missing one is charged with a try.
    EXPECT_EQ(pipeline->tries.value(stubborn.translationKey()), 1);
    // The new message is needed to give the second batch a success. With the stubborn key alone
    // the batch would fail as a whole, and no try would be counted.
    add({message(9)});
    run(1);
    ASSERT_EQ(online.calls.size(), 2);
    EXPECT_TRUE(online.calls[1].texts.contains(stubborn.text));
    EXPECT_EQ(pipeline->tries.value(stubborn.translationKey()), 2);
    // Two tries are the limit: the key no longer waits, and the next thirty seconds bring no third
    // call.
    EXPECT_FALSE(pipeline->waiting(stubborn, Platform::clock().now()));
    run(30);
    EXPECT_EQ(online.calls.size(), 2);
}

TEST_F(WatchTranslationTest, AStreamedResultIsPaintedAtOnceAndWithdrawnWhenItsBatchFails) {
    const Segment s = message(1);
    online.delay = 1;
    // A delay in seconds, an index into the batch and a text: the first result arrives at 0.1 s,
    // long before the batch ends at 1 s.
    online.streams = {{0.1, 0, "S:early"}};
    online.answer = [](const QStringList& texts) { return QList<std::optional<QString>>(texts.size()); };
    add({s});
    run(0.15);
    EXPECT_EQ(painter.painted().value(s.id), "S:early");
    const bool streamedStep = std::any_of(log.entries.cbegin(), log.entries.cend(), [](const auto& e) {
        return e.name == "watch_step" && e.fields.value("step") == "ai_first";
    });
    EXPECT_TRUE(streamedStep);
    // Ends at 1.15 s, after the batch has failed but before the on-device result is due at 1.5 s,
    // so the segment has nothing to show.
    run(1);
    EXPECT_FALSE(pipeline->cache.contains(s.translationKey()));
    EXPECT_TRUE(painter.calls.contains("hide " + s.id));
    EXPECT_FALSE(painter.painted().contains(s.id));
}

// Every translator answer that would paint something other than what was
// asked for is dropped per key.
TEST_F(WatchTranslationTest, BadAnswersAreDroppedPerKey) {
    Segment withCode = message(1, "pay the bill with code AB-123 before noon today");
    // The kept piece is replaced by a numbered placeholder in the key, so the translator never
    // sees AB-123 and must return ⟦1⟧ exactly once.
    withCode.keep = {KeptPiece{"AB-123", QRectF(200, 22, 40, 10), std::nullopt}};
    const QString key = withCode.translationKey();
    ASSERT_TRUE(key.contains(QStringLiteral("⟦1⟧")));
    struct Row {
        const char* name;
        std::optional<QString> answer;
        bool stored;
    };
    const QList<Row> rows = {
        {"kept", "pague ⟦1⟧ hoy", true},
        {"lost", "pague hoy", false},
        {"doubled", "pague ⟦1⟧ ⟦1⟧", false},
        {"unknown", "pague ⟦1⟧ ⟦2⟧", false},
        {"empty", QString(), false},
        {"absent", std::nullopt, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row starts with a fresh pipeline state, so an answer stored for one row cannot pass
        // for the next.
        pipeline->reset(win);
        painter.translations.clear();
        const auto answer = [&](const QStringList& texts) {
            QList<std::optional<QString>> out;
            for (const QString& t : texts)
                out.append(t == key ? row.answer : std::optional<QString>("T:" + t));
            return out;
        };
        // Both translators give the same answer, so the row checks the online cache and the
        // on-device cache alike.
        local.answer = answer;
        online.answer = answer;
        // The second message is answered in each row, which keeps a bad answer for the key from
        // turning into a failure of the whole batch.
        add({withCode, message(2)});
        run(0.5);
        EXPECT_EQ(pipeline->localCache.contains(key), row.stored);
        EXPECT_EQ(pipeline->cache.contains(key), row.stored);
        EXPECT_EQ(painter.painted().contains(withCode.id), row.stored);
        // Goes past the on-device deadline at 1.5 s, so a dropped answer is also shown not to turn
        // up later.
        run(2);
        EXPECT_EQ(painter.painted().contains(withCode.id), row.stored);
    }
}

TEST_F(WatchTranslationTest, AnswersOfTheWrongShapeOrTimeAreNeverPainted) {
    const Segment a = message(1);
    const Segment b = message(2);
    struct Row {
        const char* name;
        std::function<void()> arrange;
        std::function<void()> during;
    };
    const QList<Row> rows = {
        {"fewer results", [&] { online.answer = [](const QStringList&) { return QList<std::optional<QString>>{}; }; },
         [] {}},
        {"streamed index out of range",
         [&] {
             // The batch holds two texts, so 0 and 1 are the valid indices; 2 lies just past the
             // end and -1 just before the start.
             online.streams = {{0.05, 2, "S:nowhere"}, {0.06, -1, "S:nowhere"}};
             online.answer = [](const QStringList& t) { return QList<std::optional<QString>>(t.size()); };
         },
         [] {}},
        {"answer after a reset", [] {}, [&] { pipeline->reset(win); }},
        {"answer after a language change", [] {}, [&] { native = "fr"; }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        pipeline->reset(win);
        native = "es";
        painter.translations.clear();
        // A fresh translator clears the script and calls of the row before; the pipeline's
        // function still reaches it, as the object is the same.
        online = ScriptedTranslator();
        // The device returns nothing, so whatever was painted could only come from the online
        // side.
        local.answer = [](const QStringList& t) { return QList<std::optional<QString>>(t.size()); };
        row.arrange();
        add({a, b});
        run(0.1);
        // At 0.1 s the batch is still out, so the reset or language change happens between
        // question and answer.
        row.during();
        // The language change is seen at the next judgement.
        if (native == "fr") pipeline->worthCovering(a);
        run(0.3);
        EXPECT_TRUE(pipeline->cache.isEmpty());
        for (const auto& t : painter.translations)
            EXPECT_TRUE(t.isEmpty());
    }
}

TEST_F(WatchTranslationTest, AStreamedResultMustKeepItsPlaceholders) {
    Segment withCode = message(1, "pay the bill with code AB-123 before noon today");
    withCode.keep = {KeptPiece{"AB-123", QRectF(200, 22, 40, 10), std::nullopt}};
    online.delay = 1;
    // The placeholder ⟦1⟧ is missing from this text. At 0.2 s the full answer is still 0.8 s away,
    // so the checks see the effect of the streamed text alone.
    online.streams = {{0.1, 0, "pague hoy"}};
    add({withCode});
    run(0.2);
    EXPECT_FALSE(pipeline->cache.contains(withCode.translationKey()));
    EXPECT_FALSE(painter.painted().contains(withCode.id));
}

TEST_F(WatchTranslationTest, TheCachesDropTheLeastRecentlyUsedKeysButNeverAShownOne) {
    pipeline->cacheLimit = 3;
    const Segment kept = message(0);
    add({kept});
    run(0.5);
    for (int i = 1; i <= 6; ++i) {
        pipeline->cache.insert(QStringLiteral("old %1").arg(i), "x");
        // Entries put in by hand need a touch as well, since recency is kept apart from the cache.
        // All six are used later than the shown key, which makes that one the oldest.
        pipeline->keyUse.touch(QStringLiteral("old %1").arg(i));
    }
    pipeline->trimCaches();
    // Seven keys shrink to three. By age alone the shown key would go first; it stays, and the
    // room left goes to the newest of the others.
    EXPECT_EQ(pipeline->cache.size(), 3);
    EXPECT_TRUE(pipeline->cache.contains(kept.translationKey()));
    EXPECT_TRUE(pipeline->cache.contains("old 6"));
    EXPECT_FALSE(pipeline->cache.contains("old 1"));
}

TEST_F(WatchTranslationTest, MoreResultsThanTextsUseOnlyTheirOwn) {
    online.answer = [](const QStringList& texts) {
        QList<std::optional<QString>> out;
        for (const QString& t : texts)
            out.append("T:" + t);
        // Two results for one text: the surplus one has no key to go with and is ignored.
        out.append("T:extra");
        return out;
    };
    add({message(1)});
    run(0.5);
    EXPECT_EQ(pipeline->cache.size(), 1);
    EXPECT_EQ(painter.painted().size(), 1);
}

TEST_F(WatchTranslationTest, AnOnDeviceResultIsPaintedAtItsDeadlineUnlessOnlineCameFirst) {
    const Segment s = message(1);
    // Slow enough that the on-device deadline passes long before the online answer.
    online.delay = 5;
    add({s});
    run(0.8);
    // Due at 1.5 s: 0.7 s from now.
    EXPECT_TRUE(pipeline->localCache.contains(s.translationKey()));
    EXPECT_FALSE(painter.painted().contains(s.id));
    // Time is now 1.505 s and the deadline has just passed, but the repaint that shows the result
    // comes with the next step, at 1.515 s.
    run(0.705);
    EXPECT_FALSE(painter.painted().contains(s.id));
    run(0.01);
    EXPECT_EQ(painter.painted().value(s.id), "L:" + s.text);
    EXPECT_EQ(log.last("watch_painted")["local"], "1");
    // The online answer at 5 s replaces the on-device text already on screen.
    run(4);
    EXPECT_EQ(painter.painted().value(s.id), "T:" + s.text);

    pipeline->reset(win);
    painter.translations.clear();
    // Now the online answer comes 0.3 s before the deadline, so the on-device text must not appear
    // in a single recorded paint, not even briefly.
    online.delay = 1.2;
    add({s});
    run(2);
    for (const auto& t : painter.translations)
        EXPECT_NE(t.value(s.id), "L:" + s.text);
    EXPECT_EQ(painter.painted().value(s.id), "T:" + s.text);
}

TEST_F(WatchTranslationTest, AnOnlineResultThatRepeatsItsSourceLeavesTheSegmentUnpainted) {
    const Segment s = message(1, "Okay, see you at the station");
    // Differs from the source only in case and punctuation, which counts as a repeat: the text
    // needs no translation.
    online.answer = [](const QStringList&) { return QList<std::optional<QString>>{"okay see you at the STATION!"}; };
    add({s});
    run(3);
    // An on-device result is there and its deadline has passed, yet it is not used: the online
    // verdict decides.
    EXPECT_TRUE(pipeline->localCache.contains(s.translationKey()));
    EXPECT_FALSE(painter.painted().contains(s.id));
}

TEST_F(WatchTranslationTest, TheDeviceIsAskedOncePerKeyWhileOnlineRetries) {
    local.answer = [](const QStringList& t) { return QList<std::optional<QString>>(t.size()); };
    online.answer = [](const QStringList& t) { return QList<std::optional<QString>>(t.size()); };
    add({message(1)});
    // With ten seconds of pause after each failure, 35 s leave room for at least three online
    // calls.
    run(35);
    EXPECT_GE(online.calls.size(), 3);
    EXPECT_EQ(local.calls.size(), 1);
    // A new native language asks again.
    native = "fr";
    // Eleven seconds outlast one pause, so a retry falls inside them and the new language is
    // noticed.
    run(11);
    EXPECT_EQ(local.calls.size(), 2);
}

TEST_F(WatchTranslationTest, TheBoxFontSizeHoldsWithinEightPercent) {
    Segment s = message(1);
    // The font size is 0.9 of the line height, so dividing by 0.9 lets each call below name the
    // font size it means.
    const auto basis = [&](double fontSize) {
        Segment b = s;
        b.lineHeight = fontSize / 0.9;
        return QList<Segment>{b};
    };
    EXPECT_EQ(pipeline->boxFontSize({}), std::nullopt);
    // Sizes go to the nearest half: 13.26 becomes 13.5.
    EXPECT_DOUBLE_EQ(*pipeline->boxFontSize(basis(13.26)), 13.5);
    // Nothing painted yet: a new value is taken as is.
    EXPECT_DOUBLE_EQ(*pipeline->boxFontSize(basis(14.0)), 14.0);
    EXPECT_DOUBLE_EQ(*pipeline->boxFontSize(basis(13.26)), 13.5);
    // The segment has to be both shown and painted for the size in use to hold.
    pipeline->shown.insert(s.id, s);
    pipeline->paintedIDs.insert(s.id);
    // From 13.5 to 14 is a change of under 4 percent and is ignored; 15 is 11 percent more and is
    // taken. An empty basis then keeps the last size.
    EXPECT_DOUBLE_EQ(*pipeline->boxFontSize(basis(14.0)), 13.5);
    EXPECT_DOUBLE_EQ(*pipeline->boxFontSize(basis(15.0)), 15.0);
    EXPECT_DOUBLE_EQ(*pipeline->boxFontSize({}), 15.0);
}

TEST_F(WatchTranslationTest, LineHeightsAreEvenedAmongNeighbours) {
    QList<Segment> basis;
    for (double h : {10.0, 12.0, 14.0}) {
        Segment s = message(int(h), QStringLiteral("line of height %1 here").arg(h));
        s.lineHeight = h;
        basis.append(s);
    }
    Segment near = message(40, "a line that is not translated");
    near.lineHeight = 15;
    Segment far = message(41, "a heading far bigger than text");
    far.lineHeight = 30;
    // The basis heights 10, 12 and 14 settle on 12. The line of 15 is close enough to follow,
    // while the heading of 30 is left alone. Results keep the order of the input, so entries 0 to
    // 3 are the evened ones.
    const QList<Segment> out = WatchPipeline::evenedLineHeights(basis + QList<Segment>{near, far}, basis);
    for (int i = 0; i < 4; ++i)
        EXPECT_DOUBLE_EQ(out[i].lineHeight, 12.0);
    EXPECT_DOUBLE_EQ(out[4].lineHeight, 30.0);
    // Two estimates only even the basis itself.
    const QList<Segment> two = WatchPipeline::evenedLineHeights({basis[0], basis[1], near}, {basis[0], basis[1]});
    EXPECT_DOUBLE_EQ(two[0].lineHeight, 11.0);
    EXPECT_DOUBLE_EQ(two[2].lineHeight, 15.0);
}

TEST_F(WatchTranslationTest, MarksAreSentOnlyWhenTheyChange) {
    online.delay = 5;
    const Segment waitingOne = message(1);
    Segment unsure = message(2, "texto leido sin confianza aqui");
    unsure.confident = false;
    // Not confidently read and in a language other than the native one, so it gets the unsure
    // mark. The third segment is unsure too but already in Spanish, so it gets none.
    sim().languages().setAnswer(unsure.text, "pt", 0.8);
    Segment nativeUnsure = message(3, "hola que tal estas hoy");
    nativeUnsure.confident = false;
    sim().languages().setAnswer(nativeUnsure.text, "es", 0.9);
    add({waitingOne, unsure, nativeUnsure});
    ASSERT_FALSE(painter.markCalls.isEmpty());
    // The first list holds the segments waiting for a translation, the second the unsure ones.
    EXPECT_EQ(painter.markCalls.last().first, QStringList{waitingOne.id});
    EXPECT_EQ(painter.markCalls.last().second, QStringList{unsure.id});
    const qsizetype before = painter.markCalls.size();
    pipeline->repaint();
    pipeline->repaint();
    EXPECT_EQ(painter.markCalls.size(), before);
    // The hidden segment carried no mark, yet hiding it and repainting gives exactly one more mark
    // call.
    pipeline->hide({nativeUnsure.id});
    pipeline->repaint();
    EXPECT_EQ(painter.markCalls.size(), before + 1);
}

TEST_F(WatchTranslationTest, ProgressShowsTranslatingWhileKeysWait) {
    online.delay = 2;
    add({message(1)});
    EXPECT_EQ(painter.calls.filter("progress").last(), "progress translating");
    run(2.5);
    EXPECT_NE(painter.calls.filter("progress").last(), "progress translating");
}

TEST_F(WatchTranslationTest, ProgressIsReportedOnlyWhenStateOrAreaChange) {
    const auto reports = [&] { return painter.calls.filter("progress").size(); };
    win.selection = WatchSelection::pane(QRectF(0, 0, 200, 300));
    // Reset reports progress by itself, so the count is taken after it and not assumed to be zero.
    pipeline->reset(win);
    const qsizetype first = reports();
    pipeline->updateProgress();
    pipeline->updateProgress();
    EXPECT_EQ(reports(), first);
    // The state is the same and only the pane is wider, 250 instead of 200; that alone is enough
    // for one report.
    pipeline->selection = WatchSelection::pane(QRectF(0, 0, 250, 300));
    pipeline->updateProgress();
    EXPECT_EQ(reports(), first + 1);
}

// A virtual hour of a busy chat: a message every 2 s, a scroll every 10 s,
// the relay failing every other batch. The bookkeeping stays bounded and
// the pipeline keeps one timer of each kind at most.
TEST_F(WatchTranslationTest, AnHourOfChatStaysBounded) {
    pipeline->cacheLimit = 300;
    int batch = 0;
    online.answer = [&](const QStringList& texts) {
        QList<std::optional<QString>> out;
        // Batches 2, 4, 6 and so on fail as a whole, so the pauses and retries are exercised all
        // the way through.
        const bool fail = ++batch % 2 == 0;
        for (const QString& t : texts)
            out.append(fail ? std::nullopt : std::optional<QString>("T:" + t));
        return out;
    };
    int count = 0;
    size_t mostPending = 0;
    // Four ticks a second make 14400 ticks: 1800 messages, one every 8 ticks, and 360 scrolls, one
    // every 40. The offset of 20 keeps a scroll from falling on the same tick as a message.
    for (int tick = 0; tick < 3600 * 4; ++tick) {
        if (tick % 8 == 0) {
            ++count;
            add({segmentAt(QStringLiteral("chat message %1 says hello there").arg(count), QRectF(10, 280, 300, 10))});
        }
        if (tick % 40 == 20) {
            FrameShift shift;
            shift.dy = 40;
            shift.top = 0;
            shift.bottom = 300;
            shift.left = 0;
            shift.right = 400;
            pipeline->follow(shift);
        }
        time().advance(0.25);
        time().runPending();
        mostPending = std::max<size_t>(mostPending, size_t(time().pendingCount()));
    }
    // Shown keys are never dropped and may come on top of the limit, and the bound leaves room for
    // the parked ones too.
    const qsizetype bound = 300 + pipeline->shown.size() + pipeline->parked.size();
    EXPECT_LE(pipeline->cache.size(), bound);
    EXPECT_LE(pipeline->localCache.size(), bound);
    EXPECT_LE(pipeline->recognizedAt.size(), bound);
    EXPECT_LE(pipeline->sentAt.size(), bound);
    EXPECT_LE(pipeline->worth.size(), bound);
    EXPECT_LE(pipeline->aiPausedUntil.size(), bound);
    EXPECT_LE(pipeline->localAsked.size(), bound);
    // Shows that the chat really was translated; with little sent, the bounds above would hold
    // without proving much.
    EXPECT_GT(online.sent(), 1000);
    // Batch timer, retry, on-device repaint, and the two translators' sleeps.
    EXPECT_LE(mostPending, 5u);
    // After all the scrolling and trimming, a shown segment's key must still lead to the
    // translation of its own text.
    for (const Segment& s : std::as_const(pipeline->shown))
        if (pipeline->cache.contains(s.translationKey())) {
            EXPECT_EQ(pipeline->cache.value(s.translationKey()), "T:" + s.text);
        }
}

} // namespace
