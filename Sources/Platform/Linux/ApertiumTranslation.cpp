#include "Platform/Linux/ApertiumTranslation.h"

#include <QFile>
#include <QSet>

#include <map>

#include "Foundation/QueueTask.h"
#include "Foundation/Scheduler.h"
#include "Foundation/SerialQueue.h"
#include "Platform/Linux/ApertiumPipeline.h"
#include "Platform/Linux/ApertiumStream.h"

namespace Platform::Linux {

using Apertium::Mode;

// One direction's warm pipeline and the worker thread that owns it. Only
// translate() and prepare() touch the pipeline, always on the queue.
class ApertiumTranslation::Engine {
public:
    explicit Engine(Mode mode) : m_mode(std::move(mode)), m_queue(QStringLiteral("zephlet.apertium.") + m_mode.name) {}

    SerialQueue& queue() { return m_queue; }
    const QString& path() const { return m_mode.path; }

    // On the queue. A blank text comes back as it is; otherwise the text
    // goes through the pipeline, which is started again (and the text sent
    // once more) when it died or answered out of step.
    QString translate(const QString& text) {
        if (text.trimmed().isEmpty()) return text;
        const ApertiumStream::Shielded shielded = ApertiumStream::shield(text);
        const QByteArray frame = ApertiumStream::encode(shielded.text);
        // Loading the language data takes a moment on the first text; a
        // long text takes longer.
        const double timeout = 30.0 + double(frame.size()) / 1000.0;
        for (int attempt = 0; attempt < 2; ++attempt) {
            ensureStarted();
            if (auto answer = m_pipeline->exchange(frame, timeout)) {
                if (auto decoded = ApertiumStream::decode(*answer)) {
                    ++m_answered;
                    return ApertiumStream::withSourceEdges(text, ApertiumStream::unshield(*decoded, shielded));
                }
                m_pipeline->stop();
            }
        }
        throw TranslationFailure(TranslationError::internalError,
                                 QStringLiteral("apertium %1 stopped answering").arg(m_mode.name));
    }

    // On the queue: leaves the pipeline ready to answer. Started programs
    // still load their language data when the first text reaches them
    // (about a second); a short text sent through them now spares the
    // user's first text that wait. A pipeline that died is started again.
    void prepare() { translate(QStringLiteral("Hello, world.")); }

    // On the queue: ends the pipeline's programs (a direction's eleven
    // hold about 100 MiB); the next text starts them again.
    void rest() {
        if (m_pipeline) m_pipeline->stop();
    }

    // On the queue: starts the pipeline when it is not running.
    void ensureStarted() {
        if (!m_pipeline) {
            QFile file(m_mode.path);
            if (!file.open(QIODevice::ReadOnly))
                throw TranslationFailure(TranslationError::internalError, file.errorString());
            auto stages = Apertium::parsePipeline(QString::fromUtf8(file.readAll()));
            if (!stages)
                throw TranslationFailure(TranslationError::internalError,
                                         QStringLiteral("unusable mode file %1").arg(m_mode.path));
            m_pipeline = std::make_unique<ApertiumPipeline>(*stages);
        }
        if (m_pipeline->isRunning()) return;
        QString error;
        if (!m_pipeline->start(&error)) throw TranslationFailure(TranslationError::internalError, error);
    }

    // The running programs (tests end one to see the restart).
    QList<pid_t> pids() {
        QList<pid_t> pids;
        m_queue.sync([&] {
            if (m_pipeline) pids = m_pipeline->pids();
        });
        return pids;
    }

    // Texts the pipeline answered so far (tests see a warm-up go through).
    qint64 answered() {
        qint64 count = 0;
        m_queue.sync([&] { count = m_answered; });
        return count;
    }

private:
    Mode m_mode;
    std::unique_ptr<ApertiumPipeline> m_pipeline;
    qint64 m_answered = 0;
    // Last, so the thread ends before the pipeline goes.
    SerialQueue m_queue;
};

struct ApertiumTranslation::Shared {
    QStringList folders;
    SerialQueue lookup{QStringLiteral("zephlet.apertium")};
    // Touched on the main thread only.
    std::map<QString, std::shared_ptr<Engine>> engines;
    // Each engine's coming rest, by mode path (main thread).
    std::map<QString, TimerHandle> rests;

