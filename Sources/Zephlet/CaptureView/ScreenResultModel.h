#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

#include "Foundation/Async.h"
#include "Zephlet/Online/OnlineTranslation.h"

namespace Platform {
class TranslationSession;
}

// The translation state of one screen capture, on the main thread. The
// capture's view hands it the recognised paragraphs; it decides the source
// language, stops early for no text or text already in the user's
// language, and otherwise translates on the device and, with online
// translation on, online at the same time. What the user sees:
//  1. an online result that translated every paragraph wins, never a draft;
//  2. otherwise the on-device result is the base and each paragraph the
//     online pass did translate replaces it at the same position;
//  3. while the online result is still awaited, that is a draft;
//  4. when the on-device pass failed, whatever online gave is shown (the
//     rest empty); only with nothing at all does the work fail.
// The passes meet only in update(), which reads the latest state, so the
// order in which they finish does not matter. Late work of a model that is
// gone does nothing.
class ScreenResultModel : public QObject {
    Q_OBJECT
public:
    struct Phase {
        enum Kind { failed, recognizing, translating, done, sameLanguage, noText };
        Kind kind = recognizing;
        QString error; // failed only
        static Phase failure(QString text) { return {failed, std::move(text)}; }
        bool operator==(const Phase& other) const {
            return kind == other.kind && (kind != failed || error == other.error);
        }
    };

    // One request for an on-device pass. Each new one carries a new serial,
    // so two requests for the same direction still differ.
    struct Config {
        std::optional<QString> source; // none: no language was decided
        QString target;
        int serial = 0;
        bool operator==(const Config&) const = default;
    };

    // `online` may be null: the shared online translator.
    explicit ScreenResultModel(OnlineTranslation* online = nullptr, QObject* parent = nullptr);

    // Starts the work; called once, with the recognised paragraphs.
    void recognized(const QStringList& paragraphs);
    // The on-device pass over a session of `config()`'s direction.
    Task<void> run(std::shared_ptr<Platform::TranslationSession> session);
    // The on-device pass for the current config: a session of the
    // platform's engine. The engine cannot guess a language it was not
    // told, so without a decided source the user's foreign language serves
    // when it differs from the target; else the pass fails.
    Task<void> runConfigured();

    Phase phase() const { return m_phase; }
    const QStringList& originals() const { return m_originals; }
    const QStringList& translations() const { return m_translations; }
    const std::optional<Config>& config() const { return m_config; }
    bool draft() const { return m_draft; }
    const QString& notice() const { return m_notice; }
    const QString& targetLanguage() const { return m_targetLanguage; }
    const std::optional<QString>& detectedID() const { return m_detectedID; }
    bool waitingOnline() const { return m_waitingOnline; }
    bool localDeferred() const { return m_localDeferred; }

    // The paragraphs carry marks of the caller that must come through.
    bool keepsMarks = false;

    // Seams, with the program's defaults.
    // Whether the device translates the direction now (default: the
    // engine's status is installed; false without a source).
    std::function<Task<bool>(std::optional<QString> source, QString target)> localInstalled;
    // The source language of the joined paragraphs (default: the
    // recogniser's choice among the offered languages).
    std::function<std::optional<QString>(const QString& text)> sourceLanguage;
    // Whether online translation is on (default: the translator's answer).
    std::function<bool()> onlineOn;
    // The online pass (default: the translator's paragraph batch with the
    // keep-as-is glossary).
    std::function<Task<OnlineTranslation::Paragraphs>(QStringList paragraphs, QString from, QString to, bool marks)>
        translateOnline;
    // Whether finished results are printed, and where (default: with
    // "--print-result", to standard output, flushed at once).
    std::function<bool()> printsResults;
    std::function<void(const QByteArray&)> print;

    // The printed form of the pairs: the original, a line feed, the marker,
    // a space and the translation; pairs apart by an empty line.
    static QString printed(const QStringList& originals, const QStringList& translations, const QString& marker);

Q_SIGNALS:
    void phaseChanged();
    void translationsChanged();
    void configChanged();
    void draftChanged();
    void noticeChanged();

private:
    void startLocal();
    void localArrived(std::optional<QStringList> translations, QString error);
    void onlineArrived(const QList<std::optional<QString>>& results, std::optional<OnlineFailure> failure);
    bool onlineCoversAll() const;
    void update();
    void show(const QStringList& translations, bool draft);
    void setPhase(Phase phase);
    void setNotice(const QString& notice);
    void printForSelfTest(const QString& marker);
    static Task<void> onlinePass(QPointer<ScreenResultModel> self, QStringList paragraphs, QString from, QString to,
                                 bool marks);
    static Task<void> installedCheck(QPointer<ScreenResultModel> self, std::optional<QString> source, QString target);

    OnlineTranslation& m_online;
    Phase m_phase;
    QStringList m_originals;
    QStringList m_translations;
    std::optional<Config> m_config;
    bool m_draft = false;
    QString m_notice;
    std::optional<QString> m_detectedID;
    std::optional<QStringList> m_local;
    std::optional<QString> m_localError;
    bool m_waitingOnline = false;
    std::optional<QList<std::optional<QString>>> m_onlineResults;
    bool m_localDeferred = false;
    double m_startedAt = 0;
    QString m_targetLanguage;
    int m_serial = 0;
};
