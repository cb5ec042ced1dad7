#pragma once

#include <QString>

#include <functional>
#include <optional>

#include "Foundation/Async.h"
#include "Foundation/Scheduler.h"
#include "Platform/OnDeviceTranslation.h"

// The hint shown in the try box instead of a translation.
struct TryHint {
    enum class Kind {
        download,   // the on-device data for the pair is not installed
        onlineOnly, // the pair cannot be translated on this computer
        failed,
    };
    Kind kind = Kind::failed;
    // Online translation was on when the hint was made (chooses the wording).
    bool online = false;
    // The on-device attempt after a download hint came back without a
    // translation (the user refused the install).
    bool dismissed = false;
    // The package that holds the pair's on-device data (empty when the
    // engine names none).
    QString package;
    // The build has online translation at all (a relay), so that Settings
    // has a switch to name.
    bool onlineExists = true;
    bool operator==(const TryHint&) const = default;

    QString message() const;
};

// What the first-run window shows: the steps, the try-it translation and
// the two first-page questions. Pure: no widgets; the window controller sets
// the actions and keeps `trusted` current.
class OnboardingModel {
public:
    enum class Step { tryTranslate = 0, accessibility = 1, ready = 2, done = 3 };
    static QString name(Step step);

    OnboardingModel(Step step, bool trusted, bool asksOnline, bool asksAnalytics);
    ~OnboardingModel();
    OnboardingModel(const OnboardingModel&) = delete;
    OnboardingModel& operator=(const OnboardingModel&) = delete;

    Step step() const { return m_step; }
    QString sample;
    const QString& translated() const { return m_translated; }
    const std::optional<TryHint>& tryHint() const { return m_tryHint; }
    bool asksOnline() const { return m_asksOnline; }
    bool asksAnalytics() const { return m_asksAnalytics; }
    std::optional<bool> onlineChoice() const { return m_onlineChoice; }
    std::optional<bool> analyticsChoice() const { return m_analyticsChoice; }
    std::optional<Platform::PackStatus> pairStatus() const { return m_pairStatus; }
    // When the model was made, on the program's monotonic clock.
    double startedAt() const { return m_startedAt; }
    bool trusted = false;

    // Set by the window controller.
    std::function<void()> onOpenAccessibility = [] {};
    std::function<void()> onFinish = [] {};
    std::function<void()> onClose = [] {};
    // Each change the page shows (step, translation, hint, answers).
    std::function<void()> onChange = [] {};
    std::function<void(Step)> onStep = [](Step) {};

    // Whether online translation is on (a relay configured and chosen), and
    // the relay's answer for one text (none when it gave none). Default: the
    // program's online translation; tests replace them.
    std::function<bool()> onlineOn;
    std::function<bool()> onlineExists;
    std::function<Task<std::optional<QString>>(QString text, QString from, QString to)> translateRemote;

    // How long the download hint shows before the installation is asked for.
    double downloadPromptDelay = 1.5;
    static constexpr double kAutoNextSeconds = 1.5;

    // The step machine.
    void next();
    void finish();
    // After every fill into another application: "direct" or "paste" at
    // the ready step finishes the first run.
    void filled(const QString& method);

    void chooseOnline(bool online);
    void chooseAnalytics(bool on);
    bool choicesMade() const;

    // Starts (or restarts) the try-it translation.
    void translateSample();
    void scheduleAutoNext(double seconds);
    bool autoNextScheduled() const { return m_autoNextScheduled; }

    static QString sampleSentence(const QString& language);

private:
    Task<void> runSample(CancelToken token);
    // The on-device run, after installing missing data; none when it gave
    // nothing.
    Task<std::optional<QString>> runLocal(CancelToken token);
    Task<bool> translateOnline(CancelToken token);
    void localFinished(const std::optional<QString>& text);
    void finished(const std::optional<QString>& local, bool online);
    void setStep(Step step);

    Step m_step;
    QString m_translated;
    std::optional<TryHint> m_tryHint;
    bool m_asksOnline;
    bool m_asksAnalytics;
    std::optional<bool> m_onlineChoice;
    std::optional<bool> m_analyticsChoice;
    std::optional<Platform::PackStatus> m_pairStatus;
    QString m_package;
    double m_startedAt;
    bool m_autoNextScheduled = false;
    Platform::TimerHandle m_autoNext;
    CancelToken m_sampleToken;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
