#include "Zephlet/Settings/Onboarding.h"

#include <QApplication>
#include <QPushButton>

#include "Platform/Sim/SimAccessibilitySupport.h"
#include "Support/InterfaceLanguage.h"
#include "Support/LogRecorder.h"
#include "Support/SimTest.h"
#include "Zephlet/Core/Prefs.h"
#include "Zephlet/Settings/OnboardingModel.h"
#include "Zephlet/Settings/OnboardingView.h"
#include "Zephlet/Stats/Analytics.h"
#include "Zephlet/Views/DialogWindow.h"
#include "Zephlet/Settings/OnboardingWidgets.h"

namespace {

using Step = Onboarding::Step;

// The first-run window over the simulated desktop, whose accessibility
// support starts switched off.
class OnboardingTest : public SimTest {
protected:
    void SetUp() override {
        SimTest::SetUp();
        savedCompleted = Prefs::shared().onboardingCompleted();
        support = std::make_unique<Platform::Sim::SimAccessibilitySupport>(sim().desktop());
        support->setEnabled(false);
        Onboarding::shared().onReady = [this] { ++readies; };
    }
    void TearDown() override {
        Onboarding::shared().tearDown();
        Onboarding::shared().onReady = [] {};
        support.reset();
        Prefs::shared().setOnboardingCompleted(savedCompleted);
        SimTest::TearDown();
    }

    int readies = 0;
    std::unique_ptr<Platform::Sim::SimAccessibilitySupport> support;

private:
    bool savedCompleted = false;
};

TEST_F(OnboardingTest, TheClickSwitchesSupportOnAndThePollReachesReady) {
    LogRecorder log;
    Onboarding& onboarding = Onboarding::shared();
    onboarding.show(Step::accessibility);
    ASSERT_NE(onboarding.view(), nullptr);
    EXPECT_EQ(log.last("onboarding_shown"), (Log::Fields{{"step", "accessibility"}}));
    EXPECT_TRUE(onboarding.view()->openButton()->isDefault());
    onboarding.show(Step::tryTranslate); // open already: the step stays
    EXPECT_EQ(onboarding.step(), Step::accessibility);

    onboarding.view()->openButton()->click();
    EXPECT_EQ(support->requests(), 1);
    EXPECT_EQ(readies, 0);
    time().advance(Onboarding::kTrustPollSeconds);
    EXPECT_EQ(onboarding.step(), Step::ready);
    EXPECT_TRUE(Prefs::shared().onboardingCompleted());
    EXPECT_EQ(readies, 1);
    EXPECT_EQ(log.count("onboarding_done"), 1);
    EXPECT_FALSE(onboarding.view()->readyBlock()->isHidden());

    onboarding.filled(QStringLiteral("copyOnly"));
    EXPECT_EQ(onboarding.step(), Step::ready);
    onboarding.filled(QString()); // a notice without a method finishes nothing
    EXPECT_EQ(onboarding.step(), Step::ready);
    onboarding.filled(QStringLiteral("paste"));
    EXPECT_EQ(log.last("onboarding_step"), (Log::Fields{{"step", "done"}}));
}

TEST_F(OnboardingTest, WithoutAnAccessibilityBusThePageSaysWhatToInstall) {
    support->setBus(false);
    Onboarding::shared().show(Step::accessibility);
    OnboardingView* view = Onboarding::shared().view();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->openButton()->isHidden());
    EXPECT_FALSE(view->missingLine()->isHidden());
    EXPECT_TRUE(view->missingLine()->text().contains("at-spi2-core"));
}

// The step dots stay in the middle of the footer on every page, also while
// the accessibility page hides its button, and lead from the right in a
// right-to-left interface.
TEST_F(OnboardingTest, TheStepDotsStayInTheMiddleOfTheFooter) {
    for (const char* code : {"en", "ar"}) {
        InterfaceLanguage language(QString::fromLatin1(code));
        for (Step step : {Step::tryTranslate, Step::accessibility}) {
            Onboarding::shared().show(step);
            DialogWindow* window = Onboarding::shared().window();
            ASSERT_NE(window, nullptr);
            window->show();
            QApplication::processEvents();
            StepDots* dots = Onboarding::shared().view()->dots();
            const int middle = dots->mapTo(window, dots->rect().center()).x();
            EXPECT_NEAR(middle, window->width() / 2, 3) << code << " step " << int(step);
            EXPECT_EQ(dots->layoutDirection(), std::string(code) == "ar" ? Qt::RightToLeft : Qt::LeftToRight);
            Onboarding::shared().tearDown();
        }
    }
}

