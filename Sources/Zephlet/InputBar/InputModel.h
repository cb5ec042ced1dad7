#pragma once

#include <QHash>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QRectF>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <tuple>

#include "Foundation/Async.h"
#include "Foundation/Scheduler.h"
#include "Platform/OnDeviceTranslation.h"
#include "Zephlet/Core/Tone.h"
#include "Zephlet/Core/ToneOff.h"
#include "Zephlet/Online/OnlineFailure.h"
#include "Zephlet/Online/OnlineTranslation.h"
#include "Zephlet/Text/Glossary/GlossaryOutcome.h"
#include "Zephlet/Text/Glossary/UserGlossary.h"
#include "Zephlet/Text/TranslationText.h"
#include "Zephlet/Tone/ToneMemory.h"

class QLocale;
class Prefs;

namespace Platform {
class Clock;
}

// The input bar's model: the typed text, its live translation, the
// language packs of the pair, and the commit that hands the translation to
// the application. One lives as long as the program, on the main thread;
// the views observe its change signals and call its operations.
//
// Typing flow: every change of the source text cancels the pending
// request; 0.4 s after the last change the text's language is determined
// and the on-device translation is asked for. A result counts only while it
// belongs to the text and the language pair still asked for: anything
// older is dropped without a trace. Text already in the foreign language is
// kept as its own translation.
//
// Online translation (when the user switched it on) runs beside the
// device's: a sentence goes out 0.8 s after the last edit unless it is too
// long, the network is down, the bar rests after a failure or the day's
// allowance is used; a current answer takes the place of the on-device
// translation, failures become notices (each once until online works again)
// and a miss the status line and the tone badge explain. Under the
// translation a back line shows it translated back, online after an online
// translation, else on the device; a back-translation whose numbers or
// weekdays differ is flagged. A tone change translates the sentence again
// online, at once or, for quick presses of the next-tone key, once for the
// last tone.
class InputModel : public QObject {
    Q_OBJECT
public:
    // Waits, in seconds.
    struct Timing {
        double local = 0.4;          // source change to the on-device request
        double online = 0.8;         // source change to the online request
        double commitWait = 1.5;     // a commit waiting for an expected online translation
        double downloadPrompt = 1.5; // before the language-pack download is offered
        double slowNote = 2.5;       // before the online translation counts as slow
        double toneCycle = 0.4;      // tone presses in quick succession
    };

    // One availability check of the pair (source language to the foreign
    // one, and back).
    struct PackCheck {
        QString pair; // the pair key the check was made for
        Platform::PackAvailability availability;
        std::optional<Platform::PackAvailability> back;
        bool operator==(const PackCheck&) const = default;
    };

    // Why an online translation did not come.
    enum class OnlineMiss { later, tomorrow, tooLong, monthLimit };
    // The status line's words for a miss.
    static QString missMessage(OnlineMiss miss);
    // The miss an online failure stands for.
    static OnlineMiss missFor(OnlineFailure failure);

    // A notice about on-device translation for the status line. `miss`
    // counts for the first three kinds only, `package` (the system package
    // that brings the pair's language data, when known) for needsDownload.
    struct LocalNotice {
        enum class Kind { onlineOnly, downloadToContinue, missed, needsDownload, unsupported, error, onlineOnlyOff };
        LocalNotice(Kind kind = Kind::error, OnlineMiss miss = OnlineMiss::later, QString package = {})
            : kind(kind), miss(miss), package(std::move(package)) {}
        Kind kind;
        OnlineMiss miss;
        QString package;
        QString message() const;
        bool operator==(const LocalNotice&) const = default;
    };

    // What the status line says about the glossary: it needs an online
    // translation the bar does not show, or a term seems not to have been
    // applied (its target none for a term kept as written).
    struct GlossaryLine {
        enum class Kind { needsOnline, missed };
        Kind kind = Kind::needsOnline;
        QString source;
        std::optional<QString> target;
        bool online = false; // the translation on show came online
        bool operator==(const GlossaryLine&) const = default;
    };

    // The latest on-device result, kept even while an online one shows.
    struct LocalDraft {
        QString text;
        QString translation;
        GlossaryOutcome glossary;
    };

