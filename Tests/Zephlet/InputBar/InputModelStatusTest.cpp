// The status line and the direction of the input bar's model.
#include "InputModelRelayFixture.h"
#include "Zephlet/Core/GlossaryEntry.h"
#include "Zephlet/Core/Localized.h"
#include "Zephlet/Text/Glossary/GlossaryNotice.h"
#include "Zephlet/Text/LanguageName.h"

namespace {

using Kind = InputModel::LocalNotice::Kind;
using Miss = InputModel::OnlineMiss;
using Pack = Platform::PackAvailability;

const Pack kInstalled{Platform::PackStatus::installed, {}};
const Pack kMissing{Platform::PackStatus::supported, QStringLiteral("apertium-zho-eng")};
const Pack kUnsupported{Platform::PackStatus::unsupported, {}};
const QString kJoin = QStringLiteral(" · ");

QString installPack() {
    return tr_("InputBar", "input.notice.installPack", "本机翻译需要先安装语言包：%1").arg(QStringLiteral("apertium-zho-eng"));
}
QString notice(OnlineFailure failure) {
    return OnlineTranslation::message(failure, OnlineTranslation::Place::inputBar);
}

TEST_F(InputModelRelayTest, StatusLineExplainsWhatTheDeviceAndTheRelayCouldNotDo) {
    struct Case {
        const char* name;
        Pack pack;
        std::optional<bool> onlineSetting;
        bool provider;
        bool offline;
        QString text;
        double after; // seconds after typing
        std::optional<InputModel::LocalNotice> local;
        QString line; // empty: compose it from `local` and the model's notice
    };
    const QString longText = QString(QStringLiteral("好")).repeated(1001);
    const Case cases[] = {
        // One text that says what to install (nothing on this system asks).
        {"online off, pack to download", kMissing, false, true, false, QStringLiteral("你好"), 1,
         InputModel::LocalNotice{Kind::needsDownload, Miss::later, QStringLiteral("apertium-zho-eng")},
         installPack()},
        // What to do to go on names the package (nothing downloads by
        // itself here).
        {"online missed, pack downloadable", kMissing, true, true, true, QStringLiteral("你好"), 1,
         InputModel::LocalNotice{Kind::downloadToContinue, Miss::later, QStringLiteral("apertium-zho-eng")},
         InputModel::missMessage(Miss::later) + kJoin + installPack()},
        {"online missed, the device's attempt failed", kMissing, true, true, true, QStringLiteral("你好"), 3,
         InputModel::LocalNotice{Kind::missed, Miss::later}, InputModel::missMessage(Miss::later)},
        {"too long, pack downloadable", kMissing, true, true, false, longText, 1,
         InputModel::LocalNotice{Kind::downloadToContinue, Miss::tooLong, QStringLiteral("apertium-zho-eng")},
         InputModel::missMessage(Miss::tooLong) + kJoin + installPack()},
        {"not on the device, online missed", kUnsupported, true, true, true, QStringLiteral("你好"), 1,
         InputModel::LocalNotice{Kind::onlineOnly, Miss::later},
         tr_("InputBar", "input.status.onlineOnly", "这对语言要联网才能翻") + kJoin +
             InputModel::missMessage(Miss::later)},
        {"not on the device, online off", kUnsupported, std::nullopt, true, false, QStringLiteral("你好"), 1,
         InputModel::LocalNotice{Kind::onlineOnlyOff}, {}},
        {"not on the device, no provider", kUnsupported, true, false, false, QStringLiteral("你好"), 1,
         InputModel::LocalNotice{Kind::unsupported}, {}},
        {"online missed, the device translated", kInstalled, true, true, true, QStringLiteral("你好"), 1,
         std::nullopt, notice(OnlineFailure::offline)},
        {"online came", kInstalled, true, true, false, QStringLiteral("你好"), 1, std::nullopt, QString()},
        {"already in the foreign language", kUnsupported, false, true, false, QStringLiteral("See you later"), 1,
         std::nullopt, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine().setStatus(QStringLiteral("zh-Hans"), QStringLiteral("en"), c.pack);
        prefs->setOnlineTranslation(c.onlineSetting);
        remakeOnline();
        if (!c.provider) online->setProviderForTesting(std::nullopt);
        offline = c.offline;
        prefs->setDownloadAskedDay(QString(), QStringLiteral("zh-Hans→en")); // not offered today yet
        InputModel& m = make();
        const QString before = m.statusLine();
        QSignalSpy changed(&m, &InputModel::statusLineChanged);
        type(c.text);
        time().advance(0.81);
        await([&] { return m.onlineExpected().isEmpty(); });
        time().advance(c.after - 0.81);
        EXPECT_EQ(m.localNoticeNow(), c.local);
        QString line = c.line;
        if (line.isEmpty() && c.local) {
            QStringList parts{c.local->message()};
            if (!m.notice().isEmpty()) parts.append(m.notice());
            line = parts.join(kJoin);
        }
        EXPECT_EQ(m.statusLine(), line);
        EXPECT_EQ(changed.isEmpty(), line == before);
    }
}

TEST_F(InputModelRelayTest, StatusLineForADeviceFailureKeepsTheNotice) {
    prefs->setOnlineTranslation(false);
    engine().setFailure(QStringLiteral("你好"), TranslationError::internalError);
    InputModel& m = make();
    type(QStringLiteral("你好"));
    time().advance(0.5);
    EXPECT_EQ(m.localNoticeNow(), InputModel::LocalNotice{Kind::error});
    m.setNotice(QStringLiteral("Something else"));
    EXPECT_EQ(m.statusLine(), tr_("InputBar", "input.status.error", "翻译出错") + kJoin + QStringLiteral("Something else"));
    m.reset();
    EXPECT_TRUE(m.statusLine().isEmpty());
}

TEST_F(InputModelRelayTest, GlossaryLineWaitsForTheOnlineTranslationBeforeItSpeaks) {
    const GlossaryEntry boss{QUuid::createUuid(), QStringLiteral("老板"), QStringLiteral("boss"), QStringLiteral("en"),
                             {}};
    prefs->setUserGlossary({boss});
    // The device's translation, however the term is handed to it, misses
    // the fixed translation.
    engine().setFallback([](const QString& text, const QString&, const QString& target) {
        return target == QStringLiteral("en") ? QStringLiteral("Hello chief") : text;
    });
    replies.insert(QStringLiteral("你好老板"), QStringLiteral("Hello chief"));
    const QString missed = GlossaryNotice::missed(QStringLiteral("老板"), QStringLiteral("boss"));

    // The device's miss while the online result is still to come: nothing.
    InputModel& m = make();
    relay->setHandler([](const LoopbackRelay::Request&) {
        return Answer::json(502, QJsonObject{{QStringLiteral("error"), QStringLiteral("bad_output")}});
    });
    type(QStringLiteral("你好老板"));
    time().advance(0.5);
    ASSERT_EQ(m.translation(), QStringLiteral("Hello chief"));
    ASSERT_TRUE(m.translationGlossary().isMissed());
    EXPECT_EQ(m.glossaryLine(), std::nullopt);
    EXPECT_TRUE(m.statusLine().isEmpty());
    // The online translation missed (without a notice): now it shows.
    time().advance(0.31);
    await([&] { return m.onlineExpected().isEmpty(); });
    EXPECT_EQ(m.glossaryLine(), (InputModel::GlossaryLine{InputModel::GlossaryLine::Kind::missed, QStringLiteral("老板"),
                                                          QStringLiteral("boss"), false}));
    EXPECT_EQ(m.statusLine(), missed);
    // Another line takes its place.
    m.setNotice(QStringLiteral("Elsewhere"));
    EXPECT_EQ(m.statusLine(), QStringLiteral("Elsewhere"));

    // Missed online: said under any other line.
    relay->setHandler([this](const LoopbackRelay::Request& request) { return answer(request); });
    remakeOnline();
    InputModel& fresh = make();
    typeAndAwaitOnline(QStringLiteral("你好老板"));
    ASSERT_TRUE(fresh.showingOnline());
    EXPECT_EQ(fresh.statusLine(), missed);
    fresh.setNotice(QStringLiteral("Elsewhere"));
    EXPECT_EQ(fresh.statusLine(), QStringLiteral("Elsewhere\n") + missed);
    // An edited translation has no glossary line.
    fresh.userEditedTranslation(QStringLiteral("Hello boss"));
    EXPECT_EQ(fresh.glossaryLine(), std::nullopt);
}

TEST_F(InputModelRelayTest, GlossaryThatOnlyOnlineTranslationAppliesSaysSoWhenOnlineCannotHelp) {
    prefs->setForeignLanguage(QStringLiteral("ja"));
    prefs->setUserGlossary(
        {GlossaryEntry{QUuid::createUuid(), QStringLiteral("老板"), QStringLiteral("社長"), QStringLiteral("ja"), {}}});
    engine().setTranslation(QStringLiteral("zh-Hans"), QStringLiteral("ja"), QStringLiteral("你好老板"),
                            QStringLiteral("こんにちは、ボス"));
    const QString needsOnline = tr_("Glossary", "glossary.notice.needsOnline", "固定译法需联网：这句是本机翻译的");
    for (bool onlineOn : {true, false}) {
        SCOPED_TRACE(onlineOn);
        prefs->setOnlineTranslation(onlineOn);
        answerAfter = 5;
        remakeOnline();
        InputModel& m = make();
        type(QStringLiteral("你好老板"));
        time().advance(0.5);
        ASSERT_EQ(m.translationGlossary(), GlossaryOutcome::needsOnline());
        if (onlineOn) {
            EXPECT_TRUE(m.statusLine().isEmpty()); // the online result is still to come
        } else {
            m.setNotice(QStringLiteral("Elsewhere"));
            EXPECT_EQ(m.statusLine(), needsOnline); // in place of the whole line
        }
    }
}

TEST_F(InputModelRelayTest, DirectionNamesBothLanguagesBeforeTheHint) {
    const QString english = LanguageName::inInterface(QStringLiteral("en"));
    const QString chinese = LanguageName::inInterface(QStringLiteral("zh-Hans"));
    ASSERT_NE(english, QStringLiteral("en"));
    InputModel& m = make();
    const QString arrow = InputModel::directionArrow(InputModel::uiLocale());
    EXPECT_EQ(m.direction(), tr_("LanguagePair", "languagePair.auto", "自动检测") + " " + arrow + " " + english);
    EXPECT_EQ(m.hintWithDirection(QStringLiteral("Return sends")), QStringLiteral("Return sends"));

    type(QStringLiteral("你好"));
    time().advance(0.5);
    const QString detected = tr_("LanguagePair", "languagePair.detected", "%1（自动）").arg(chinese);
    EXPECT_EQ(m.direction(), detected + " " + arrow + " " + english);
    EXPECT_EQ(m.hintWithDirection(QStringLiteral("Return sends")), m.direction() + kJoin + "Return sends");

    prefs->setTypingSource(QStringLiteral("zh-Hans"));
    EXPECT_EQ(m.direction(), chinese + " " + arrow + " " + english);

    // Right-to-left interface languages point the other way.
    EXPECT_EQ(InputModel::directionArrow(QLocale(QLocale::Arabic)), QStringLiteral("←"));
    EXPECT_EQ(InputModel::directionArrow(QLocale(QLocale::Hebrew)), QStringLiteral("←"));
    EXPECT_EQ(InputModel::directionArrow(QLocale(QLocale::English)), QStringLiteral("→"));
}

} // namespace