// Without a statistics endpoint (this build has no relay) the question is
// not asked and does not hold Next back; the settings hold no switch for it
// either.
TEST_F(OnboardingTest, NoStatisticsQuestionWithoutAnEndpoint) {
    ASSERT_FALSE(Analytics::shared().isAvailable());
    Onboarding::shared().show(Step::tryTranslate);
    ASSERT_NE(Onboarding::shared().model(), nullptr);
    EXPECT_FALSE(Onboarding::shared().model()->asksAnalytics());
    EXPECT_TRUE(Onboarding::shared().view()->analyticsRow()->isHidden());
}

TEST_F(OnboardingTest, StepDotsClampTheirIndex) {
    StepDots dots(7);
    EXPECT_EQ(dots.current(), 1);
    dots.setCurrent(-3);
    EXPECT_EQ(dots.current(), 0);
}

} // namespace

// A desktop slow to say whether its accessibility support is on: the
// launch decision waits for the answer instead of taking silence for "off".
TEST_F(OnboardingTest, TheLaunchDecisionWaitsForALateAccessibilityAnswer) {
    struct Case {
        const char* name;
        bool completed;
        double answerAt; // seconds after the launch; < 0: never
        bool on;
        std::optional<Step> opensAt; // the window's step once decided
    };
    const Case cases[] = {
        {"finished, answer on at 3 s", true, 3.0, true, std::nullopt},
        {"finished, answer off at 3 s", true, 3.0, false, Step::accessibility},
        {"first run, answer on at 3 s", false, 3.0, true, Step::ready},
        {"first run, answer off at 3 s", false, 3.0, false, Step::tryTranslate},
        {"finished, never answered", true, -1, false, Step::accessibility},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogRecorder log;
        Prefs::shared().setOnboardingCompleted(c.completed);
        support->setEnabled(c.on);
        support->setAnswered(false);
        Onboarding& onboarding = Onboarding::shared();
        onboarding.startIfNeeded();
        EXPECT_EQ(onboarding.window(), nullptr);
        const double end = c.answerAt >= 0 ? c.answerAt : Onboarding::kAnswerWaitSeconds;
        time().advance(end - 0.05);
        EXPECT_EQ(onboarding.window(), nullptr) << "decided before the answer";
        if (c.answerAt >= 0) support->setAnswered(true);
        time().advance(0.2);
        if (c.opensAt) {
            ASSERT_NE(onboarding.window(), nullptr);
            EXPECT_EQ(log.count("onboarding_shown"), 1);
            EXPECT_EQ(onboarding.step(), *c.opensAt);
        } else {
            EXPECT_EQ(onboarding.window(), nullptr);
            EXPECT_EQ(log.count("onboarding_shown"), 0);
        }
        EXPECT_EQ(log.last("trust_answered").value("known"), c.answerAt >= 0 ? "true" : "false");
        // Nothing more is decided later.
        time().advance(Onboarding::kAnswerWaitSeconds);
        EXPECT_EQ(log.count("trust_answered"), 1);
        onboarding.tearDown();
    }
}

// An answer later than the wait: the accessibility page opened for a
// finished first run goes away once the answer is "on"; one the user still
// needs (the answer "off") stays.
TEST_F(OnboardingTest, AnAnswerAfterTheWaitWithdrawsAnUnneededWindow) {
    for (const bool on : {true, false}) {
        SCOPED_TRACE(on ? "on" : "off");
        LogRecorder log;
        Prefs::shared().setOnboardingCompleted(true);
        support->setEnabled(on);
        support->setAnswered(false);
        Onboarding& onboarding = Onboarding::shared();
        onboarding.startIfNeeded();
        time().advance(Onboarding::kAnswerWaitSeconds + 0.2);
        ASSERT_NE(onboarding.window(), nullptr);
        EXPECT_EQ(onboarding.step(), Step::accessibility);
        support->setAnswered(true);
        time().advance(Onboarding::kTrustPollSeconds);
        EXPECT_EQ(onboarding.window() == nullptr, on);
        EXPECT_EQ(log.count("onboarding_withdrawn"), on ? 1 : 0);
        EXPECT_EQ(log.count("onboarding_closed"), 0);
        EXPECT_EQ(readies, 0);
        onboarding.tearDown();
    }
}

// The answer known at once decides at once, as before.
TEST_F(OnboardingTest, AKnownAnswerDecidesAtOnce) {
    LogRecorder log;
    Prefs::shared().setOnboardingCompleted(true);
    support->setEnabled(false);
    Onboarding::shared().startIfNeeded();
    ASSERT_NE(Onboarding::shared().window(), nullptr);
    EXPECT_EQ(Onboarding::shared().step(), Step::accessibility);
    EXPECT_EQ(log.count("trust_answered"), 0);
}