    // The languages of the on-device session. Every request for the same
    // pair raises the generation instead of making a new configuration; a
    // new generation runs the session again.
    struct SessionConfig {
        QString source;
        QString target;
        int generation = 0;
        bool operator==(const SessionConfig&) const = default;
    };

    // What the model works with; a null member means the program's own
    // (the shared settings store, the shared online translator, the
    // platform's on-device translation and clock).
    struct Services {
        Prefs* prefs = nullptr;
        OnlineTranslation* online = nullptr;
        Platform::OnDeviceTranslation* translator = nullptr;
        Platform::Clock* clock = nullptr;
    };

    explicit InputModel(Prefs* prefs = nullptr, OnlineTranslation* online = nullptr, QObject* parent = nullptr);
    explicit InputModel(Services services, QObject* parent = nullptr);
    ~InputModel() override;

    // Checks the pair's language packs (warming a usable pair's engine) and
    // loads the languages detection may choose; once, when the program is
    // sure to run, so a copy that quits at launch leaves no engine work
    // behind.
    void start();

    Prefs& prefs() const { return *m_prefs; }
    OnlineTranslation& online() const { return *m_online; }
    Platform::OnDeviceTranslation& translator() const;

    Timing timing;

    // --- Hooks, with the program's defaults. ---

    // The current date, for the day of a download offer.
    std::function<QDateTime()> now;
    // Availability of one direction (default: the on-device translator's).
    std::function<Task<Platform::PackAvailability>(QString source, QString target)> languagePack;
    // The languages detection may choose (default: the on-device
    // translator's languages).
    std::function<Task<QStringList>()> loadLanguages;
    // Whether an input method is composing text in the bar (no detection
    // meanwhile). Default: never.
    std::function<bool()> isComposing;
    // How many glossary entries a translation uses.
    std::function<int()> glossaryLimit;
    // One sentence online (default: the online translator's).
    std::function<Task<OnlineTranslation::Sentence>(QString text, QString from, QString to, Tone tone,
                                                    UserGlossary glossary)>
        translateOnline;
    // A translation back into the typed language online (default: the
    // online translator's); none when it failed.
    std::function<Task<std::optional<QString>>(QString text, QString from, QString to)> backTranslateOnline;

    std::function<void(const QString&)> onCommit = [](const QString&) {};
    std::function<void()> onCancel = [] {};
    std::function<void()> onScreenHint = [] {};
    std::function<void()> onToneBadge = [] {};

    // --- Text and the shown translation. ---

    QString source() const { return m_source; }
    // The view's (and dictation's, the paste box's) write of the typed
    // text; a change starts the typing flow.
    void setSource(const QString& text);
    QString translation() const { return m_translation; }
    // Shows a translation: not edited, not online, no tone.
    void setTranslation(const QString& text, const GlossaryOutcome& glossary = GlossaryOutcome::none());
    // The user's own edit of the translation line.
    void userEditedTranslation(const QString& text);
    bool translationIsDraft() const { return m_translationIsDraft; }
    bool waitingOnline() const { return m_waitingOnline; }
    QString localFailedFor() const { return m_localFailedFor; }
    QString notice() const { return m_notice; }
    void setNotice(const QString& text);
    bool translationEdited() const { return m_translationEdited; }
    QString filledNote() const { return m_filledNote; }
    void setFilledNote(const QString& text);
    bool editingTranslation() const { return m_editingTranslation; }
    void setEditingTranslation(bool editing);
    const GlossaryOutcome& translationGlossary() const { return m_translationGlossary; }
    QString translatedFor() const { return m_translatedFor; }
    bool showingOnline() const { return m_showingOnline; }
    std::optional<Tone> translatedTone() const { return m_translatedTone; }
    const std::optional<LocalDraft>& localDraft() const { return m_localDraft; }

