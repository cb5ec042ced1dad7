#include "InputModelFixture.h"
#include "Zephlet/Core/Localized.h"

namespace {

TEST_F(InputModelTest, ReturnCommitsAtOnceWhenTheTextIsReady) {
    InputModel& m = make();

    // An empty bar passes Return on and changes nothing.
    m.commit();
    EXPECT_EQ(cancels, 1);
    EXPECT_TRUE(committed.isEmpty());
    EXPECT_TRUE(log.entries.isEmpty());

    // The on-device translation on show, nothing else expected.
    type(QStringLiteral("你好"));
    time().advance(0.5);
    m.commit();
    EXPECT_EQ(committed, QStringList{QStringLiteral("Hello")});
    EXPECT_FALSE(m.committedOnline().online);

    // Text already in the foreign language goes as typed (trimmed).
    m.reset();
    type(QStringLiteral(" See you "));
    m.commit();
    EXPECT_EQ(committed.last(), QStringLiteral("See you"));

    // The user's own edit goes exactly as shown.
    m.reset();
    type(QStringLiteral("你好"));
    time().advance(0.5);
    m.userEditedTranslation(QStringLiteral("Hello there "));
    m.commit();
    EXPECT_EQ(committed.last(), QStringLiteral("Hello there "));
    EXPECT_EQ(log.last(QStringLiteral("commit")), (Log::Fields{{"edited", "true"}}));
    EXPECT_EQ(m.committedGlossary(), std::nullopt);
    EXPECT_EQ(committed.size(), 3);
    EXPECT_EQ(cancels, 1);
}

TEST_F(InputModelTest, ReturnBeforeTheTranslationWaitsForIt) {
    InputModel& m = make();
    engine().setDelay(0.2);
    type(QStringLiteral("你好"));
    time().advance(0.1);
    m.commit(); // the on-device request starts now, without the wait
    EXPECT_EQ(m.pendingCommit(), QStringLiteral("你好"));
    EXPECT_TRUE(committed.isEmpty());
    time().advance(0.21);
    EXPECT_EQ(committed, QStringList{QStringLiteral("Hello")});
    EXPECT_EQ(m.pendingCommit(), std::nullopt);
    time().advance(1);
    EXPECT_EQ(translated(), QStringList{QStringLiteral("你好")}); // the debounce was cancelled
}

TEST_F(InputModelTest, ReturnWaitsUpToItsLimitForAnExpectedOnlineTranslation) {
    struct Case {
        double onlineDelay;
        QString committed;
        bool timedOut;
    };
    const Case cases[] = {
        {1.4, QStringLiteral("online:你好"), false},
        {3.0, QStringLiteral("Hello"), true},
    };
    useOnline();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.onlineDelay);
        committed.clear();
        log.entries.clear();
        InputModel& m = make();
        answerOnline(m);
        onlineDelay = c.onlineDelay;
        type(QStringLiteral("你好"));
        time().advance(0.5); // on-device shown; online not asked yet
        ASSERT_EQ(m.translation(), QStringLiteral("Hello"));
        ASSERT_TRUE(m.translationIsDraft());
        onlineAsked.clear();
        m.commit();
        EXPECT_EQ(onlineAsked, QStringList{QStringLiteral("你好")}); // at once
        EXPECT_TRUE(m.waitingOnline());
        time().advance(1.49);
        EXPECT_EQ(committed.isEmpty(), c.timedOut || c.onlineDelay > 1.49);
        time().advance(0.02);
        EXPECT_EQ(committed, QStringList{c.committed});
        EXPECT_EQ(m.committedOnline().online, !c.timedOut);
        EXPECT_EQ(log.count(QStringLiteral("online_commit_timeout")), c.timedOut ? 1 : 0);
        EXPECT_EQ(m.onlineMissed(), c.timedOut ? QStringLiteral("你好") : QString());
        // A late answer commits nothing more.
        time().advance(5);
        EXPECT_EQ(committed.size(), 1);
        EXPECT_EQ(onlineAsked.size(), 1); // the debounce did not send it again
    }
}