    // Main thread: the engine was just used; its quiet spell starts again.
    void touch(const std::shared_ptr<Engine>& engine) {
        const QString key = engine->path();
        auto& timer = rests[key];
        timer.cancel();
        std::weak_ptr<Engine> weak = engine;
        timer = Platform::scheduler().after(ApertiumTranslation::kRestSeconds, [weak] {
            // Behind any text already queued: a rest never cuts one off.
            if (auto engine = weak.lock()) (void)engine->queue().async([raw = engine.get()] { raw->rest(); });
        });
    }

    Task<Resolution> resolveOffMain(QString source, QString target) {
        const QStringList modeFolders = folders;
        auto work = [modeFolders, source, target] {
            return resolve(Apertium::installedModes(modeFolders), source, target);
        };
        co_return co_await runOn(lookup, std::move(work));
    }

    std::shared_ptr<Engine> engine(const Mode& mode) {
        auto& slot = engines[mode.path];
        if (!slot) slot = std::make_shared<Engine>(mode);
        return slot;
    }
};

namespace {

// The work sent to an engine's queue holds the engine by plain pointer: the
// awaiting flow owns it until the work is done, and the engine (which ends
// its own queue's thread) must never be let go on that thread.
class ApertiumSession final : public TranslationSession {
public:
    using Shared = ApertiumTranslation::Shared;
    using Engine = ApertiumTranslation::Engine;

    ApertiumSession(std::shared_ptr<Shared> shared, QString source, QString target)
        : m_state(std::make_shared<State>(State{std::move(shared), std::move(source), std::move(target), {}})) {}

    QString source() const override { return m_state->source; }
    QString target() const override { return m_state->target; }

    Task<TranslationResponse> translate(QString text) override {
        auto state = m_state;
        auto engine = co_await engineFor(state);
        auto work = [raw = engine.get(), text] { return raw->translate(text); };
        QString translated = co_await runOn(engine->queue(), std::move(work));
        state->shared->touch(engine);
        co_return TranslationResponse{text, translated, std::nullopt};
    }

    Task<QList<TranslationResponse>> translations(QList<TranslationRequest> requests) override {
        auto state = m_state;
        auto engine = co_await engineFor(state);
        QStringList texts;
        for (const auto& request : requests)
            texts.append(request.sourceText);
        auto work = [raw = engine.get(), texts] {
            QStringList out;
            for (const QString& text : texts)
                out.append(raw->translate(text));
            return out;
        };
        const QStringList translated = co_await runOn(engine->queue(), std::move(work));
        state->shared->touch(engine);
        QList<TranslationResponse> responses;
        for (qsizetype i = 0; i < requests.size(); ++i) {
            const QString& source = requests.at(i).sourceText;
            // An empty answer to a real text is no translation: leave the
            // text without a response so the caller falls back.
            if (translated.at(i).trimmed().isEmpty() && !source.trimmed().isEmpty()) continue;
            responses.append({source, translated.at(i), requests.at(i).clientIdentifier});
        }
        co_return responses;
    }

    Task<void> prepareTranslation() override {
        auto state = m_state;
        auto engine = co_await engineFor(state);
        auto work = [raw = engine.get()] { raw->prepare(); };
        co_await runOn(engine->queue(), std::move(work));
        state->shared->touch(engine);
    }

private:
    struct State {
        std::shared_ptr<Shared> shared;
        QString source;
        QString target;
        std::shared_ptr<Engine> engine; // found on first use
    };

    static Task<std::shared_ptr<Engine>> engineFor(std::shared_ptr<State> state) {
        // Returned as copies: the task type moves from a returned lvalue,
        // which would empty the session's cache.
        if (state->engine) co_return std::shared_ptr<Engine>(state->engine);
        const auto resolution = co_await state->shared->resolveOffMain(state->source, state->target);
        if (!resolution.mode) throw TranslationFailure(resolution.error, resolution.package);
        state->engine = state->shared->engine(*resolution.mode);
        co_return std::shared_ptr<Engine>(state->engine);
    }

