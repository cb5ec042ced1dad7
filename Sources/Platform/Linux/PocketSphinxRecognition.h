#pragma once

#include <QSet>

#include <mutex>

#include "Platform/SpeechDecoderPool.h"
#include "Platform/SpeechRecognition.h"

namespace Platform::Linux {

// The on-device recogniser of Linux: pocketsphinx. Models: the US-English
// model of the Debian package pocketsphinx-en-us, and the user's own in
// $XDG_DATA_HOME/zephlet/speech/<locale>/, where a model.json names the
// acoustic folder ("acoustic"), the language model ("languageModel") and the
// dictionary ("dictionary"), relative to that folder.
class PocketSphinxRecognition final : public SpeechRecognition {
public:
    // Where one model's three parts are.
    struct ModelFiles {
        QString acoustic;
        QString languageModel;
        QString dictionary;
    };

    // `systemFolder`: pocketsphinx's model folder; `userFolder`: the user's
    // models (defaults: the Debian paths and the XDG data folder).
    PocketSphinxRecognition(QString systemFolder = {}, QString userFolder = {});

    SpeechModelStatus status(const QString& locale) override;
    Task<void> install(const QString& locale) override;
    std::shared_ptr<SpeechDecoder> borrow(const QString& locale) override { return m_pool.borrow(locale); }
    QStringList takeSkipped() override;

    // The model files for the locale, when it is installed.
    std::optional<ModelFiles> model(const QString& locale);
    int loads() const { return m_pool.loads(); }
    bool isLoaded(const QString& locale) const { return m_pool.isLoaded(locale); }

    // Loads a decoder over the files; null when pocketsphinx refuses them.
    static std::unique_ptr<SpeechDecoder> load(const ModelFiles& files);

    // Loads the model in a process of its own (the program next to this one,
    // or $ZL_SPEECH_CHECK); why it cannot be used, or nothing when it loads.
    static std::optional<QString> checkInOwnProcess(const ModelFiles& files);
    // The files a user's model folder names in its model.json ("acoustic",
    // "languageModel", "dictionary", each a path inside the folder);
    // nothing when the file is malformed or a part is missing or would
    // lead out of the folder. Whether the files exist is not looked at.
    static std::optional<ModelFiles> modelFiles(const QString& folder, const QByteArray& json);

private:
    static QString checkProgram();
    // Whether the files loaded in a process of their own (asked once per
    // version of the files).
    bool checked(const ModelFiles& files);
    std::optional<ModelFiles> userModel(const QString& locale);
    void skip(const QString& folder, const QString& reason);

    QString m_systemFolder;
    QString m_userFolder;
    std::mutex m_mutex;
    QSet<QString> m_told;
    QSet<QString> m_loadable;
    QStringList m_skipped;
    SpeechDecoderPool m_pool;
};

} // namespace Platform::Linux