    // The back line: the translation translated back into the typed
    // language. Setting it (also the views' write) re-checks it against the
    // typed sentence (backLooksOff).
    QString backTranslation() const { return m_backTranslation; }
    void setBackTranslation(const QString& text);
    // The back-translation seems to differ in meaning (numbers, weekdays,
    // kept words) from what was typed.
    bool backLooksOff() const { return m_backLooksOff; }
    // The translation whose online back-translation is awaited.
    QString backWaitingFor() const { return m_backWaitingFor; }
    // The translation whose back-translation could be made neither online
    // nor on the device; backFailedMessage() says so on the back line.
    QString backFailedFor() const { return m_backFailedFor; }
    static QString backFailedMessage();
    // The back line has something to show: a back-translation, a wait or
    // a failure.
    bool showsBackLine() const;
    // The on-device back session (foreign language to the typed one); a
    // new generation runs it again.
    const std::optional<SessionConfig>& backConfig() const { return m_backConfig; }
    // The translation whose on-device back-translation is awaited.
    QString backPending() const { return m_backPending; }

    // --- The on-device request. ---

    const std::optional<SessionConfig>& config() const { return m_config; }
    QString pendingText() const { return m_pendingText; }
    QString localDeferredFor() const { return m_localDeferredFor; }

    // --- Language packs. ---

    const std::optional<PackCheck>& pack() const { return m_pack; }
    QString downloadSkippedFor() const { return m_downloadSkippedFor; }
    // The package whose installation was last offered (empty when none).
    QString downloadOffer() const { return m_downloadOffer; }
    // None when the current pair has not been checked, else whether its
    // pack is installed; the same for the way back.
    std::optional<bool> localPackInstalled() const;
    std::optional<bool> localBackPackInstalled() const;
    // The source language, "→" and the foreign language.
    QString pairKey() const;
    // "yyyy-MM-dd" of the date in the local time zone.
    static QString day(const QDateTime& date);

    // --- Source language. ---

    QString sourceID() const { return m_sourceID; }
    std::optional<QString> lastSentenceLanguage() const { return m_lastSentenceLanguage; }
    const QStringList& detectable() const { return m_detectable; }

    // --- Online translation. ---

    QString onlineMissed() const { return m_onlineMissed; }
    OnlineMiss onlineMissedWhy() const { return m_onlineMissedWhy; }
    std::optional<OnlineFailure> onlineMissedFailure() const { return m_onlineMissedFailure; }
    QString onlineExpected() const { return m_onlineExpected; }
    Tone onlineExpectedTone() const { return m_onlineExpectedTone; }
    // The sentence whose online request has passed the slow mark.
    QString onlineSlowFor() const { return m_onlineSlowFor; }
    // Whether online translation may be used now: a provider exists and
    // the user switched it on.
    bool onlineUsable() const;

    // --- Commit and dictation. ---

    std::optional<QString> pendingCommit() const { return m_pendingCommit; }
    struct CommittedOnline {
        bool online = false;
        std::optional<Tone> tone;
    };
    struct CommittedGlossary {
        GlossaryOutcome outcome;
        bool online = false;
    };
    const CommittedOnline& committedOnline() const { return m_committedOnline; }
    const std::optional<CommittedGlossary>& committedGlossary() const { return m_committedGlossary; }
    bool voiceListening() const { return m_voiceListening; }
    // Set while the bar serves a field whose kind could not be read (it may
    // be a password field): typed text goes online only once committed;
    // the device still translates as the user types. Kept across reset().
    void setOnlineHeld(bool held) { m_onlineHeld = held; }
    bool onlineHeld() const { return m_onlineHeld; }
    void setVoiceListening(bool listening);

    // --- Tone and target application. ---

    // The bar's tone (toneChanged tells) and why it did not take effect for
    // the text on screen (toneOffChanged, kept by refreshDraft).
    Tone tone = Tone::chat;
    std::optional<ToneOff> toneOff() const { return m_toneOff; }
    void setToneOff(std::optional<ToneOff> off);
    // Why the chosen tone does not show in the translation now.
    std::optional<ToneOff> toneOffNow() const;
    // A coalesced tone change waits for the last quick press.
    bool toneChangePending() const { return m_toneChangePending; }
    std::optional<QString> targetBundleID;
    std::optional<QString> targetAppName;
    // The tone badge's frame in the bar's view; zero while not laid out.
    QRectF toneBadgeFrame;
    ToneMemory& toneMemory() { return m_toneMemory; }
    std::optional<QString> frontBundleID() const { return m_frontBundleID; }
    QString frontAppName() const { return m_frontAppName; }

    // --- Presentation, written by the delegate and the views. ---
    // Whoever writes these plain fields emits presentationChanged() after
    // (the bar's views redraw on it).