    std::shared_ptr<State> m_state;
};

// Higher is better: the variant the identifier asks for, then none.
int variantScore(const QString& identifier, const QString& variant) {
    if (variant.isEmpty()) return 1;
    return Apertium::variantMatches(identifier, variant) ? 2 : 0;
}

} // namespace

ApertiumTranslation::ApertiumTranslation(QStringList modeFolders) : m_shared(std::make_shared<Shared>()) {
    m_shared->folders = std::move(modeFolders);
}

// Sessions may outlive the service (a flow still waiting when the program
// ends holds one). Their engines' threads end here, while the scheduler they
// report to still exists; later work is refused and fails.
ApertiumTranslation::~ApertiumTranslation() { stop(); }

void ApertiumTranslation::stop() {
    for (auto& [path, timer] : m_shared->rests) timer.cancel();
    m_shared->lookup.stop();
    for (auto& [path, engine] : m_shared->engines) engine->queue().stop();
}

Task<QStringList> ApertiumTranslation::supportedLanguages() {
    auto shared = m_shared;
    const QStringList folders = shared->folders;
    auto work = [folders] { return languages(Apertium::installedModes(folders)); };
    co_return co_await runOn(shared->lookup, std::move(work));
}

Task<PackAvailability> ApertiumTranslation::status(QString source, QString target) {
    auto shared = m_shared;
    const Resolution resolution = co_await shared->resolveOffMain(source, target);
    if (resolution.mode) co_return PackAvailability{PackStatus::installed, {}};
    if (resolution.error == TranslationError::notInstalled)
        co_return PackAvailability{PackStatus::supported, resolution.package};
    co_return PackAvailability{PackStatus::unsupported, {}};
}

qint64 ApertiumTranslation::answeredTexts() const {
    qint64 count = 0;
    for (const auto& [path, engine] : m_shared->engines) count += engine->answered();
    return count;
}

QList<qint64> ApertiumTranslation::runningPrograms() const {
    QList<qint64> all;
    for (const auto& [path, engine] : m_shared->engines)
        for (pid_t pid : engine->pids())
            all.append(pid);
    return all;
}

std::shared_ptr<TranslationSession> ApertiumTranslation::session(QString source, QString target) {
    return std::make_shared<ApertiumSession>(m_shared, std::move(source), std::move(target));
}

ApertiumTranslation::Resolution ApertiumTranslation::resolve(const QList<Mode>& installed, const QString& source,
                                                             const QString& target) {
    Resolution resolution;
    const QStringList sources = Apertium::codesFor(source);
    const QStringList targets = Apertium::codesFor(target);
    if (sources.isEmpty()) {
        resolution.error = TranslationError::unableToIdentifyLanguage;
        return resolution;
    }
    if (targets.isEmpty()) {
        resolution.error = TranslationError::unsupportedTargetLanguage;
        return resolution;
    }

    int best = -1;
    for (const Mode& mode : installed) {
        if (!sources.contains(mode.source) || !targets.contains(mode.target)) continue;
        const int score = variantScore(source, mode.sourceVariant) * 3 + variantScore(target, mode.targetVariant);
        if (score > best) {
            best = score;
            resolution.mode = mode;
        }
    }
    if (resolution.mode) return resolution;

    bool sourceKnown = false;
    bool targetKnown = false;
    for (const Mode& mode : installed) {
        sourceKnown = sourceKnown || sources.contains(mode.source);
        targetKnown = targetKnown || targets.contains(mode.target);
    }
    for (const auto& direction : Apertium::debianDirections()) {
        if (sources.contains(direction.source) && targets.contains(direction.target)) {
            resolution.error = TranslationError::notInstalled;
            resolution.package = direction.package;
            return resolution;
        }
        sourceKnown = sourceKnown || sources.contains(direction.source);
        targetKnown = targetKnown || targets.contains(direction.target);
    }
    if (!sourceKnown) {
        resolution.error = TranslationError::unsupportedSourceLanguage;
    } else if (!targetKnown) {
        resolution.error = TranslationError::unsupportedTargetLanguage;
    } else {
        resolution.error = TranslationError::unsupportedLanguagePairing;
    }
    return resolution;
}

QStringList ApertiumTranslation::languages(const QList<Mode>& installed) {
    QSet<QString> codes;
    for (const Mode& mode : installed) {
        codes.insert(mode.source);
        codes.insert(mode.target);
    }
    for (const auto& direction : Apertium::debianDirections()) {
        codes.insert(direction.source);
        codes.insert(direction.target);
    }
    QStringList identifiers;
    for (const QString& code : codes)
        identifiers.append(Apertium::identifierFor(code));
    identifiers.removeDuplicates();
    identifiers.sort();
    return identifiers;
}

} // namespace Platform::Linux
