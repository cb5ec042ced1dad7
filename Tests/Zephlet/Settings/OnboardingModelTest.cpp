#include "Zephlet/Settings/OnboardingModel.h"

#include "Support/InterfaceLanguage.h"
#include "Support/LogRecorder.h"
#include "Support/QtPrinters.h"
#include "Support/SimTest.h"
#include "Zephlet/Core/Prefs.h"
#include "Zephlet/Settings/OnboardingStart.h"

namespace {

using Step = OnboardingModel::Step;
using Kind = TryHint::Kind;
using Platform::PackAvailability;
using Platform::PackStatus;
using Outcome = Platform::Sim::SimPackageInstaller::Outcome;

const QString zh = QStringLiteral("zh-Hans");
const QString en = QStringLiteral("en");

// The first-run model over the simulated on-device engine (Chinese to
// English unless a test says otherwise) and a scripted relay, on virtual
// time.
class OnboardingModelTest : public SimTest {
protected:
    void SetUp() override {
        SimTest::SetUp();
        Prefs& prefs = Prefs::shared();
        savedNative = prefs.nativeLanguage();
        savedForeign = prefs.foreignLanguage();
        savedOnline = prefs.onlineTranslation();
        savedAnalytics = prefs.analyticsEnabled();
        prefs.setNativeLanguage(zh);
        prefs.setForeignLanguage(en);
        sim().translation().setTranslation(zh, en, QStringLiteral("你好，这个包裹明天发货"),
                                           QStringLiteral("Hello, this package ships tomorrow"));
    }
    void TearDown() override {
        model.reset();
        time().advance(100);
        Prefs& prefs = Prefs::shared();
        prefs.setNativeLanguage(savedNative);
        prefs.setForeignLanguage(savedForeign);
        prefs.setOnlineTranslation(savedOnline);
        prefs.setAnalyticsEnabled(savedAnalytics);
        SimTest::TearDown();
    }
    OnboardingModel& make(Step step = Step::tryTranslate, bool trusted = false, bool asksOnline = false,
                          bool asksAnalytics = false) {
        model = std::make_unique<OnboardingModel>(step, trusted, asksOnline, asksAnalytics);
        model->onFinish = [this] { ++finished; };
        model->onlineOn = [this] { return online; };
        model->onlineExists = [this] { return relay; };
        model->translateRemote = [this](QString, QString, QString) -> Task<std::optional<QString>> {
            ++remoteCalls;
            co_return remoteReply;
        };
        return *model;
    }