    int focusRequest() const { return m_focusRequest; }
    void requestFocus();
    bool singleLayer = false;
    QString singleNote;
    bool singleHintOn = false;
    bool screenHintOn = false;
    bool hovering = false;
    QList<QRectF> dragExcluded;
    bool coveringProbe = false;

    // --- The status line. ---

    // The notice about on-device translation that applies now.
    std::optional<LocalNotice> localNoticeNow() const;
    // What the glossary line says now.
    std::optional<GlossaryLine> glossaryLine() const;
    // The line under the translation: the on-device notice, the online
    // notice and the glossary line (statusLineChanged tells).
    QString statusLine() const { return m_statusLine; }
    // "source → target" in the interface language ("←" when it is written
    // right to left).
    QString direction() const;
    // The bar's hint, preceded by the direction once a translation shows.
    QString hintWithDirection(const QString& hint) const;
    // The arrow between the two languages for an interface locale.
    static QString directionArrow(const QLocale& locale);

    // --- Queries. ---

    // Something to commit: typed text, or an edited translation.
    bool hasText() const;
    // The shown translation belongs to the text as it is now.
    bool translationIsCurrent() const;
    // The sentence is not empty.
    bool typed() const;
    // The typed sentence: the source trimmed of white space, empty when
    // nothing in it shows (only zero-width or other invisible characters).
    QString sentence() const;

    // --- Operations. ---

    // Asks for the on-device translation of a trimmed text.
    void requestTranslation(const QString& text);
    // Sets the on-device session's configuration, or renews it for the
    // same pair; either way the session runs again on the next turn.
    void startLocalSession();
    // Determines the language of a text (kept in sourceID).
    void noteSource(const QString& text);
    // Whether the text is already in the foreign language.
    bool alreadyTarget(const QString& text);
    // Shows the text itself as its translation.
    void keepOriginal(const QString& text);
    void languagesChanged(const QString& native, const QString& foreign, const QString& typing);
    // Clears the bar for the next text, keeping the language and tone.
    void reset();
    // The bar was armed: the on-device engine of a usable pair starts now,
    // while the user types, rather than at launch (its programs hold about
    // 100 MiB and rest after a quiet spell). At most once a minute a pair.
    void warmLocal();
    void noteFrontApp(const std::optional<QString>& bundleID, const QString& appName);
    // The target application: takes its remembered tone.
    void setTarget(const std::optional<QString>& bundleID);
    // A new target application with its name.
    void setTargetApp(const std::optional<QString>& bundleID, const std::optional<QString>& appName);

    // Starts an availability check of the pair; `then` runs after its result
    // was stored (not when a later check overtook it).
    void checkLanguagePack(const QString& source, const QString& foreign, std::function<void()> then = {});

    // Return: commits now, or waits for the text's translation.
    void commit();
    void showFilled(double seconds);
    void setSourceFromVoice(const QString& text, bool online);

    // The online half. scheduleOnline starts the online path of a
    // trimmed sentence (after the debounce unless `immediately`) or records
    // why it cannot go online.
    void scheduleOnline(const QString& text, bool immediately);
    void startOnline(const QString& text);
    void onlineFinished(const OnlineTranslation::Sentence& result, const QString& text, Tone tone,
                        const QString& glossaryPrint);
    QString glossaryPrint(const QString& text) const;
    // The shown translation carries the tone wanted now.
    bool translationToneMatches() const;
    void refreshDraft();

    // The back line: online after an online translation, on the device
    // after an on-device one or an edit (at once, or 0.4 s after the last
    // edit).
    void requestOnlineBack();
    void scheduleBackTranslation(bool immediately);
    void requestBackTranslation(const QString& text);

    // Sets the bar's tone, remembers it for the target application and
    // translates again: at once, or when coalescing 0.4 s after the last of
    // quick presses (toneChosen tells of every choice).
    void chooseTone(Tone tone, bool coalesce);
    // Applies a tone change to the shown translation: asks online in the
    // wanted tone, and withdraws a translation made in another one.
    void applyToneChange();

    // The status menu's tone line for the front application (identifier,
    // name, tone): none while tones do not apply (no online provider, or
    // online translation not chosen) or the front application is unknown.
    std::optional<std::tuple<QString, std::optional<QString>, Tone>> statusMenuTone() const;

