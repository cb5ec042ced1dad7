#include "Zephlet/Settings/Onboarding.h"

#include <QPushButton>

#include "Platform/Sim/SimAccessibilitySupport.h"
#include "Support/LogRecorder.h"
#include "Support/SimTest.h"
#include "Zephlet/Core/Prefs.h"
#include "Zephlet/Settings/OnboardingView.h"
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

TEST_F(OnboardingTest, StepDotsClampTheirIndex) {
    StepDots dots(7);
    EXPECT_EQ(dots.current(), 1);
    dots.setCurrent(-3);
    EXPECT_EQ(dots.current(), 0);
}

} // namespace