    bool online = false;
    bool relay = true;
    std::optional<QString> remoteReply;
    int remoteCalls = 0;
    int finished = 0;
    std::unique_ptr<OnboardingModel> model;

private:
    QString savedNative, savedForeign;
    std::optional<bool> savedOnline;
    bool savedAnalytics = false;
};

TEST_F(OnboardingModelTest, StepMachine) {
    struct Row {
        Step from;
        bool trusted;
        bool asksOnline;
        const char* action;
        Step to;
        QStringList logged;
    };
    const QList<Row> rows = {
        {Step::tryTranslate, false, false, "next", Step::accessibility, {"onboarding_step"}},
        {Step::tryTranslate, true, false, "next", Step::ready, {"onboarding_step"}},
        {Step::tryTranslate, false, true, "next", Step::tryTranslate, {}}, // question unanswered
        {Step::accessibility, false, false, "next", Step::accessibility, {"onboarding_step"}},
        {Step::accessibility, true, false, "next", Step::ready, {"onboarding_step"}}, // made at ready
        {Step::ready, false, false, "next", Step::ready, {"onboarding_step"}},
        {Step::ready, false, false, "finish", Step::done, {"onboarding_step"}},
        {Step::tryTranslate, false, false, "finish", Step::tryTranslate, {}},
        {Step::accessibility, false, false, "finish", Step::accessibility, {}},
        {Step::ready, false, false, "direct", Step::done, {"onboarding_step"}},
        {Step::ready, false, false, "paste", Step::done, {"onboarding_step"}},
        {Step::ready, false, false, "copyOnly", Step::ready, {}},
        {Step::ready, false, false, "", Step::ready, {}},
        {Step::accessibility, false, false, "direct", Step::accessibility, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE((OnboardingModel::name(row.from) + " " + row.action).toStdString());
        OnboardingModel& m = make(row.from, row.trusted, row.asksOnline);
        finished = 0;
        LogRecorder log;
        const QString action = QString::fromLatin1(row.action);
        if (action == "next") {
            m.next();
        } else if (action == "finish") {
            m.finish();
        } else {
            m.filled(action);
        }
        EXPECT_EQ(m.step(), row.to);
        EXPECT_EQ(log.names(), row.logged);
        if (!row.logged.isEmpty()) {
            EXPECT_EQ(log.last("onboarding_step").value("step"), OnboardingModel::name(row.to));
        }
        EXPECT_EQ(finished, row.to == Step::done ? 1 : 0);
    }
}

// The hints never promise a download that nothing starts: before the
// window asks the package service they name the package it installs,
// after a refusal (or with no package service) the package to install.
TEST_F(OnboardingModelTest, HintMessages) {
    InterfaceLanguage chinese(QStringLiteral("zh-Hans"));
    const QString later = QStringLiteral("联网翻译暂时不可用，稍后再试");
    const QString dot = QStringLiteral(" \u00B7 ");
    const QString pack = QStringLiteral("apertium-zho-eng");
    const QString install = QStringLiteral("本机翻译需要先安装语言包：apertium-zho-eng");
    const QString needsPack = QStringLiteral("本机翻译这对语言要先安装它的语言包");
    const QList<std::pair<TryHint, QString>> rows = {
        {{Kind::download, true, false, pack}, later + dot + install},
        {{Kind::download, true, true, {}}, later + dot + needsPack},
        {{Kind::download, false, true, pack}, install},
        {{Kind::download, false, false, pack},
         QStringLiteral("第一次用这对语言：Zephlet 会安装它的语言包 apertium-zho-eng，桌面可能会先请你输入密码")},
        {{Kind::download, false, false, {}}, needsPack},
        {{Kind::onlineOnly, true, true, {}}, QStringLiteral("这对语言要联网才能翻") + dot + later},
        {{Kind::onlineOnly, false, false, {}}, QStringLiteral("这对语言要联网才能翻，可以在设置里打开联网翻译")},
        {{Kind::failed, true, false, {}}, later},
        {{Kind::failed, false, true, {}}, QStringLiteral("翻译出错")},
    };
    for (const auto& [hint, text] : rows) EXPECT_EQ(hint.message(), text);
    // No language's wording speaks of the system asking for a download.
    InterfaceLanguage english(QStringLiteral("en"));
    EXPECT_EQ((TryHint{Kind::download, false, false, pack}).message(),
              "First time with this language pair: Zephlet installs its language pack apertium-zho-eng; the desktop "
              "may ask for your password first");
    EXPECT_EQ((TryHint{Kind::download, false, true, pack}).message(),
              "On-device translation needs a language pack: install apertium-zho-eng");
}

TEST_F(OnboardingModelTest, SampleSentencesFollowEquivalentLanguages) {
    const QList<std::pair<QString, QString>> rows = {
        {"zh", "你好，这个包裹明天发货"},
        {"zh-CN", "你好，这个包裹明天发货"},
        {"zh-TW", "你好，這個包裹明天出貨"},
        {"pt-PT", "Olá, seu pacote será enviado amanhã"},
        {"en-GB", "Hi, your package ships tomorrow"},
        {"sv", ""},
        {"", ""},
    };
    for (const auto& [language, sentence] : rows) EXPECT_EQ(OnboardingModel::sampleSentence(language), sentence) << language.toStdString();
}

// The advance comes once, 1.5 s after the first translation shown, and
// only when every asked question has its answer.
TEST_F(OnboardingModelTest, AdvancesOnceAfterTheFirstTranslationShown) {
    LogRecorder log;
    OnboardingModel& m = make(Step::tryTranslate, false, false, true);
    m.translateSample();
    time().advance(0.1);
    EXPECT_EQ(m.translated(), "Hello, this package ships tomorrow");
    time().advance(5);
    EXPECT_EQ(m.step(), Step::tryTranslate); // statistics question unanswered
    m.chooseAnalytics(false);
    time().advance(1.4);
    EXPECT_EQ(m.step(), Step::tryTranslate);
    m.translateSample(); // another translation shown: no second advance
    time().advance(0.2);
    EXPECT_EQ(m.step(), Step::accessibility);
    EXPECT_EQ(log.count("onboarding_auto_next"), 1);
    m.trusted = true;
    time().advance(5);
    EXPECT_EQ(m.step(), Step::accessibility);
    EXPECT_EQ(log.count("onboarding_auto_next"), 1);
}

TEST_F(OnboardingModelTest, AnUnansweredOnlineQuestionHoldsTheTranslation) {
    OnboardingModel& m = make(Step::tryTranslate, false, true);
    m.translateSample();
    time().advance(5);
    EXPECT_TRUE(m.translated().isEmpty());
    m.chooseOnline(false);
    time().advance(0.1);
    EXPECT_FALSE(m.translated().isEmpty());
    EXPECT_EQ(Prefs::shared().onlineTranslation(), std::optional<bool>(false));
    time().advance(1.5);
    EXPECT_EQ(m.step(), Step::accessibility);
}

TEST_F(OnboardingModelTest, AMissingPackIsInstalledAfterTheHint) {
    sim().translation().setStatus(zh, en, PackAvailability{PackStatus::supported, QStringLiteral("apertium-zho-eng")});
    OnboardingModel& m = make();
    m.translateSample();
    time().advance(0.1);
    EXPECT_EQ(m.tryHint(), (TryHint{Kind::download, false, false, QStringLiteral("apertium-zho-eng")}));
    EXPECT_TRUE(sim().packageInstaller().requests().isEmpty());
    time().advance(m.downloadPromptDelay);
    EXPECT_EQ(sim().packageInstaller().requests(), QList<QStringList>{{"apertium-zho-eng"}});
    EXPECT_EQ(m.translated(), "Hello, this package ships tomorrow");
    EXPECT_FALSE(m.tryHint());
}

TEST_F(OnboardingModelTest, ARefusedInstallDismissesTheHintAndDownloadRetries) {
    sim().translation().setStatus(zh, en, PackAvailability{PackStatus::supported, QStringLiteral("apertium-zho-eng")});
    sim().packageInstaller().queue({Outcome::refuse});
    OnboardingModel& m = make();
    m.translateSample();
    time().advance(2);
    EXPECT_EQ(m.tryHint(), (TryHint{Kind::download, false, true, QStringLiteral("apertium-zho-eng")}));
    EXPECT_TRUE(m.translated().isEmpty());
    m.translateSample(); // the Download button
    time().advance(2);
    EXPECT_EQ(sim().packageInstaller().requests().size(), 2);
    EXPECT_EQ(m.translated(), "Hello, this package ships tomorrow");
    EXPECT_FALSE(m.tryHint());
}

TEST_F(OnboardingModelTest, AnUnsupportedPairWithOnlineOffSaysToSwitchItOn) {
    sim().translation().setStatus(zh, en, PackAvailability{PackStatus::unsupported, {}});
    OnboardingModel& m = make();
    m.translateSample();
    time().advance(2);
    EXPECT_EQ(m.tryHint(), (TryHint{Kind::onlineOnly, false, false, {}}));
    EXPECT_EQ(remoteCalls, 0);
}

// A build without a relay has no online switch in Settings: the hint does
// not send the user looking for one.
TEST_F(OnboardingModelTest, WithoutARelayAnUnsupportedPairNamesNoSwitch) {
    sim().translation().setStatus(zh, en, PackAvailability{PackStatus::unsupported, {}});
    relay = false;
    OnboardingModel& m = make();
    m.translateSample();
    time().advance(2);
    const TryHint expected{Kind::onlineOnly, false, false, {}, false};
    EXPECT_EQ(m.tryHint(), expected);
    EXPECT_NE(expected.message(), (TryHint{Kind::onlineOnly, false, false, {}}).message());
    EXPECT_EQ(expected.message(), tr_("InputBar", "input.status.unsupported", "这对语言暂不支持"));
}

TEST_F(OnboardingModelTest, OnlineGoesFirstWhenThePackIsMissing) {
    sim().translation().setStatus(zh, en, PackAvailability{PackStatus::supported, QStringLiteral("apertium-zho-eng")});
    online = true;
    remoteReply = QStringLiteral("Hi, the parcel ships tomorrow");
    LogRecorder log;
    OnboardingModel& m = make();
    m.translateSample();
    time().advance(5);
    EXPECT_EQ(log.count("local_deferred"), 1);
    EXPECT_EQ(m.translated(), "Hi, the parcel ships tomorrow");
    EXPECT_FALSE(m.tryHint());
    EXPECT_TRUE(sim().packageInstaller().requests().isEmpty());
}

TEST_F(OnboardingModelTest, OnlineFailingFallsBackToTheDownloadHintJoinedToLater) {
    sim().translation().setStatus(zh, en, PackAvailability{PackStatus::supported, QStringLiteral("apertium-zho-eng")});
    sim().packageInstaller().queue({Outcome::refuse});
    online = true;
    OnboardingModel& m = make();
    m.translateSample();
    time().advance(0.1);
    EXPECT_EQ(m.tryHint(), (TryHint{Kind::download, true, false, QStringLiteral("apertium-zho-eng")}));
    time().advance(5);
    EXPECT_EQ(m.tryHint(), (TryHint{Kind::download, true, true, QStringLiteral("apertium-zho-eng")}));
}

TEST(OnboardingStartTest, LaunchDecision) {
    using OnboardingStart::Decision;
    struct Row {
        bool sandboxed, post, trusted, relaunched, completed;
        std::optional<Step> open;
    };
    const QList<Row> rows = {
        {true, true, false, true, false, Step::ready},
        {true, true, false, false, false, Step::ready},
        {true, true, false, false, true, std::nullopt},
        {false, false, true, false, false, Step::ready},
        {false, false, true, false, true, std::nullopt},
        {false, false, true, true, true, Step::ready},
        {false, false, false, false, false, Step::tryTranslate},
        {false, false, false, false, true, Step::accessibility},
        {false, false, false, true, false, Step::accessibility},
        // Event posting does not count outside a sandbox.
        {false, true, false, false, true, Step::accessibility},
    };
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        for (const bool asked : {false, true}) {
            SCOPED_TRACE(QStringLiteral("row %1 asked %2").arg(i).arg(asked).toStdString());
            const Decision d = OnboardingStart::decide({row.sandboxed, row.post, row.trusted, row.relaunched,
                                                        row.completed, asked});
            EXPECT_EQ(d.open, row.open);
            // The first page asks the question itself.
            EXPECT_EQ(d.choiceFirst, asked && row.open != Step::tryTranslate);
        }
    }
}

} // namespace