    // The interface locale: the interface language with the system's
    // region, taken at first use and kept for the run.
    static const QLocale& uiLocale();

Q_SIGNALS:
    void sourceChanged(const QString& source);
    void translationChanged(const QString& translation);
    void backTranslationChanged(const QString& backTranslation);
    void filledNoteChanged(const QString& note);
    void translationIsDraftChanged();
    void waitingOnlineChanged();
    void localFailedForChanged();
    void noticeChanged();
    void translationEditedChanged();
    void translationGlossaryChanged();
    void editingTranslationChanged();
    void backWaitingForChanged();
    void configChanged();
    void packChanged();
    void downloadSkippedForChanged();
    // The installation of a language package was offered (the package).
    void downloadOffered(const QString& package);
    void sourceIDChanged();
    void onlineMissedChanged();
    void voiceListeningChanged();
    void focusRequested();
    // singleLayer, singleNote, singleHintOn, screenHintOn, hovering or
    // coveringProbe changed.
    void presentationChanged();
    void toneChanged();
    void toneOffChanged();
    void backLooksOffChanged();
    void backFailedForChanged();
    void backConfigChanged();
    void statusLineChanged();
    // The user chose a tone: translate again (after further changes when
    // `coalesce`).
    void toneChosen(Tone tone, bool coalesce);

private:
    template <typename T>
    static bool assign(T& field, const T& value) {
        if (field == value) return false;
        field = value;
        return true;
    }
    void setTranslationText(const QString& text);
    void setTranslationEdited(bool edited);
    void setTranslationGlossary(const GlossaryOutcome& glossary);
    void setLocalFailedFor(const QString& text);
    void setDownloadSkippedFor(const QString& text);
    void setOnlineMissed(const QString& text);
    void setSourceID(const QString& id);
    void setBackWaitingFor(const QString& text);
    void setPack(std::optional<PackCheck> check);

    QString foreign() const;
    double monotonic() const;
    // Whole milliseconds since a monotonic reading, for log fields.
    QString msSince(double start) const;
    // The tone an online translation is asked in now.
    Tone wantedTone() const;
    // Runs `work` after `seconds` unless cancelled or the model is gone.
    Platform::TimerHandle after(double seconds, std::function<void(InputModel&)> work);

    // The typing flow after a change of `source`.
    void sourceEdited();
    void followSource();
    // Runs the session of the current configuration on the next turn.
    void scheduleRun();
    std::shared_ptr<Platform::TranslationSession> sessionFor(const QString& source, const QString& target);
    Task<void> run(std::shared_ptr<Platform::TranslationSession> session);
    // Glossary and term protection around the session's translation; the
    // result goes to localTranslated unless it is stale by then.
    Task<void> translateLocally(QString text, QString from, QString to, TranslationText::Single translate);
    void localTranslated(const QString& translation, const QString& text, const GlossaryOutcome& glossary);
    void localFailed(const QString& text, const Platform::TranslationFailure& failure);
    // Whether a result made for this pair may still be shown.
    bool configIs(const QString& source, const QString& target) const;

    // The download-offer rules of a request whose pack can be installed.
    void offerOrDefer(const QString& text);
    void offerPackage(const QString& package);
    // The notice that names a package to install.
    static QString installNotice(const QString& package);
    void storePack(PackCheck check);
    void warmUp(const QString& source, const QString& target);

    void finishCommit(const QString& text);
    void commitWaitExpired(const QString& text);
    // The end of the longer wait for an online translation.
    void commitWaitOver(const QString& text);
    // Gives up on the online translation of a waiting commit.
    void commitWithoutOnline(const QString& text);
    double longerWait(const QString& text) const;

    // Why the sentence cannot go online now, if it cannot.
    std::optional<OnlineFailure> onlineBlock(const QString& text);
    // Shows a failure's notice (about the sentence `text`) when it is due.
    void noticeFailure(OnlineFailure failure, const QString& text);
    // A notice said of another sentence than the one typed now ends.
    void endNoticeOfOtherText();
    void recordMiss(const QString& text, OnlineMiss why, std::optional<OnlineFailure> failure);
    bool dropOtherToneTranslation(const QString& text);