TEST_F(InputModelTest, AWaitLongerForOnlineStillEnds) {
    // The pack is missing, so the device does not stand in: after 1.5 s the
    // commit keeps waiting, but only until the online call has given up.
    struct Case {
        const char* name;
        bool engineTranslates; // the pack was there after all
        double onlineDelay;    // negative: never answers
        QStringList committed;
    };
    const Case cases[] = {
        {"online answers late", false, 4.0, {QStringLiteral("online:你好")}},
        {"online never answers, the device can", true, -1, {QStringLiteral("Hello")}},
        {"online never answers, the device cannot", false, -1, {}},
    };
    useOnline();
    online->hedgeTiming = [](const OnlineRequest&) { return OnlineTranslation::HedgeTiming{2, 5}; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        committed.clear();
        log.entries.clear();
        engine().setStatus(QStringLiteral("zh-Hans"), QStringLiteral("en"),
                           c.engineTranslates ? Platform::PackAvailability{Platform::PackStatus::installed, {}}
                                              : Platform::PackAvailability{Platform::PackStatus::supported,
                                                                           QStringLiteral("apertium-zho-eng")});
        InputModel& m = make();
        m.languagePack = [](QString, QString) -> Task<Platform::PackAvailability> {
            co_return Platform::PackAvailability{Platform::PackStatus::supported, QStringLiteral("apertium-zho-eng")};
        };
        m.reset();
        answerOnline(m);
        onlineDelay = c.onlineDelay;
        type(QStringLiteral("你好"));
        time().advance(0.4);
        ASSERT_EQ(m.localDeferredFor(), QStringLiteral("你好"));
        m.commit();
        time().advance(1.51);
        EXPECT_EQ(log.count(QStringLiteral("online_commit_wait_longer")), 1);
        EXPECT_TRUE(committed.isEmpty());
        EXPECT_EQ(m.pendingCommit(), QStringLiteral("你好"));
        // The call's deadline (5 s) and a second more.
        time().advance(5.98);
        EXPECT_EQ(committed, c.onlineDelay > 0 ? c.committed : QStringList());
        time().advance(0.02);
        EXPECT_EQ(committed, c.committed);
        EXPECT_EQ(m.pendingCommit(), std::nullopt);
        EXPECT_EQ(log.count(QStringLiteral("online_commit_timeout")), c.onlineDelay > 0 ? 0 : 1);
        // Return works again.
        if (c.committed.isEmpty()) {
            m.commit();
            EXPECT_EQ(m.pendingCommit(), QStringLiteral("你好"));
        }
    }
}

TEST_F(InputModelTest, TypingWithdrawsAWaitingCommit) {
    useOnline();
    InputModel& m = make();
    answerOnline(m);
    onlineDelay = 1;
    type(QStringLiteral("你好"));
    time().advance(0.5);
    m.commit();
    ASSERT_EQ(m.pendingCommit(), QStringLiteral("你好"));
    type(QStringLiteral("你好吗"));
    EXPECT_EQ(m.pendingCommit(), std::nullopt);
    EXPECT_EQ(log.count(QStringLiteral("commit_withdrawn")), 1);
    time().advance(5);
    EXPECT_TRUE(committed.isEmpty());
    EXPECT_EQ(m.translation(), QStringLiteral("online:你好吗"));
    EXPECT_EQ(log.count(QStringLiteral("online_commit_timeout")), 0);
}

