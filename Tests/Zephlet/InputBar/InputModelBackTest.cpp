// The back line of the input bar's model.
#include "InputModelRelayFixture.h"

namespace {

// The pack can be had but is not on the device, so a back-translation there fails. Tests put this
// on the English to Chinese direction only.
const Platform::PackAvailability kMissing{Platform::PackStatus::supported, QStringLiteral("apertium-eng-zho")};
const Platform::PackAvailability kInstalled{Platform::PackStatus::installed, {}};

class InputModelBackTest : public InputModelRelayTest {
protected:
    // The back texts differ on purpose: "Hello", the device's translation of 你好, goes back to 你好,
    // while the relay's "Hello there" goes back to 你好呀. The back line thus tells which translation
    // it was made from.
    void SetUp() override {
        InputModelRelayTest::SetUp();
        engine().setTranslation(QStringLiteral("zh-Hans"), QStringLiteral("en"), QStringLiteral("明天3点见"),
                                QStringLiteral("See you at 3 tomorrow"));
        // The relay answers with the same English as the device, so one back-translation entry
        // serves both the online and the offline cases.
        replies.insert(QStringLiteral("明天3点见"), QStringLiteral("See you at 3 tomorrow"));
        engine().setTranslation(QStringLiteral("en"), QStringLiteral("zh-Hans"), QStringLiteral("Hello"),
                                QStringLiteral("你好"));
        engine().setTranslation(QStringLiteral("en"), QStringLiteral("zh-Hans"), QStringLiteral("Hello there"),
                                QStringLiteral("你好呀"));
    }
    // Changes only the direction used for the back line; typed Chinese is still translated on the
    // device as before.
    void backPack(const Platform::PackAvailability& availability) {
        engine().setStatus(QStringLiteral("en"), QStringLiteral("zh-Hans"), availability);
    }
};

// A changed number is what flags the line: 3点 coming back as 4点 or 5点 is off, wherever the
// back-translation was made.
TEST_F(InputModelBackTest, BackTranslationWithChangedDetailsIsFlaggedOnlineAndOnTheDevice) {
    struct Case {
        const char* name;
        bool online;
        QString back; // what the relay or the device gives back
        bool looksOff;
    };
    const Case cases[] = {
        {"device, same hour", false, QStringLiteral("明天3点见"), false},
        {"device, another hour", false, QStringLiteral("明天4点见"), true},
        {"online, same hour", true, QStringLiteral("明天3点见"), false},
        {"online, another hour", true, QStringLiteral("明天5点见"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prefs->setOnlineTranslation(c.online);
        remakeOnline();
        // Device and relay get the same back text, each case replacing the last one's. The text
        // therefore cannot show who made it; the count of relay requests below does.
        engine().setTranslation(QStringLiteral("en"), QStringLiteral("zh-Hans"), QStringLiteral("See you at 3 tomorrow"),
                                c.back);
        backReplies.insert(QStringLiteral("See you at 3 tomorrow"), c.back);
        // Requests to the relay add up over the cases, so each case counts from here.
        const qsizetype backsBefore = backs().size();
        InputModel& m = make();
        typeAndAwaitOnline(QStringLiteral("明天3点见"));
        // This wait can end on the device's back line; the extra second lets an online one arrive
        // and replace it.
        await([&] { return !m.backTranslation().isEmpty(); });
        time().advance(1);
        EXPECT_EQ(m.backTranslation(), c.back);
        EXPECT_EQ(m.backLooksOff(), c.looksOff);
        EXPECT_EQ(backs().size() - backsBefore, c.online ? 1 : 0);
        EXPECT_EQ(log.count(QStringLiteral("back_translated")), 1); // the device's, before the online one
        // An empty back line is never off.
        m.setBackTranslation(QString());
        EXPECT_FALSE(m.backLooksOff());
    }
}

TEST_F(InputModelBackTest, NoBackLineWhenSwitchedOffOrAlreadyInTheForeignLanguage) {
    prefs->setBackTranslation(false);
    InputModel& m = make();
    typeAndAwaitOnline(QStringLiteral("你好"));
    time().advance(1);
    EXPECT_TRUE(m.showingOnline());
    EXPECT_TRUE(m.backTranslation().isEmpty());
    EXPECT_FALSE(m.showsBackLine());
    EXPECT_TRUE(backs().isEmpty());
    EXPECT_TRUE(translatedBack().isEmpty());

    // Text already in the foreign language is taken over as its own translation, so there is
    // nothing to check by translating back, even with the setting on.
    prefs->setBackTranslation(true);
    m.reset();
    type(QStringLiteral("See you later"));
    time().advance(2);
    EXPECT_EQ(m.translation(), QStringLiteral("See you later"));
    EXPECT_FALSE(m.showsBackLine());
    EXPECT_TRUE(backs().isEmpty());
    EXPECT_TRUE(translatedBack().isEmpty());
}

TEST_F(InputModelBackTest, HandEditIsBackTranslatedOnTheDeviceAfterTheLastEditAndALateOnlineOneIsDropped) {
    engine().setTranslation(QStringLiteral("en"), QStringLiteral("zh-Hans"), QStringLiteral("Hello there, friend"),
                            QStringLiteral("你好，朋友"));
    InputModel& m = make();
    // Holds the relay's back-translation long enough for both edits and the device's own
    // back-translation to come first.
    backAfter = 2;
    type(QStringLiteral("你好"));
    time().advance(timingOnline());
    await([&] { return backs().size() == 1; });
    EXPECT_EQ(m.backWaitingFor(), QStringLiteral("Hello there"));
    EXPECT_TRUE(m.showsBackLine());
    // Forgets what the device translated back before the edits, so the list below holds only what
    // the edits caused.
    engine().clearCalls();

    // An edit ends the wait for the online back-translation and clears the glossary outcome, since
    // both belonged to the text before it.
    m.userEditedTranslation(QStringLiteral("Hello there, fr"));
    EXPECT_TRUE(m.backWaitingFor().isEmpty());
    EXPECT_EQ(m.translationGlossary(), GlossaryOutcome::none());
    time().advance(0.3);
    m.userEditedTranslation(QStringLiteral("Hello there, friend"));
    // Each edit restarts a wait of about 0.4 s. Here 0.69 s have passed since the first edit but
    // only 0.39 s since the second, so nothing has run; 0.02 s later the final text alone is
    // translated.
    time().advance(0.39);
    EXPECT_TRUE(translatedBack().isEmpty());
    time().advance(0.02);
    EXPECT_EQ(translatedBack(), QStringList{QStringLiteral("Hello there, friend")});
    EXPECT_EQ(m.backTranslation(), QStringLiteral("你好，朋友"));

    // The online back-translation of the text before the edit comes late.
    time().advance(2);
    // Waiting for the log entry proves that the late answer did arrive; without it, the check
    // below could pass merely because nothing had come yet.
    await([&] { return log.count(QStringLiteral("online_back")) == 1; });
    EXPECT_EQ(m.backTranslation(), QStringLiteral("你好，朋友"));
}

TEST_F(InputModelBackTest, FailedOnlineBackFallsBackToTheDeviceAndNeverLeavesTheLineEmpty) {
    struct Case {
        const char* name;
        Platform::PackAvailability pack;
        QString shown;  // on the back line in the end
        bool failed;    // the line says the back-translation failed
    };
    const Case cases[] = {
        {"the device has the pack", kInstalled, QStringLiteral("你好呀"), false},
        {"the device's pack is missing", kMissing, QString(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        remakeOnline();
        backPack(c.pack);
        backFails = true;
        InputModel& m = make();
        typeAndAwaitOnline(QStringLiteral("你好"));
        ASSERT_TRUE(m.showingOnline());
        time().advance(1);
        EXPECT_EQ(m.backTranslation(), c.shown);
        EXPECT_TRUE(m.backWaitingFor().isEmpty());
        EXPECT_EQ(m.backFailedFor(), c.failed ? QStringLiteral("Hello there") : QString());
        // The line stays up even with no text to show, because it then reports the failure.
        EXPECT_TRUE(m.showsBackLine());
        EXPECT_TRUE(translatedBack().contains(QStringLiteral("Hello there"))); // the device tried
        EXPECT_EQ(log.count(QStringLiteral("back_translate_error")), c.failed ? 1 : 0);

        // A new translation takes the failure away.
        backFails = false;
        m.reset();
        EXPECT_TRUE(m.backFailedFor().isEmpty());
        EXPECT_FALSE(m.showsBackLine());
    }
}

TEST_F(InputModelBackTest, DeviceWaitsForTheOnlineBackWhileItsPackIsMissing) {
    backPack(kMissing);
    InputModel& m = make();
    type(QStringLiteral("你好"));
    time().advance(0.5); // the device's translation shows; online is still to come
    EXPECT_EQ(m.translation(), QStringLiteral("Hello"));
    EXPECT_EQ(log.count(QStringLiteral("local_back_deferred")), 1);
    EXPECT_TRUE(translatedBack().isEmpty());
    EXPECT_FALSE(m.showsBackLine());
    // Brings the total to 0.81 s, enough for the online request to go out.
    time().advance(0.31);
    await([&] { return m.showingOnline() && m.backWaitingFor().isEmpty(); });
    EXPECT_EQ(m.backTranslation(), QStringLiteral("你好呀"));
    EXPECT_TRUE(translatedBack().isEmpty());

    // When the online translation fails instead, the device tries after
    // all; when it cannot either, the line stays away as for any failure on
    // the device.
    relay->setHandler([](const LoopbackRelay::Request&) { return Answer::raw(503, QByteArray()); });
    m.reset();
    type(QStringLiteral("谢谢"));
    time().advance(0.5);
    // The log runs on from the first half: one deferral there and one here.
    EXPECT_EQ(log.count(QStringLiteral("local_back_deferred")), 2);
    EXPECT_TRUE(translatedBack().isEmpty());
    time().advance(0.31);
    await([&] { return m.onlineExpected().isEmpty(); });
    time().advance(0.1);
    EXPECT_EQ(m.translation(), QStringLiteral("Thanks"));
    // The deferred attempt runs only once the online translation has been given up, and on the
    // device's own text.
    EXPECT_EQ(translatedBack(), QStringList{QStringLiteral("Thanks")});
    EXPECT_EQ(log.count(QStringLiteral("back_translate_error")), 1);
    // Unlike a failed back-translation of an online text, this failure is logged but not shown.
    EXPECT_FALSE(m.showsBackLine());
}

} // namespace
