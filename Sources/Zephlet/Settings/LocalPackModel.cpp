#include "Zephlet/Settings/LocalPackModel.h"

#include <QPointer>

#include "Platform/PackageInstaller.h"
#include "Platform/Platform.h"
#include "Zephlet/Core/Log.h"

namespace {

// The log's "error" text of a failed preparation.
QString errorText(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const Platform::PackageInstallFailure& failure) {
        return failure.logText();
    } catch (const Platform::TranslationFailure& failure) {
        return Log::error(failure.error());
    } catch (...) {
        return QStringLiteral("unknown");
    }
}

} // namespace

LocalPackModel::LocalPackModel(QObject* parent) : QObject(parent) {
    m_status = [](QString source, QString target) { return Platform::translation().status(source, target); };
    m_installerCheck = [] { return Platform::packageInstaller().available(); };
    // The package comes from the engine's own catalogue, never from text.
    m_preparation = [](Config config, Platform::PackAvailability availability) -> Task<void> {
        if (availability.status == Platform::PackStatus::supported && !availability.package.isEmpty()) {
            QStringList packages;
            packages.append(availability.package);
            co_await Platform::packageInstaller().install(packages);
        }
        co_await Platform::translation().prepare(config.source, config.target);
    };
}

LocalPackModel::State LocalPackModel::state(Platform::PackStatus forward, Platform::PackStatus back) {
    using Platform::PackStatus;
    if (forward == PackStatus::unsupported || back == PackStatus::unsupported) return State::unsupported;
    if (forward == PackStatus::installed && back == PackStatus::installed) return State::installed;
    return State::needsDownload;
}

QString LocalPackModel::rawValue(Direction direction) {
    return direction == Direction::forward ? QStringLiteral("forward") : QStringLiteral("back");
}

QStringList LocalPackModel::missingPackages() const {
    QStringList out;
    if (!m_directions) return out;
    for (const auto* pack : {&m_directions->forward, &m_directions->back})
        if (pack->status == Platform::PackStatus::supported && !pack->package.isEmpty() && !out.contains(pack->package))
            out.append(pack->package);
    return out;
}

void LocalPackModel::setConfig(std::optional<Config> config) {
    if (m_config == config) return;
    m_config = std::move(config);
    Q_EMIT configChanged();
}

Task<void> LocalPackModel::refresh(QString native, QString foreign) {
    QPointer<LocalPackModel> self(this);
    const bool changedPair = !m_pair || m_pair->native != native || m_pair->foreign != foreign;
    m_pair = Pair{native, foreign};
    const int check = ++m_checkID;
    if (changedPair) {
        m_state = State::checking;
        m_downloading = false;
        m_preparing.reset();
        ++m_generation;
        setConfig(std::nullopt);
        Q_EMIT changed();
    }
    const Status status = m_status;
    const InstallerCheck installerCheck = m_installerCheck;
    const Platform::PackAvailability forward = co_await status(native, foreign);
    if (!self) co_return;
    const Platform::PackAvailability back = co_await status(foreign, native);
    if (!self) co_return;
    const State next = state(forward.status, back.status);
    bool installer = m_installerAvailable;
    if (next == State::needsDownload) {
        installer = co_await installerCheck();
        if (!self) co_return;
    }
    if (check != m_checkID) co_return; // a newer check began meanwhile
    m_directions = Directions{forward, back};
    m_state = next;
    m_installerAvailable = installer;
    Q_EMIT changed();
}

void LocalPackModel::download() {
    if (!m_directions || m_state != State::needsDownload || m_downloading || !m_installerAvailable) return;
    start(m_directions->forward.status == Platform::PackStatus::installed ? Direction::back : Direction::forward);
}

void LocalPackModel::start(Direction direction) {
    if (!m_pair) return;
    m_preparing = direction;
    m_downloading = true;
    setConfig(direction == Direction::forward ? Config{m_pair->native, m_pair->foreign}
                                              : Config{m_pair->foreign, m_pair->native});
    Log::event(QStringLiteral("local_pack_download"), {{QStringLiteral("native"), m_pair->native},
                                                       {QStringLiteral("foreign"), m_pair->foreign},
                                                       {QStringLiteral("direction"), rawValue(direction)}});
    Q_EMIT changed();
}

Task<void> LocalPackModel::prepare(Config config) {
    QPointer<LocalPackModel> self(this);
    const int generation = m_generation;
    Platform::PackAvailability availability;
    if (m_directions && m_preparing)
        availability = *m_preparing == Direction::forward ? m_directions->forward : m_directions->back;
    bool ok = true;
    std::exception_ptr failure;
    try {
        co_await m_preparation(config, availability);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        ok = false;
        Log::event(QStringLiteral("local_pack_download_failed"), {{QStringLiteral("error"), errorText(failure)}});
    }
    // A preparation that ends after the pair changed, or after the window
    // went, changes nothing.
    if (!self || self->m_generation != generation) co_return;
    co_await self->prepared(ok);
}

Task<void> LocalPackModel::prepared(bool ok) {
    QPointer<LocalPackModel> self(this);
    const std::optional<Direction> finished = m_preparing;
    m_preparing.reset();
    setConfig(std::nullopt);
    if (m_pair) co_await refresh(m_pair->native, m_pair->foreign);
    if (!self) co_return;
    m_downloading = false;
    Q_EMIT changed();
    if (ok && finished == Direction::forward && m_directions &&
        m_directions->forward.status == Platform::PackStatus::installed && m_state == State::needsDownload)
        start(Direction::back);
}

LocalPackAnchor::LocalPackAnchor(LocalPackModel* model, QObject* owner) : QObject(owner) {
    QPointer<LocalPackModel> weak(model);
    // On the next turn, as a view's task would start: the model finishes
    // the step that set `config` (and logs it) first.
    QObject::connect(model, &LocalPackModel::configChanged, this, [weak] {
        if (!weak || !weak->config()) return;
        const LocalPackModel::Config config = *weak->config();
        Platform::scheduler().post([weak, config] {
            if (weak && weak->config() == config) detach(weak->prepare(config));
        });
    });
}
