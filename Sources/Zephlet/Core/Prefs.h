#pragma once

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

#include "Zephlet/Core/GlossaryEntry.h"
#include "Zephlet/Core/HotKey.h"
#include "Zephlet/Core/Tone.h"

class Defaults;

// The input bar's offset from its automatic position after the user
// dragged it, in points.
struct BarSpot {
    double dx = 0;
    double dy = 0;
    bool operator==(const BarSpot&) const = default;
};

// The last installed update, as the update hook left it.
struct JustUpdated {
    QString version;
    QString notes;
    bool operator==(const JustUpdated&) const = default;
};

// The program's settings store: every user setting as a property that
// notifies on change, read once when the store is made and written back to
// its Defaults on every set. Main thread only; the static functions take
// their Defaults and may run on any thread.
//
// Setters always write the value (choosing the pair the system would give
// still fixes it); the change signal fires only when the value differs.
class Prefs final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString nativeLanguage READ nativeLanguage WRITE setNativeLanguage NOTIFY nativeLanguageChanged)
    Q_PROPERTY(QString foreignLanguage READ foreignLanguage WRITE setForeignLanguage NOTIFY foreignLanguageChanged)
    Q_PROPERTY(QString typingSource READ typingSource WRITE setTypingSource NOTIFY typingSourceChanged)
    Q_PROPERTY(bool backTranslation READ backTranslation WRITE setBackTranslation NOTIFY backTranslationChanged)
    Q_PROPERTY(KeyCombo inputBarHotKey READ inputBarHotKey WRITE setInputBarHotKey NOTIFY inputBarHotKeyChanged)
    Q_PROPERTY(KeyCombo screenHotKey READ screenHotKey WRITE setScreenHotKey NOTIFY screenHotKeyChanged)
    Q_PROPERTY(KeyCombo watchHotKey READ watchHotKey WRITE setWatchHotKey NOTIFY watchHotKeyChanged)
    Q_PROPERTY(bool watchEnabled READ watchEnabled WRITE setWatchEnabled NOTIFY watchEnabledChanged)
    Q_PROPERTY(KeyCombo voiceHotKey READ voiceHotKey WRITE setVoiceHotKey NOTIFY voiceHotKeyChanged)
    Q_PROPERTY(bool voiceEnabled READ voiceEnabled WRITE setVoiceEnabled NOTIFY voiceEnabledChanged)
    Q_PROPERTY(KeyCombo toneHotKey READ toneHotKey WRITE setToneHotKey NOTIFY toneHotKeyChanged)
    Q_PROPERTY(bool toneHotKeyEnabled READ toneHotKeyEnabled WRITE setToneHotKeyEnabled NOTIFY toneHotKeyEnabledChanged)
    Q_PROPERTY(QList<GlossaryEntry> userGlossary READ userGlossary WRITE setUserGlossary NOTIFY userGlossaryChanged)
    Q_PROPERTY(double fillLinger READ fillLinger WRITE setFillLinger NOTIFY fillLingerChanged)
    Q_PROPERTY(bool analyticsEnabled READ analyticsEnabled WRITE setAnalyticsEnabled NOTIFY analyticsEnabledChanged)
    Q_PROPERTY(bool onboardingCompleted READ onboardingCompleted WRITE setOnboardingCompleted NOTIFY
                   onboardingCompletedChanged)
    Q_PROPERTY(std::optional<bool> onlineTranslation READ onlineTranslation WRITE setOnlineTranslation NOTIFY
                   onlineTranslationChanged)
    Q_PROPERTY(QString uiLanguage READ uiLanguage WRITE setUILanguage NOTIFY uiLanguageChanged)

