/*
 * Feeds scripted results through the decoder pool: the pool asks the constructor's callback for a
 * decoder, which then pulls one step per audio buffer from its locale's queue. Statuses and queues
 * sit behind one mutex, which the callbacks take themselves. That mutex is not recursive, so this
 * class must not borrow or process while holding it.
 */
#include "Platform/Sim/SimSpeechRecognition.h"

#include <functional>
#include <optional>

#include "Platform/PackageInstaller.h"

namespace Platform::Sim {

namespace {

class SimDecoder final : public SpeechDecoder {
public:
    // Takes its next step from the script shared by every decoder of the
    // locale, so that a decoder kept loaded between dictations follows
    // what the test set last.
    explicit SimDecoder(std::function<std::optional<SimSpeechRecognition::Step>()> next) : m_next(std::move(next)) {}
    bool startUtterance() override {
        m_hypothesis.clear();
        m_inSpeech = false;
        return true;
    }
    bool process(const std::int16_t*, std::size_t) override {
        // The audio is ignored. With steps "a" and "b" and three buffers, the third call finds the
        // queue empty and leaves "b" standing.
        if (const auto step = m_next()) {
            m_hypothesis = step->hypothesis;
            m_inSpeech = step->inSpeech;
        }
        return true;
    }
    QString hypothesis() override { return m_hypothesis; }
    bool inSpeech() override { return m_inSpeech; }
    bool endUtterance() override { return true; }

private:
    std::function<std::optional<SimSpeechRecognition::Step>()> m_next;
    QString m_hypothesis;
    bool m_inSpeech = false;
};

} // namespace

SimSpeechRecognition::SimSpeechRecognition()
    : m_pool([this](const QString& locale) -> std::unique_ptr<SpeechDecoder> {
          std::lock_guard lock(m_mutex);
          if (m_statuses.value(locale).kind != SpeechModelStatus::Kind::installed) return nullptr;
          // The decoder keeps a pointer to this recogniser, so it must not process buffers once
          // the recogniser is gone.
          return std::make_unique<SimDecoder>([this, locale]() -> std::optional<Step> {
              std::lock_guard inner(m_mutex);
              auto it = m_scripts.find(locale);
              if (it == m_scripts.end() || it->empty()) return std::nullopt;
              const Step step = it->front();
              it->pop_front();
              return step;
          });
      }) {}

SpeechModelStatus SimSpeechRecognition::status(const QString& locale) {
    std::lock_guard lock(m_mutex);
    return m_statuses.value(locale);
}

Task<void> SimSpeechRecognition::install(const QString& locale) {
    // Counted before the wait, so failed installs count as well.
    ++m_installs;
    co_await sleepFor(m_installSeconds);
    // Read after the wait, so a change made meanwhile still decides the outcome. The lock is also
    // taken only now, so it is not held across the suspension.
    if (m_installFails) throw PackageInstallFailure(PackageInstallError::failed);
    std::lock_guard lock(m_mutex);
    m_statuses[locale] = {SpeechModelStatus::Kind::installed, {}};
}

void SimSpeechRecognition::setStatus(const QString& locale, SpeechModelStatus status) {
    std::lock_guard lock(m_mutex);
    m_statuses[locale] = std::move(status);
}

void SimSpeechRecognition::setScript(const QString& locale, std::vector<Step> steps) {
    std::lock_guard lock(m_mutex);
    m_scripts[locale] = std::deque<Step>(steps.begin(), steps.end());
}

} // namespace Platform::Sim
