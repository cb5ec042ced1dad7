#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

#include "Platform/Linux/ApertiumModes.h"
#include "Platform/OnDeviceTranslation.h"

namespace Platform::Linux {

// On-device translation with Apertium. The directions are the installed
// modes; a direction Debian packages but this machine lacks is `supported`,
// reported with its package. Each direction in use keeps one pipeline of
// the mode's programs running on a worker thread of its own
// ("zephlet.apertium.<mode>"), fed one text at a time in null-flush mode;
// a pipeline that died is started again on the next text. Preparing a
// direction sends a short text through its pipeline, so the programs have
// loaded their language data before the user's first text. Nothing starts
// before a direction's first text or preparation, and a pipeline that
// answered nothing for `kRestSeconds` (on the platform scheduler) is ended:
// its programs hold about 100 MiB, and starting them again costs a second.
// Looking up the installed modes runs on "zephlet.apertium".
class ApertiumTranslation final : public OnDeviceTranslation {
public:
    explicit ApertiumTranslation(QStringList modeFolders = Apertium::defaultModeFolders());
    ~ApertiumTranslation() override;
    // Ends the look-up and engine threads; later work fails as stopped.
    void stop();

    // Quiet seconds after which a direction's pipeline ends.
    static constexpr double kRestSeconds = 180;

    Task<QStringList> supportedLanguages() override;
    Task<PackAvailability> status(QString source, QString target) override;
    std::shared_ptr<TranslationSession> session(QString source, QString target) override;

    // How a direction resolves against the installed modes: the mode to
    // run, or the error a translation fails with (notInstalled carries the
    // package to install).
    struct Resolution {
        std::optional<Apertium::Mode> mode;
        TranslationError error = TranslationError::unsupportedLanguagePairing;
        QString package;
    };
    static Resolution resolve(const QList<Apertium::Mode>& installed, const QString& source, const QString& target);

    // Process ids of every running pipeline program (tests end them to see
    // the pipeline come back).
    QList<qint64> runningPrograms() const;
    // How many texts the pipelines have answered (tests see a warm-up go
    // through).
    qint64 answeredTexts() const;

    // The languages of the installed and the packaged directions.
    static QStringList languages(const QList<Apertium::Mode>& installed);

    class Engine;
    struct Shared;

private:
    std::shared_ptr<Shared> m_shared;
};

} // namespace Platform::Linux