public:
    // Reads every setting from `defaults`, which must outlive the store.
    // Records the install month and stores any missing hot key at once.
    explicit Prefs(Defaults& defaults, QObject* parent = nullptr);

    // The program's store, over Defaults::standard(); made on first use.
    // The entry point makes it before anything else touches the settings.
    // When the standard store is replaced (tests), the next call makes one
    // over the new store; those made before stay for whoever holds them.
    static Prefs& shared();

    // Runs when the user switches usage statistics off, with the store the
    // switch lives in, so the statistics can drop what they gathered
    // (Analytics::connectToCore sets it). Main thread.
    using OptOutHandler = void (*)(Defaults& defaults);
    static void setOptOutHandler(OptOutHandler handler);

    Defaults& defaults() const { return m_defaults; }

    // The allowed linger times in seconds: 0, 0.5, 1, 1.5, 2, 3, 4, 5.
    static const QList<double>& fillLingerSteps();
    // Index of the step nearest to `seconds`; a tie goes to the smaller.
    static int fillLingerStep(double seconds);

    // The user's pair that follows the system's preferred languages.
    struct LanguagePair {
        QString native;
        QString foreign;
        bool operator==(const LanguagePair&) const = default;
    };
    static LanguagePair languagesFollowingSystem(const QStringList& preferred);

    // The month of the first launch, "yyyy-MM" in UTC; recorded on first
    // call. Recording it also settles the hot-key defaults first, since a
    // stored month marks the install as not fresh: whoever records it
    // first, the fresh-install rule still sees a fresh install.
    static QString installMonth(Defaults& defaults, const QDateTime& now);
    static std::optional<JustUpdated> justUpdated(Defaults& defaults);

    // The default combination of a hot key, fresh install or not: the first
    // of its candidates (DefaultHotKeys).
    static KeyCombo defaultHotKey(HotKeyID id, bool freshInstall);
    // The settings key that stores a hot key ("inputBarHotKey", ...).
    static QString settingKey(HotKeyID id);

    QString nativeLanguage() const { return m_nativeLanguage; }
    QString foreignLanguage() const { return m_foreignLanguage; }
    QString typingSource() const { return m_typingSource; }
    bool backTranslation() const { return m_backTranslation; }
    KeyCombo inputBarHotKey() const { return hotKey(HotKeyID::inputBar); }
    KeyCombo screenHotKey() const { return hotKey(HotKeyID::screenTranslate); }
    KeyCombo watchHotKey() const { return hotKey(HotKeyID::watch); }
    bool watchEnabled() const { return m_watchEnabled; }
    KeyCombo voiceHotKey() const { return hotKey(HotKeyID::voice); }
    bool voiceEnabled() const { return m_voiceEnabled; }
    KeyCombo toneHotKey() const { return hotKey(HotKeyID::nextTone); }
    bool toneHotKeyEnabled() const { return m_toneHotKeyEnabled; }
    QList<GlossaryEntry> userGlossary() const { return m_userGlossary; }
    // How many stored glossary entries could not be read (another version's
    // or a hand-edited file's). They are not in userGlossary() and are
    // written back as they were, wherever the list is written.
    int unreadableGlossaryEntries() const { return int(m_glossaryUnread.size()); }
    // The entries whose texts held controls or direction overrides when
    // the glossary was read; they are shown and used without them (and
    // written so at the next change).
    const QList<QUuid>& glossaryCleanedAtLoad() const { return m_glossaryCleaned; }
    // A stored glossary element that does not read as an entry, kept to be
    // written back after the entry it followed (none: at the start).
    struct UnreadGlossaryEntry {
        std::optional<QUuid> after;
        QJsonValue stored;
    };
    // Each entry's stored form as last written, by id, with the entry it
    // was made from.
    using EncodedGlossary = QHash<QUuid, QPair<GlossaryEntry, QJsonObject>>;
    double fillLinger() const { return m_fillLinger; }
    bool analyticsEnabled() const { return m_analyticsEnabled; }
    bool onboardingCompleted() const { return m_onboardingCompleted; }
    std::optional<bool> onlineTranslation() const { return m_onlineTranslation; }
    QString uiLanguage() const { return m_uiLanguage; }

    KeyCombo hotKey(HotKeyID id) const;

    void setNativeLanguage(const QString& value);
    void setForeignLanguage(const QString& value);
    void setTypingSource(const QString& value);
    void setBackTranslation(bool value);
    void setInputBarHotKey(const KeyCombo& value) { setHotKey(HotKeyID::inputBar, value); }
    void setScreenHotKey(const KeyCombo& value) { setHotKey(HotKeyID::screenTranslate, value); }
    void setWatchHotKey(const KeyCombo& value) { setHotKey(HotKeyID::watch, value); }
    void setWatchEnabled(bool value);
    void setVoiceHotKey(const KeyCombo& value) { setHotKey(HotKeyID::voice, value); }
    void setVoiceEnabled(bool value);
    void setToneHotKey(const KeyCombo& value) { setHotKey(HotKeyID::nextTone, value); }
    void setToneHotKeyEnabled(bool value);
    void setUserGlossary(const QList<GlossaryEntry>& value);
    void setFillLinger(double value);
    // Switching statistics off discards the collected counters before
    // this returns.
    void setAnalyticsEnabled(bool value);
    void setOnboardingCompleted(bool value);
    // No choice (nothing) removes the stored key.
    void setOnlineTranslation(std::optional<bool> value);
    // Puts the interface language into effect for the next interface
    // objects (and the next launch).
    void setUILanguage(const QString& value);

    void setHotKey(HotKeyID id, const KeyCombo& value);

    // typingSource unless it is "auto" or empty (then: detect).
    std::optional<QString> fixedTypingSource() const;

    // The remembered bar position for an application.
    std::optional<BarSpot> barSpot(const std::optional<QString>& bundleID) const;
    // No spot forgets the application's entry; no bundle identifier does
    // nothing.
    void setBarSpot(const std::optional<BarSpot>& spot, const std::optional<QString>& bundleID);

    // The day a language-pack download was last offered for a pair.
    std::optional<QString> downloadAskedDay(const QString& pairKey) const;
    void setDownloadAskedDay(const QString& day, const QString& pairKey);

    // The tone remembered for an application under "toneByApp" (the tone
    // memory writes it); nothing when the stored text names no tone.
    std::optional<Tone> tone(const QString& bundleID) const;

Q_SIGNALS:
    void nativeLanguageChanged();
    void foreignLanguageChanged();
    void typingSourceChanged();
    void backTranslationChanged();
    void inputBarHotKeyChanged();
    void screenHotKeyChanged();
    void watchHotKeyChanged();
    void watchEnabledChanged();
    void voiceHotKeyChanged();
    void voiceEnabledChanged();
    void toneHotKeyChanged();
    void toneHotKeyEnabledChanged();
    void userGlossaryChanged();
    void fillLingerChanged();
    void analyticsEnabledChanged();
    void onboardingCompletedChanged();
    void onlineTranslationChanged();
    void uiLanguageChanged();

private:
    void emitHotKeyChanged(HotKeyID id);


    Defaults& m_defaults;
    QString m_nativeLanguage;
    QString m_foreignLanguage;
    QString m_typingSource;
    bool m_backTranslation = true;
    KeyCombo m_hotKeys[5];
    bool m_watchEnabled = true;
    bool m_voiceEnabled = true;
    bool m_toneHotKeyEnabled = true;
    QList<GlossaryEntry> m_userGlossary;
    QList<UnreadGlossaryEntry> m_glossaryUnread;
    QList<QUuid> m_glossaryCleaned;
    EncodedGlossary m_glossaryEncoded;
    double m_fillLinger = 1;
    bool m_analyticsEnabled = false;
    bool m_onboardingCompleted = false;
    std::optional<bool> m_onlineTranslation;
    QString m_uiLanguage;
};