    // The back line.
    bool backApplies() const;
    void onlineBackArrived(const QString& text, const std::optional<QString>& back);
    void scheduleBackRun();
    Task<void> runBack(std::shared_ptr<Platform::TranslationSession> session);
    void localBackArrived(const QString& text, const QString& back);
    void localBackFailed(const QString& text, const Platform::TranslationFailure& failure);
    void showBack(const QString& back, const QString& forText);
    void setBackFailedFor(const QString& text);

    // Recomputes the status line (after any change it reads).
    void refreshStatus();
    // The two languages count as one.
    bool sameLanguage() const;

    static void printResult(const QString& mark, const QString& text);

    Prefs* m_prefs;
    OnlineTranslation* m_online;
    Platform::OnDeviceTranslation* m_translator;
    Platform::Clock* m_clock;

    // Text and the shown translation.
    QString m_source;
    QString m_translation;
    bool m_translationIsDraft = false;
    bool m_waitingOnline = false;
    QString m_localFailedFor;
    QString m_notice;
    QString m_noticeFor; // the sentence the notice is about; empty when about none
    bool m_translationEdited = false;
    QString m_filledNote;
    Platform::TimerHandle m_filledNoteTimer;
    bool m_editingTranslation = false;
    QString m_translatedFor;
    bool m_showingOnline = false;
    std::optional<Tone> m_translatedTone;
    std::optional<LocalDraft> m_localDraft;
    GlossaryOutcome m_translationGlossary;

    // The on-device request.
    QString m_localDeferredFor;
    std::optional<SessionConfig> m_config;
    QString m_pendingText;
    double m_requestedAt = 0; // monotonic seconds
    Platform::TimerHandle m_debounce;
    bool m_runPosted = false;
    std::shared_ptr<Platform::TranslationSession> m_session;

    // Language packs.
    std::optional<PackCheck> m_pack;
    int m_packCheckID = 0;
    QString m_downloadSkippedFor;
    QString m_downloadOffer;
    Platform::TimerHandle m_downloadPromptTask;
    QHash<QString, double> m_warmedAt; // pair key -> monotonic seconds
    bool m_warmWanted = false;         // the bar has been armed

    // Source language.
    QList<QMetaObject::Connection> m_pairWatch;
    QString m_sourceID;
    QString m_sourceFor;
    std::optional<QString> m_lastSentenceLanguage;
    QStringList m_detectable;

    // Online translation.
    QString m_onlineMissed;
    OnlineMiss m_onlineMissedWhy = OnlineMiss::later;
    std::optional<OnlineFailure> m_onlineMissedFailure;
    QString m_onlineExpected;
    Platform::TimerHandle m_onlineDebounce;
    QString m_onlineSlowFor;
    Platform::TimerHandle m_slowTimer;
    Tone m_onlineExpectedTone = Tone::chat;
    QString m_translatedGlossaryPrint;

    // Back-translation.
    QString m_backTranslation;
    QString m_backShownFor; // the translation the shown back-translation belongs to
    bool m_backLooksOff = false;
    QString m_backWaitingFor;
    std::optional<SessionConfig> m_backConfig;
    QString m_backPending;
    double m_backRequestedAt = 0; // monotonic seconds
    Platform::TimerHandle m_backDebounce;
    bool m_backRunPosted = false;
    std::shared_ptr<Platform::TranslationSession> m_backSession;
    QString m_backDeferredFor;     // the device waits for the online back of this translation
    QString m_backOnlineFailedFor; // its online back-translation gave nothing
    QString m_backFailedFor;

    QString m_statusLine;

    // Tone and target application.
    std::optional<ToneOff> m_toneOff;
    ToneMemory m_toneMemory;
    std::optional<QString> m_frontBundleID;
    QString m_frontAppName;
    Platform::TimerHandle m_toneDebounce;
    bool m_toneChangePending = false;

    // Commit and dictation.
    std::optional<QString> m_pendingCommit;
    Platform::TimerHandle m_commitTimer;
    CommittedOnline m_committedOnline;
    std::optional<CommittedGlossary> m_committedGlossary;
    bool m_voiceListening = false;
    bool m_onlineHeld = false;
    std::optional<QString> m_voiceHandled;

    int m_focusRequest = 0;
    bool m_started = false;
};