TEST_F(InputModelTest, AnEmptiedEditIsNoEditAndReturnStillCommits) {
    // The user empties the translation line and presses Return: the
    // sentence's translation is asked for again and committed, and nothing
    // is left waiting for a later keystroke to fill the field.
    struct Case {
        const char* name;
        QString edit;
        bool online;
    };
    const Case cases[] = {
        {"emptied", QString(), false},
        {"spaces left", QStringLiteral("  "), false},
        {"only a zero-width space left", QStringLiteral("\u200B"), false},
        {"emptied, online on", QString(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        committed.clear();
        if (c.online) useOnline();
        InputModel& m = make();
        answerOnline(m);
        onlineDelay = 0.2;
        type(QStringLiteral("你好"));
        time().advance(1.5);
        m.userEditedTranslation(QStringLiteral("Hi"));
        m.userEditedTranslation(c.edit);
        EXPECT_FALSE(m.translationEdited());
        EXPECT_FALSE(m.translationIsCurrent());
        m.commit();
        time().advance(2);
        const QString expected = c.online ? QStringLiteral("online:你好") : QStringLiteral("Hello");
        EXPECT_EQ(committed, QStringList{expected});
        EXPECT_EQ(m.pendingCommit(), std::nullopt);
        // A space typed afterwards commits nothing by itself.
        type(QStringLiteral("你好 "));
        time().advance(3);
        EXPECT_EQ(committed.size(), 1);
        prefs->setOnlineTranslation(false);
    }
}

TEST_F(InputModelTest, AWaitingCommitEndsWhenNeitherTranslationCanCome) {
    // The device failed on the sentence and the online translation fails
    // too, or never comes: Return is not left dead, and nothing typed
    // later commits by itself once the device works again.
    struct Case {
        const char* name;
        double onlineDelay; // negative: never in time
        std::optional<OnlineFailure> answer;
    };
    const Case cases[] = {
        {"online fails", 0.2, OnlineFailure::busy},
        {"online gives nothing usable", 0.2, OnlineFailure::badOutput},
        {"online never answers", -1, std::nullopt},
        {"online fails after the wait", 2, OnlineFailure::busy},
    };
    useOnline();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InputModel& m = make();
        answerOnline(m);
        onlineDelay = c.onlineDelay;
        onlineAnswer = [c](const QString& text) {
            return c.answer ? Sentence::failed(*c.answer)
                            : Sentence::translated(QStringLiteral("online:") + text, GlossaryOutcome::none());
        };
        engine().setFailure(TranslationError::internalError);
        type(QStringLiteral("你好"));
        time().advance(0.5); // the device failed at 0.4
        ASSERT_EQ(m.localFailedFor(), QStringLiteral("你好"));
        m.commit();
        time().advance(5);
        EXPECT_EQ(m.pendingCommit(), std::nullopt);
        EXPECT_TRUE(committed.isEmpty());
        // The device works again; a space typed later fills nothing.
        engine().setFailure(std::nullopt);
        type(QStringLiteral("你好 "));
        time().advance(kNever);
        EXPECT_TRUE(committed.isEmpty());
        // The next Return commits.
        m.commit();
        time().advance(kNever);
        EXPECT_EQ(committed.size(), 1);
        engine().setFailure(std::nullopt);
    }
    prefs->setOnlineTranslation(false);
}

TEST_F(InputModelTest, TheFillNoteShowsForItsTimeAndTypingClearsIt) {
    InputModel& m = make();
    m.showFilled(1);
    EXPECT_EQ(m.filledNote(), tr_("InputBar", "input.filled", "✓ 已填入"));
    time().advance(0.99);
    EXPECT_FALSE(m.filledNote().isEmpty());
    time().advance(0.02);
    EXPECT_TRUE(m.filledNote().isEmpty());
    m.showFilled(5);
    type(QStringLiteral("你"));
    EXPECT_TRUE(m.filledNote().isEmpty());
}

TEST_F(InputModelTest, DictationTakesEachTextOnce) {
    InputModel& m = make();
    m.setSourceFromVoice(QStringLiteral("你好"), false);
    EXPECT_EQ(m.source(), QStringLiteral("你好"));
    m.setSource(QStringLiteral("你好")); // the view's report of the same change
    time().advance(0.5);
    EXPECT_EQ(translated(), QStringList{QStringLiteral("你好")});
    // The same text again runs the flow once more: a new request.
    m.setSourceFromVoice(QStringLiteral("你好"), false);
    time().advance(0.5);
    EXPECT_EQ(translated().size(), 2);
}

} // namespace
