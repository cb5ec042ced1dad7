#include "Zephlet/Stats/Analytics.h"
#include "Zephlet/Settings/Onboarding.h"

#include <QVBoxLayout>

#include "Platform/AccessibilitySupport.h"
#include "Platform/Platform.h"
#include "Zephlet/Core/Defaults.h"
#include "Zephlet/Core/Log.h"
#include "Zephlet/Core/Prefs.h"
#include "Zephlet/Online/OnlineChoice.h"
#include "Zephlet/Online/OnlineTranslation.h"
#include "Zephlet/Settings/OnboardingView.h"
#include "Zephlet/Views/DialogWindow.h"
#include "Zephlet/Views/InterfaceDirection.h"
#include "Zephlet/Views/Snapshot.h"
#include "Zephlet/Views/WindowFront.h"

namespace {

bool onlineAsked() {
    return OnlineTranslation::shared().hasProvider() && !Prefs::shared().onlineTranslation().has_value();
}

} // namespace

Onboarding& Onboarding::shared() {
    static Onboarding instance;
    return instance;
}

OnboardingStart::Inputs Onboarding::currentInputs() {
    OnboardingStart::Inputs in;
    // No application sandbox and no relaunch from this window on Linux.
    in.trusted = Platform::permissions().accessibilityTrusted();
    in.completed = Prefs::shared().onboardingCompleted();
    in.onlineAsked = onlineAsked();
    return in;
}

void Onboarding::startIfNeeded() {
    m_answerWait.cancel();
    if (Platform::accessibilitySupport().accessibilityKnown()) {
        decide(false);
        return;
    }
    // A busy desktop has not answered yet: reading that as "off" would
    // open the first-run window over a working setup.
    const double since = Platform::clock().monotonic();
    m_answerWait = Platform::scheduler().every(kAnswerPollSeconds, [this, since] {
        const bool known = Platform::accessibilitySupport().accessibilityKnown();
        const double waited = Platform::clock().monotonic() - since;
        if (!known && waited < kAnswerWaitSeconds) return;
        m_answerWait.cancel();
        Log::event(QStringLiteral("trust_answered"),
                   {{QStringLiteral("known"), Log::flag(known)},
                    {QStringLiteral("trusted"), Log::flag(Platform::permissions().accessibilityTrusted())},
                    {QStringLiteral("seconds"), QString::number(waited, 'f', 1)}});
        decide(!known);
    });
}

void Onboarding::decide(bool unanswered) {
    const OnboardingStart::Inputs inputs = currentInputs();
    const OnboardingStart::Decision decision = OnboardingStart::decide(inputs);
    m_openedUnanswered = false;
    if (!decision.open) {
        if (decision.choiceFirst) OnlineChoice::shared().show();
        return;
    }
    const Step step = *decision.open;
    if (decision.choiceFirst) OnlineChoice::shared().show([step] { Onboarding::shared().show(step); });
    else show(step);
    m_openedUnanswered = unanswered && inputs.completed && step == Step::accessibility;
}

void Onboarding::show(Step step) {
    if (m_window) {
        WindowFront::bringForward(m_window);
        return;
    }
    const bool trusted = Platform::permissions().accessibilityTrusted();
    const bool first = step == Step::tryTranslate;
    // Asked only where statistics can be sent: the general settings then
    // hold the switch that changes the answer later.
    const bool asksAnalytics = first && Analytics::shared().isAvailable() &&
                               !Defaults::standard().contains(QStringLiteral("analyticsEnabled"));
    m_model = std::make_unique<OnboardingModel>(step, trusted, first && onlineAsked(), asksAnalytics);
    // The click is the consent: the desktop shows no prompt of its own.
    m_model->onOpenAccessibility = [] { Platform::accessibilitySupport().requestAccessibility(); };
    m_model->onFinish = [this] {
        if (m_window) m_window->close();
    };
    m_model->onClose = m_model->onFinish;

    auto* window = new DialogWindow;
    InterfaceDirection::apply(window);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(QStringLiteral("Zephlet"));
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    m_view = new OnboardingView(*m_model, window);
    layout->addWidget(m_view);
    window->resize(620, 400);
    m_window = window;
    QObject::connect(window, &QObject::destroyed, [this] {
        // Gone already: only forget it.
        m_view = nullptr;
        m_window.clear();
        tearDown();
    });

    m_model->onChange = [this] {
        if (m_view) m_view->refresh();
    };
    m_model->onStep = [this](Step now) {
        if (now == Step::ready) reachedReady();
        if (m_window)
            Snapshot::save(m_window, QStringLiteral("onboarding-%1-").arg(now == Step::tryTranslate ? 1 : 2) + name(now),
                           1.5);
    };
    WindowFront::centre(window);
    WindowFront::bringForward(window);
    m_trustTimer = Platform::scheduler().every(kTrustPollSeconds, [this] { pollTrust(); });
    Log::event(QStringLiteral("onboarding_shown"), {{QStringLiteral("step"), name(step)}});
    // The step it opens with counts as reached.
    m_model->onStep(m_model->step());
    if (m_model && m_model->step() == Step::tryTranslate) m_model->translateSample();
}

void Onboarding::pollTrust() {
    if (!m_model) return;
    // A cached answer: the poll never waits on the desktop.
    const bool granted = Platform::permissions().accessibilityTrusted();
    if (m_openedUnanswered && granted && m_model->step() == Step::accessibility) {
        // The late answer is "on" and the first run was finished: the
        // window was never needed. Gone without counting as closed.
        Log::event(QStringLiteral("onboarding_withdrawn"));
        m_model.reset();
        tearDown();
        return;
    }
    m_model->trusted = granted;
    if (m_model->step() == Step::accessibility && granted) m_model->next();
    if (m_view) m_view->refresh();
}

void Onboarding::filled(const QString& method) {
    if (m_model) m_model->filled(method);
}

void Onboarding::reachedReady() {
    Prefs::shared().setOnboardingCompleted(true);
    const QString seconds =
        m_model ? QString::number(qint64(Platform::clock().monotonic() - m_model->startedAt())) : QString();
    Log::event(QStringLiteral("onboarding_done"), {{QStringLiteral("seconds"), seconds}});
    if (onReady) onReady();
}

void Onboarding::tearDown() {
    m_trustTimer.cancel();
    m_answerWait.cancel();
    m_openedUnanswered = false;
    if (m_model && (m_model->step() == Step::tryTranslate || m_model->step() == Step::accessibility))
        Log::event(QStringLiteral("onboarding_closed"), {{QStringLiteral("step"), name(m_model->step())}});
    if (m_window) {
        DialogWindow* window = m_window;
        m_window = nullptr;
        QObject::disconnect(window, &QObject::destroyed, nullptr, nullptr);
        delete window;
    }
    m_view = nullptr;
    m_model.reset();
}
