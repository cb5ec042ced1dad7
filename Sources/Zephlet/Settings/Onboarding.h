#pragma once

#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

#include "Foundation/Scheduler.h"
#include "Zephlet/Views/DialogWindow.h"
#include "Zephlet/Settings/OnboardingModel.h"
#include "Zephlet/Settings/OnboardingStart.h"

class OnboardingView;

// The first-run window: the try-it translation, switching the desktop's
// accessibility support on, and the ready step. While open it polls the
// trust every second and finishes on the first fill into another
// application. Reaching the ready step completes the first run.
class Onboarding {
public:
    using Step = OnboardingModel::Step;

    static Onboarding& shared();
    static QString name(Step step) { return OnboardingModel::name(step); }

    // Run each time the window reaches the ready step.
    std::function<void()> onReady = [] {};

    // The launch decision (OnboardingStart) on the current state. While the
    // desktop has not yet said whether its accessibility support is on,
    // the decision waits for the answer (at most kAnswerWaitSeconds, then
    // it counts as off); a window opened for want of that answer closes
    // again when the answer turns out to be "on" for a finished first run.
    void startIfNeeded();
    static OnboardingStart::Inputs currentInputs();
    // Opens the window at `step`, or brings the open one forward (its step
    // stays).
    void show(Step step);
    // After every fill into another application, with its method.
    void filled(const QString& method);

    DialogWindow* window() const { return m_window; }
    OnboardingModel* model() const { return m_model.get(); }
    OnboardingView* view() const { return m_view; }
    Step step() const { return m_model ? m_model->step() : Step::done; }

    static constexpr double kTrustPollSeconds = 1.0;
    static constexpr double kAnswerPollSeconds = 0.1;
    static constexpr double kAnswerWaitSeconds = 20.0;

    // Closes the window and forgets it (tests).
    void tearDown();

private:
    void reachedReady();
    void pollTrust();
    void decide(bool unanswered);

    QPointer<DialogWindow> m_window;
    std::unique_ptr<OnboardingModel> m_model;
    OnboardingView* m_view = nullptr;
    Platform::TimerHandle m_trustTimer;
    Platform::TimerHandle m_answerWait;
    // Opened at the accessibility step for a finished first run while the
    // desktop had not answered.
    bool m_openedUnanswered = false;
};
