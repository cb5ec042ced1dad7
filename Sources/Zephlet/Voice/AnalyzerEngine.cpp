#include "Zephlet/Voice/AnalyzerEngine.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <vector>

#include "Foundation/Scheduler.h"
#include "Foundation/SharedResult.h"
#include "Zephlet/Voice/VoiceAudioConverter.h"
#include "Zephlet/Voice/VoiceTranscript.h"

namespace {

// How the engine ended: a text, a failure, or a cancel.
struct Outcome {
    std::optional<QString> text;
    QString error;
    bool cancelled = false;
};

// Samples of 16 kHz audio between two reads of the volatile text.
constexpr std::size_t kReadEvery = Platform::SpeechRecognition::kRate / 10;

// Finished buffers kept for reuse, at most (about 0.7 s of 48 kHz audio):
// a backlog while the model loaded is not held on to.
constexpr std::size_t kSpareBuffers = 32;

} // namespace

struct AnalyzerEngine::Shared {
    std::mutex mutex;
    std::condition_variable wake;
    // Buffers waiting for the worker, and buffers it has finished with,
    // kept for the next appends: once a few have gone round, append copies
    // into storage that exists and allocates nothing.
    std::vector<Platform::AudioBuffer> queue;
    std::vector<Platform::AudioBuffer> spare;
    bool ended = false;
    std::atomic<bool> cancelled{false};
    Partial partial;
    SharedResult<std::optional<QString>> started; // the start's error, if any
    SharedResult<Outcome> result;
};

namespace {

// Either transcript form behind one face.
class Running {
public:
    Running(QString language, bool legacy) : m_legacy(legacy) {
        m_transcript.language = language;
        m_utterances.language = language;
    }
    // The open utterance's text so far.
    QString open(const QString& hypothesis) {
        if (m_legacy) {
            m_utterances.add(hypothesis, std::nullopt);
            return m_utterances.text();
        }
        return m_transcript.add(hypothesis, false);
    }
    // The utterance that began `start` seconds into the audio is closed.
    QString close(const QString& hypothesis, double start) {
        if (m_legacy) {
            m_utterances.add(hypothesis, start);
            return m_utterances.text();
        }
        return m_transcript.add(hypothesis, true);
    }
    QString text() const { return m_legacy ? m_utterances.text() : m_transcript.text(); }

private:
    bool m_legacy;
    VoiceTranscript m_transcript;
    LegacyTranscript m_utterances;
};

void post(std::function<void()> work) { Platform::scheduler().post(std::move(work)); }

void decode(const std::shared_ptr<AnalyzerEngine::Shared>& shared, Platform::SpeechRecognition& recognition,
            const QString& locale, const QString& language, bool legacy) {
    auto started = shared->started;
    auto result = shared->result;
    std::shared_ptr<Platform::SpeechDecoder> decoder = recognition.borrow(locale);
    if (!decoder || !decoder->startUtterance()) {
        const QString error = decoder ? QStringLiteral("start utterance") : QStringLiteral("model not loaded");
        post([started, result, error]() mutable {
            started.set(error);
            result.set(Outcome{std::nullopt, error, false});
        });
        return;
    }
    post([started]() mutable { started.set(std::nullopt); });

    VoiceAudioConverter converter({double(Platform::SpeechRecognition::kRate), 1, Platform::SampleType::int16});
    Running running(language, legacy);
    QString shown;
    bool inSpeech = false;
    std::size_t samples = 0;   // 16 kHz samples decoded so far
    std::size_t sinceRead = 0; // since the volatile text was last read
    double utteranceStart = 0;
    bool failed = false;
    const auto tell = [&](const QString& text) {
        if (text == shown) return;
        shown = text;
        if (shared->partial) shared->partial(text);
    };
    Platform::AudioBuffer pcm;
    std::vector<Platform::AudioBuffer> batch;
    for (;;) {
        bool ended = false;
        {
            std::unique_lock lock(shared->mutex);
            shared->wake.wait(lock,
                              [&] { return shared->cancelled.load() || shared->ended || !shared->queue.empty(); });
            if (shared->cancelled) break;
            batch.swap(shared->queue);
            ended = shared->ended;
        }
        for (const Platform::AudioBuffer& buffer : batch) {
            if (shared->cancelled) break;
            if (!converter.convert(buffer, pcm) || pcm.ints.empty()) continue;
            if (!decoder->process(pcm.ints.data(), pcm.ints.size())) {
                failed = true;
                break;
            }
            samples += pcm.ints.size();
            sinceRead += pcm.ints.size();
            const bool speech = decoder->inSpeech();
            if (speech && !inSpeech) utteranceStart = double(samples) / Platform::SpeechRecognition::kRate;
            if (inSpeech && !speech) {
                decoder->endUtterance();
                tell(running.close(decoder->hypothesis(), utteranceStart));
                decoder->startUtterance();
                sinceRead = 0;
            } else if (sinceRead >= kReadEvery) {
                sinceRead = 0;
                tell(running.open(decoder->hypothesis()));
            }
            inSpeech = speech;
        }
        const bool none = batch.empty();
        {
            std::lock_guard lock(shared->mutex);
            for (Platform::AudioBuffer& buffer : batch) {
                if (shared->spare.size() >= kSpareBuffers) break;
                shared->spare.push_back(std::move(buffer));
            }
        }
        batch.clear();
        if (shared->cancelled || failed || (ended && none)) break;
        if (ended) {
            std::lock_guard lock(shared->mutex);
            if (shared->queue.empty()) break;
        }
    }
    Outcome outcome;
    if (shared->cancelled) {
        outcome.cancelled = true;
    } else if (failed) {
        // Words heard before the failure are kept.
        const QString heard = running.text();
        if (heard.isEmpty())
            outcome.error = QStringLiteral("decoding failed");
        else
            outcome.text = heard;
    } else {
        decoder->endUtterance();
        const QString last = decoder->hypothesis();
        const QString text = running.close(last, utteranceStart);
        tell(text);
        outcome.text = text;
    }
    decoder.reset(); // handed back before anyone hears of the end
    post([result, outcome]() mutable { result.set(outcome); });
}

} // namespace

