#pragma once

#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <set>

#include "Foundation/Async.h"
#include "Foundation/SharedResult.h"
#include "Zephlet/Voice/SpeechEngines.h"
#include "Zephlet/Voice/VoiceAudio.h"
#include "Zephlet/Voice/VoicePermission.h"
#include "Zephlet/Voice/VoiceTexts.h"

class InputModel;

// Push-to-talk dictation into the input bar. The user holds the voice hot
// key and speaks: the text recognised so far shows live after what the bar
// held; at the release the final text is joined to it, tidied, put into
// the bar and committed as by Return. One dictation at a time is current;
// a finishing one is not, and the next one waits for it before it touches
// the bar. Everything here runs on the main thread; every step that
// resumes after a wait first checks that its session is still the current
// one (completions: that voice was not switched off meanwhile).
class VoiceController {
public:
    enum class Phase { starting, listening, finishing };

    struct Session {
        std::shared_ptr<VoiceAudio> audio;
        std::uint32_t keyCode = 0;
        double pressedAt = 0; // monotonic seconds
        Phase phase = Phase::starting;
        std::shared_ptr<SpeechEngine> engine;
        QString base;
        QString language;
        QString shown;
        std::optional<QString> finishError;
        std::optional<QString> written;
        bool releasedEarly = false;
        bool sawKeyDown = false;
        int upTicks = 0;
        // Cancelled to end the ticker; none before it started.
        std::optional<CancelToken> ticker;
    };

    // Injected services and timings.
    struct Parts {
        // Answers off the main thread (it may wait on the sound server).
        std::function<Task<VoicePermission::Step>()> permission;
        std::function<Task<VoicePermission::Step>()> askPermission;
        std::function<void(VoicePermission::Kind)> openSettings;
        std::function<std::shared_ptr<VoiceAudio>()> makeAudio;
        std::function<Task<void>(std::shared_ptr<VoiceAudio>)> startMicrophone;
        std::function<Task<SpeechEngines::Resolved>(QString)> resolve;
        bool intel = false;
        std::function<bool(std::uint32_t)> keyIsDown;
        double finishWait = 2.0;
        double fillWait = 8.0;
        double startLimit = 10.0;
        double limit = 60.0;
        double tick = 0.1;

        // The platform's microphone, recogniser and keyboard state.
        static Parts defaults();
    };

    VoiceController(InputModel* model, Parts parts, std::function<bool()> prepareBar, std::function<bool()> barShown,
                    std::function<void(const QString&)> notice, std::function<void()> keepBar);
    ~VoiceController();

    bool held = false;
    int generation = 0;
    std::shared_ptr<Session> session;
    int unfinished = 0;
    bool asking = false;
    // The permission is being checked for a press.
    bool checking = false;

    // The voice hot key went down.
    void press();
    // The voice hot key went up (the release action, the poll, the limit).
    void release();
    void finish(Session& s);
    void restoreBase(Session& s);
    void drop(Session& s);

    // The text of a message with this controller's key and `language`.
    QString text(VoiceTexts::Message message, const QString& language = {}) const;
    // With `intel` false none at once; otherwise the reason when the
    // language is unsupported.
    static Task<std::optional<QString>> unavailableReason(QString language, bool intel,
                                                          std::function<Task<SpeechEngines::Resolved>(QString)> resolve);
    // Deletes the white space before full-width marks.
    static QString tidy(const QString& text);

    bool isDownloading(const QString& language) const { return m_downloading.contains(language); }

private:
    using Life = std::weak_ptr<bool>;

    QString recognitionLanguage() const;
    void startSession();
    Task<void> permissionTask(Life life);
    void startReady(double pressedAt);
    void noMicrophone(const std::exception_ptr& error);
    void denied(VoicePermission::Kind kind);
    Task<void> askTask(Life life);
    Task<void> intelTask(Life life, QString language);
    Task<void> watch(Life life, std::shared_ptr<Session> s, CancelToken token);
    Task<void> startTask(Life life, std::shared_ptr<Session> s);
    Task<void> begin(Life life, std::shared_ptr<Session> s);
    Task<void> downloadTask(Life life, QString language, std::function<Task<void>()> download);
    void showPartial(const QString& text, Session& s);
    Task<void> completion(Life life, std::shared_ptr<Session> s, std::optional<SharedResult<bool>> previous,
                          int generation, SharedResult<bool> done);
    Task<void> complete(Life life, std::shared_ptr<Session> s, int generation);
    Task<std::optional<QString>> finalText(Life life, std::shared_ptr<Session> s);
    void show(VoiceTexts::Message message, const QString& language = {});
    bool isCurrent(const Session& s) const { return session.get() == &s; }

    InputModel* m_model;
    Parts m_parts;
    std::function<bool()> m_prepareBar;
    std::function<bool()> m_barShown;
    std::function<void(const QString&)> m_notice;
    std::function<void()> m_keepBar;
    std::optional<SharedResult<bool>> m_finishing;
    std::set<VoicePermission::Kind> m_openedSettings;
    QSet<QString> m_downloading;
    QSet<QString> m_intelChecked;
    QSet<QString> m_saidStandIn;
    std::shared_ptr<bool> m_life = std::make_shared<bool>(true);
};
