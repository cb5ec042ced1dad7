#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

#include "Foundation/Async.h"
#include "Platform/OnDeviceTranslation.h"

// The on-device language data of the user's pair, both ways: native to
// foreign (what the user writes) and back (what the user reads). Checks
// both directions, and on request installs what is missing one direction
// after the other: the package system asks the user for permission, then
// downloads in the background. Two counters keep overlapping work apart:
// only the newest check writes the state, and an installation finishes
// only for the pair it began for. Main thread; no widgets.
class LocalPackModel final : public QObject {
    Q_OBJECT
public:
    enum class State { checking, installed, needsDownload, unsupported };
    enum class Direction { forward, back };
    // A direction to prepare.
    struct Config {
        QString source;
        QString target;
        bool operator==(const Config&) const = default;
    };
    using Status = std::function<Task<Platform::PackAvailability>(QString source, QString target)>;
    // Installs what a direction needs and warms it up.
    using Preparation = std::function<Task<void>(Config config, Platform::PackAvailability availability)>;
    using InstallerCheck = std::function<Task<bool>()>;

    explicit LocalPackModel(QObject* parent = nullptr);

    static State state(Platform::PackStatus forward, Platform::PackStatus back);
    static QString rawValue(Direction direction);

    State state() const { return m_state; }
    bool downloading() const { return m_downloading; }
    const std::optional<Config>& config() const { return m_config; }
    // The packages of the missing directions (for the hand-install command).
    QStringList missingPackages() const;
    // False when no package service answers: the row then shows the
    // command that installs the packages by hand.
    bool installerAvailable() const { return m_installerAvailable; }

    // Replaceable steps (tests; defaults: the platform's engine, package
    // service and warm-up).
    void setStatus(Status status) { m_status = std::move(status); }
    void setPreparation(Preparation preparation) { m_preparation = std::move(preparation); }
    void setInstallerCheck(InstallerCheck check) { m_installerCheck = std::move(check); }

    // Checks both directions of the pair.
    Task<void> refresh(QString native, QString foreign);
    // Starts installing the first missing direction (the row's button);
    // ignored unless the last check needs a download and none runs.
    void download();
    // Prepares the direction of `config` (what the window's watcher of
    // `config` runs) and finishes the installation.
    Task<void> prepare(Config config);

Q_SIGNALS:
    void changed();
    void configChanged();

private:
    struct Pair {
        QString native;
        QString foreign;
    };
    struct Directions {
        Platform::PackAvailability forward;
        Platform::PackAvailability back;
    };

    void start(Direction direction);
    Task<void> prepared(bool ok);
    void setConfig(std::optional<Config> config);

    State m_state = State::checking;
    bool m_downloading = false;
    std::optional<Config> m_config;
    std::optional<Pair> m_pair;
    std::optional<Directions> m_directions;
    int m_checkID = 0;
    int m_generation = 0;
    std::optional<Direction> m_preparing;
    bool m_installerAvailable = true;
    Status m_status;
    Preparation m_preparation;
    InstallerCheck m_installerCheck;
};

// Prepares `config` on the window's model whenever it becomes a direction,
// so an installation goes on whichever tab is shown.
class LocalPackAnchor final : public QObject {
public:
    LocalPackAnchor(LocalPackModel* model, QObject* owner);
};