AnalyzerEngine::AnalyzerEngine(Platform::SpeechRecognition& recognition, QString locale, QString language,
                               bool legacy)
    : m_recognition(recognition), m_locale(std::move(locale)), m_language(std::move(language)), m_legacy(legacy),
      m_shared(std::make_shared<Shared>()) {}

AnalyzerEngine::~AnalyzerEngine() {
    cancel();
    if (m_worker.joinable()) m_worker.join();
}

Task<void> AnalyzerEngine::start(Partial partial) {
    m_shared->partial = std::move(partial);
    m_worker = std::thread([shared = m_shared, &recognition = m_recognition, locale = m_locale,
                            language = m_language, legacy = m_legacy] {
        decode(shared, recognition, locale, language, legacy);
    });
    const std::optional<QString> error = co_await m_shared->started;
    if (error) throw SpeechEngineError(error->toStdString());
}

void AnalyzerEngine::append(const Platform::AudioBuffer& buffer) {
    {
        std::lock_guard lock(m_shared->mutex);
        if (m_shared->ended || m_shared->cancelled) return;
        Platform::AudioBuffer copy;
        if (!m_shared->spare.empty()) {
            copy = std::move(m_shared->spare.back());
            m_shared->spare.pop_back();
        }
        // Copied into the kept storage (assign reuses its room).
        copy.format = buffer.format;
        copy.floats.assign(buffer.floats.begin(), buffer.floats.end());
        copy.ints.assign(buffer.ints.begin(), buffer.ints.end());
        m_shared->queue.push_back(std::move(copy));
    }
    m_shared->wake.notify_one();
}

std::size_t AnalyzerEngine::backlog() {
    std::lock_guard lock(m_shared->mutex);
    return m_shared->queue.size();
}

Task<QString> AnalyzerEngine::finish() {
    if (!m_worker.joinable()) co_return QString();
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->ended = true;
    }
    m_shared->wake.notify_one();
    const Outcome outcome = co_await m_shared->result;
    if (outcome.cancelled) throw Cancelled();
    if (!outcome.text) throw SpeechEngineError(outcome.error.toStdString());
    co_return *outcome.text;
}

void AnalyzerEngine::cancel() {
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->cancelled = true;
        m_shared->queue.clear();
    }
    m_shared->wake.notify_one();
}
