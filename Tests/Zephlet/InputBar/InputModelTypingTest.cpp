/*
 * Types text into an InputModel on a virtual clock and checks the translation it shows, the
 * requests that reach the engine and the entries it logs. A test gets its model from make(), feeds
 * it with type(), then moves time().advance() past the 0.4 s typing wait and past the engine's own
 * delay, because delayed work runs only as that clock moves. translated() is read as the list of
 * texts the engine was asked for, which separates an answer found without the engine from one it
 * gave. The engine, the preferences and the log are shared by the rounds of a loop, so settings
 * left by one round have to be put back.
 */
#include "InputModelFixture.h"
#include "Zephlet/Core/GlossaryEntry.h"
#include "Zephlet/Core/LaunchArguments.h"

namespace {

TEST_F(InputModelTest, EditsWithinTheWaitGiveOneTranslationOfTheLastText) {
    InputModel& m = make();
    type(QStringLiteral("你"));
    time().advance(0.1);
    type(QStringLiteral("你好"));
    time().advance(0.1);
    type(QStringLiteral("你好吗"));
    // The edits come at 0, 0.1 and 0.2 s, and each one starts the 0.4 s wait again, so the request
    // is due at 0.6. This step ends at 0.59, just before it, and the next at 0.61, just after.
    time().advance(0.39);
    EXPECT_TRUE(translated().isEmpty());
    EXPECT_TRUE(m.translation().isEmpty());
    time().advance(0.02);
    EXPECT_EQ(translated(), QStringList{QStringLiteral("你好吗")});
    EXPECT_EQ(m.translation(), QStringLiteral("How are you"));
    EXPECT_EQ(m.translatedFor(), QStringLiteral("你好吗"));
    EXPECT_FALSE(m.translationIsDraft());
    EXPECT_EQ(log.count(QStringLiteral("translated")), 1);
    // Counts the typed text 你好吗, not its translation, which has 11 characters.
    EXPECT_EQ(log.last(QStringLiteral("translated")).value(QStringLiteral("chars")), QStringLiteral("3"));
    // The typing wait is not part of this figure; it covers only the time from the request to the
    // answer, which fall on the same virtual moment here.
    EXPECT_EQ(log.last(QStringLiteral("translated")).value(QStringLiteral("ms")), QStringLiteral("0"));

    // The same pair again keeps the configuration and renews it.
    const auto first = m.config();
    type(QStringLiteral("你好"));
    time().advance(0.4);
    EXPECT_EQ(m.translation(), QStringLiteral("Hello"));
    ASSERT_TRUE(m.config());
    EXPECT_EQ(m.config()->generation, first->generation + 1);
}

TEST_F(InputModelTest, BlankTextClearsTheTranslationAndAsksNothing) {
    // Spaces, and characters that show nothing (zero-width space and
    // joiners, word joiner, byte-order mark, soft hyphen, Hangul filler).
    const QString blanks[] = {QStringLiteral("  \n "), QStringLiteral("\u200B"),
                              QStringLiteral("\u200B\u200D\u2060\uFEFF"), QStringLiteral(" \u00AD \u3164 ")};
    for (const QString& blank : blanks) {
        // The blanks would not be visible in a failure message, so the trace gives the first
        // character's code as a number. This needs each blank to hold at least one character.
        SCOPED_TRACE(blank.toUcs4().constFirst());
        InputModel& m = make();
        // A real translation has to be on show first, or the checks for an empty one below would
        // pass without anything being cleared.
        type(QStringLiteral("你好"));
        time().advance(0.5);
        ASSERT_EQ(m.translation(), QStringLiteral("Hello"));
        type(blank);
        // Far longer than the 0.4 s wait, so a request for the blank text would have turned up in
        // translated() by now.
        time().advance(2);
        EXPECT_TRUE(m.translation().isEmpty());
        EXPECT_TRUE(m.translatedFor().isEmpty());
        EXPECT_EQ(translated(), QStringList{QStringLiteral("你好")});
        EXPECT_FALSE(m.typed());
        // Return passes on to the application: nothing to commit.
        m.commit();
        // The expected 1 in each of the four rounds also needs the counter to start from zero with
        // each make().
        EXPECT_EQ(cancels, 1);
        EXPECT_TRUE(committed.isEmpty());
    }
    // Goes on with the model of the last round; reset() then takes the blank text out of it, so
    // the edited translation is all it holds.
    InputModel& m = *model;

    // An edited translation is something to commit, even with no text.
    m.reset();
    EXPECT_FALSE(m.hasText());
    m.userEditedTranslation(QStringLiteral("Hi"));
    EXPECT_TRUE(m.hasText());
    EXPECT_TRUE(m.translationIsCurrent());
}

TEST_F(InputModelTest, StaleResultsAreNeitherShownNorLogged) {
    struct Case {
        const char* name;
        std::function<void()> meanwhile; // while the engine works on "你好"
        QString shown;                   // in the end
    };
    const Case cases[] = {
        {"the text changed",
         [this] {
             // Typed at 0.45, so the new request goes out at 0.85, the old answer comes in at 0.9
             // and the new one at 1.35. The old answer therefore arrives while the model is
             // already waiting for another text.
             type(QStringLiteral("你好吗"));
             time().advance(0.4); // the new request is made before the old answer comes
         },
         QStringLiteral("How are you")},
        {"the foreign language changed", [this] { prefs->setForeignLanguage(QStringLiteral("ja")); }, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The second case leaves the foreign language at ja, so each round sets it back before it
        // makes its model.
        prefs->setForeignLanguage(QStringLiteral("en"));
        engine().setDelay(0);
        InputModel& m = make();
        engine().setDelay(0.5);
        // Records every value shown on the way. The final translation alone would not reveal a
        // "Hello" that appeared at 0.9 and was replaced later.
        QSignalSpy shown(&m, &InputModel::translationChanged);
        type(QStringLiteral("你好"));
        time().advance(0.45); // asked at 0.4, answers at 0.9
        c.meanwhile();
        time().advance(3);
        for (const auto& signal : shown)
            EXPECT_NE(signal.at(0).toString(), QStringLiteral("Hello"));
        EXPECT_EQ(m.translation(), c.shown);
        // A dropped answer counts as neither a success nor a failure. In the first case the one
        // entry is for 你好吗; in the second nothing is logged, although the engine was asked.
        EXPECT_EQ(log.count(QStringLiteral("translated")), c.shown.isEmpty() ? 0 : 1);
        EXPECT_EQ(log.count(QStringLiteral("translate_error")), 0);
    }
}

TEST_F(InputModelTest, TextAlreadyInTheForeignLanguageIsKeptAsItIs) {
    InputModel& m = make();
    type(QStringLiteral("  See you at noon  "));
    // Checked before the clock moves: text that needs no translation is shown at once, without the
    // typing wait, and with its outer spaces removed.
    EXPECT_EQ(m.translation(), QStringLiteral("See you at noon"));
    EXPECT_EQ(m.translatedFor(), QStringLiteral("See you at noon"));
    EXPECT_EQ(m.sourceID(), QStringLiteral("en"));
    EXPECT_EQ(log.last(QStringLiteral("source_language")), (Log::Fields{{"language", "en"}, {"auto", "true"}}));
    // Gives a delayed request time to show itself, so the empty list proves that none was waiting.
    time().advance(2);
    EXPECT_TRUE(translated().isEmpty());
    EXPECT_TRUE(m.translationIsCurrent());
}

TEST_F(InputModelTest, AWholeTextGlossaryTermAnswersWithoutTheEngine) {
    struct Case {
        QString native, foreign;
        GlossaryEntry entry;
        QString typed, shown;
    };
    // A term with no target and no language, which means the text is kept as it is.
    auto keep = [](const char* source) {
        return GlossaryEntry{QUuid::createUuid(), QString::fromUtf8(source), {}, {}, {}};
    };
    // A term with a set translation that holds for one foreign language only.
    auto fixed = [](const char* source, const char* target, const char* language) {
        return GlossaryEntry{
            QUuid::createUuid(), QString::fromUtf8(source), QString::fromUtf8(target), QString::fromUtf8(language), {}};
    };
    // In the last row the term is for es while the foreign language is en, so it does not apply.
    // The engine is asked instead and its fallback turns 老板 into 老板?.
    const Case cases[] = {
        // Differs in case and trailing punctuation: the typed text stands.
        {"en", "es", keep("openai"), QStringLiteral("OpenAI!"), QStringLiteral("OpenAI!")},
        {"zh-Hans", "en", fixed("老板", "boss", "en"), QStringLiteral("老板"), QStringLiteral("boss")},
        {"zh-Hans", "en", fixed("老板", "jefe", "es"), QStringLiteral("老板"), QStringLiteral("老板?")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString() + " " + c.entry.language.value_or("keep").toStdString());
        prefs->setNativeLanguage(c.native);
        prefs->setForeignLanguage(c.foreign);
        prefs->setUserGlossary({c.entry});
        engine().setFallback([](const QString& text, const QString&, const QString&) { return text + "?"; });
        InputModel& m = make();
        type(c.typed);
        time().advance(0.5);
        EXPECT_EQ(m.translation(), c.shown);
        // The fallback puts a question mark at the end of whatever it is given, so that mark tells
        // an engine answer from a glossary answer. A typed text in the table must not end in one
        // itself.
        const bool hit = !c.shown.endsWith(QLatin1Char('?'));
        EXPECT_EQ(translated().isEmpty(), hit);
        if (hit) {
            EXPECT_EQ(m.translationGlossary(), GlossaryOutcome::applied());
        }
    }
}

TEST_F(InputModelTest, ResetStartsTheNextTextInTheLastSentencesLanguage) {
    sim().languages().setAnswer(QStringLiteral("こんにちは"), QStringLiteral("ja"), 0.95);
    engine().setTranslation(QStringLiteral("ja"), QStringLiteral("en"), QStringLiteral("こんにちは"),
                            QStringLiteral("Good afternoon"));
    struct Case {
        // The language the model stands at after reset(), when there is no text left to detect.
        QString typed, translation, next;
    };
    const Case cases[] = {
        {QStringLiteral("こんにちは"), QStringLiteral("Good afternoon"), QStringLiteral("ja")},
        // The foreign language is never carried over.
        {QStringLiteral("Thank you"), QStringLiteral("Thank you"), QStringLiteral("zh-Hans")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        InputModel& m = make();
        // The first row depends on Japanese being open to detection, so a set-up without it stops
        // here and prints the languages it has.
        ASSERT_TRUE(m.detectable().contains(QStringLiteral("ja"))) << m.detectable().join(",").toStdString();
        type(c.typed);
        time().advance(0.5);
        ASSERT_EQ(m.translation(), c.translation);
        committed.clear();
        m.commit();
        EXPECT_EQ(committed, QStringList{c.translation});
        m.reset();
        // The text is gone but its language stays: ja after こんにちは. "Thank you" is in the foreign
        // language en, so the model goes back to the native zh-Hans.
        EXPECT_EQ(m.sourceID(), c.next);
        EXPECT_TRUE(m.source().isEmpty());
        EXPECT_TRUE(m.translation().isEmpty());
    }

    // A fixed typing source wins, and is not "detected".
    prefs->setTypingSource(QStringLiteral("ja"));
    InputModel& m = make();
    EXPECT_EQ(m.sourceID(), QStringLiteral("ja"));
    // Emptied after make(), so that the zero below speaks only of what typing logs.
    log.entries.clear();
    type(QStringLiteral("こんにちは"));
    time().advance(0.5);
    EXPECT_EQ(m.translation(), QStringLiteral("Good afternoon"));
    EXPECT_EQ(log.count(QStringLiteral("source_language")), 0);
}

TEST_F(InputModelTest, ALongSentenceIsDetectedFromItsOpeningAndItsEnd) {
    // Detection reads a bounded part of a very long sentence, so a keystroke
    // costs the same at 10,000 characters as at 2,000; the part holds the
    // sentence's opening and its end, cut between whole characters.
    const QString pair = QStringLiteral("𠮷"); // two UTF-16 units
    const QString kana = QStringLiteral("あ");
    // Grows to 10,000 UTF-16 units, which are 5,000 characters. One kana in front puts every pair
    // at an odd offset, so a cut at an even offset would split one; a kana behind does the same
    // for offsets counted from the end.
    QString pairs;
    while (pairs.size() < 10000) pairs += pair;
    struct Case {
        const char* name;
        QString text;
    };
    const Case cases[] = {
        {"a pair across the opening's cut", kana + pairs},
        {"a pair across the end's cut", pairs + kana},
        {"short enough to read whole", pairs.left(2000)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InputModel& m = make();
        // Cleared after make(), so that only questions about the typed text are looked at.
        sim().languages().clearQuestions();
        type(c.text);
        time().advance(0.5);
        (void)m;
        const auto questions = sim().languages().questions();
        // Without a question the loop below would check nothing, and front() needs one to exist.
        ASSERT_FALSE(questions.isEmpty());
        for (const auto& q : questions) {
            EXPECT_TRUE(q.text.isValidUtf16());
            // Long texts may be read up to 2002 units, with at least 998 from each end. That
            // leaves a cut a little room to move off the middle of a pair.
            EXPECT_LE(q.text.size(), 2002);
            EXPECT_TRUE(q.text.startsWith(c.text.left(998)));
            EXPECT_TRUE(q.text.endsWith(c.text.right(998)));
        }
        // True for the third case only, whose 2000 units are exactly the limit; there the question
        // is the text itself, with nothing left out.
        if (c.text.size() <= 2000) {
            EXPECT_EQ(questions.front().text, c.text);
        }
    }
}

TEST_F(InputModelTest, ChangingLanguagesKeepsTheDetectedSourceWhileTextIsInTheBar) {
    sim().languages().setAnswer(QStringLiteral("こんにちは"), QStringLiteral("ja"), 0.95);
    InputModel& m = make();
    type(QStringLiteral("こんにちは"));
    time().advance(0.5);
    ASSERT_EQ(m.sourceID(), QStringLiteral("ja"));
    prefs->setForeignLanguage(QStringLiteral("fr"));
    EXPECT_EQ(m.sourceID(), QStringLiteral("ja"));
    // A translation into the former foreign language no longer answers for the text, even though
    // the text and its detected language are unchanged.
    EXPECT_TRUE(m.translatedFor().isEmpty());
    // With the bar empty there is no detected sentence to protect, so the next language change
    // falls back to the native zh-Hans, and a fixed typing source takes effect at once.
    type(QString());
    prefs->setForeignLanguage(QStringLiteral("de"));
    EXPECT_EQ(m.sourceID(), QStringLiteral("zh-Hans"));
    prefs->setTypingSource(QStringLiteral("ko"));
    EXPECT_EQ(m.sourceID(), QStringLiteral("ko"));
}

TEST_F(InputModelTest, AFailedTranslationIsRecordedAndTheLastOneStays) {
    InputModel& m = make();
    type(QStringLiteral("你好"));
    time().advance(0.5);
    engine().setFailure(QStringLiteral("谢谢"), TranslationError::internalError);
    type(QStringLiteral("谢谢"));
    time().advance(0.5);
    EXPECT_EQ(m.localFailedFor(), QStringLiteral("谢谢"));
    EXPECT_EQ(m.translation(), QStringLiteral("Hello"));
    // "Hello" belongs to 你好 while the bar holds 谢谢, so it stays on show but only as a draft.
    EXPECT_TRUE(m.translationIsDraft());
    EXPECT_EQ(log.last(QStringLiteral("translate_error")), (Log::Fields{{"error", "TranslationError.internalError"}}));
    type(QStringLiteral("你好吗"));
    time().advance(0.5);
    // The failure is tied to one text and does not outlast a later text that is translated.
    EXPECT_TRUE(m.localFailedFor().isEmpty());
}

TEST_F(InputModelTest, AnOnlineTranslationOnShowOutlivesALaterDeviceResult) {
    useOnline();
    InputModel& m = make();
    answerOnline(m);
    engine().setDelay(2); // asked at 0.4, answers at 2.4; online answers at 1.8
    type(QStringLiteral("你好"));
    time().advance(1.9);
    ASSERT_EQ(m.translation(), QStringLiteral("online:你好"));
    // Now at 2.9, past the device's answer at 2.4. That answer is kept in localDraft() only, and
    // since it is never shown it leaves no "translated" entry.
    time().advance(1);
    EXPECT_EQ(m.translation(), QStringLiteral("online:你好"));
    EXPECT_TRUE(m.showingOnline());
    ASSERT_TRUE(m.localDraft());
    EXPECT_EQ(m.localDraft()->translation, QStringLiteral("Hello"));
    EXPECT_EQ(log.count(QStringLiteral("translated")), 0);
}

TEST_F(InputModelTest, PrintResultWritesEachShownTranslation) {
    // The arguments are global to the process, so they are put back with nullopt below, or later
    // tests would print too.
    LaunchArguments::setForTesting(QStringList{QStringLiteral("--print-result")});
    InputModel& m = make();
    testing::internal::CaptureStdout();
    type(QStringLiteral("你好"));
    time().advance(0.5);
    type(QStringLiteral("你好吗"));
    time().advance(0.5);
    type(QStringLiteral("Fine")); // kept, not translated: not printed
    // Ends the capture before the first expectation, so that a failure message is not swallowed
    // with the model's own output.
    const std::string out = testing::internal::GetCapturedStdout();
    LaunchArguments::setForTesting(std::nullopt);
    // Each followed by its back-translation (the engine gives the text back).
    EXPECT_EQ(QString::fromStdString(out), QStringLiteral("→ Hello\n↩ Hello\n→ How are you\n↩ How are you\n"));
    EXPECT_EQ(m.translation(), QStringLiteral("Fine"));
}

} // namespace
