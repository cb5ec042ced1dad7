#include "Platform/SpeechDecoderPool.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>

#include "Foundation/Scheduler.h"

namespace Platform {

struct SpeechDecoderPool::State {
    struct Entry {
        std::unique_ptr<SpeechDecoder> decoder;
        bool lent = false;
        std::uint64_t returns = 0;
    };
    Loader loader;
    double retain = 300;
    double wait = 10;
    mutable std::mutex mutex;
    std::condition_variable freed;
    std::map<QString, Entry> entries;
    int loads = 0;
};

SpeechDecoderPool::SpeechDecoderPool(Loader loader, double retainSeconds, double waitSeconds)
    : m_state(std::make_shared<State>()) {
    m_state->loader = std::move(loader);
    m_state->retain = retainSeconds;
    m_state->wait = waitSeconds;
}

SpeechDecoderPool::~SpeechDecoderPool() = default;

namespace {

// Frees the model when nobody borrowed it since it came back.
void scheduleRelease(const std::weak_ptr<SpeechDecoderPool::State>& weak, const QString& locale,
                     std::uint64_t returns, double retain);

} // namespace

std::shared_ptr<SpeechDecoder> SpeechDecoderPool::borrow(const QString& locale) {
    const std::shared_ptr<State> state = m_state;
    std::unique_lock lock(state->mutex);
    State::Entry& entry = state->entries[locale];
    if (!state->freed.wait_for(lock, std::chrono::duration<double>(state->wait), [&] { return !entry.lent; }))
        return nullptr;
    entry.lent = true;
    if (!entry.decoder) {
        // Loading takes a second or more: others may return or borrow other
        // models meanwhile. This entry stays marked lent, so nobody else
        // loads it twice.
        lock.unlock();
        std::unique_ptr<SpeechDecoder> loaded;
        try {
            loaded = state->loader(locale);
        } catch (...) {
        }
        lock.lock();
        if (!loaded) {
            entry.lent = false;
            state->freed.notify_all();
            return nullptr;
        }
        entry.decoder = std::move(loaded);
        ++state->loads;
    }
    std::weak_ptr<State> weak = state;
    return std::shared_ptr<SpeechDecoder>(entry.decoder.get(), [weak, locale](SpeechDecoder*) {
        const std::shared_ptr<State> s = weak.lock();
        if (!s) return;
        std::uint64_t returns = 0;
        {
            std::lock_guard guard(s->mutex);
            State::Entry& e = s->entries[locale];
            e.lent = false;
            returns = ++e.returns;
        }
        s->freed.notify_all();
        scheduleRelease(weak, locale, returns, s->retain);
    });
}

namespace {

void scheduleRelease(const std::weak_ptr<SpeechDecoderPool::State>& weak, const QString& locale,
                     std::uint64_t returns, double retain) {
    // The scheduler's timers live on the main thread; a decoder may come
    // back on any thread.
    Platform::scheduler().post([weak, locale, returns, retain] {
        Platform::scheduler().after(retain, [weak, locale, returns] {
            const std::shared_ptr<SpeechDecoderPool::State> s = weak.lock();
            if (!s) return;
            std::unique_ptr<SpeechDecoder> gone;
            {
                std::lock_guard guard(s->mutex);
                auto it = s->entries.find(locale);
                if (it == s->entries.end() || it->second.lent || it->second.returns != returns) return;
                gone = std::move(it->second.decoder);
            }
        });
    });
}

} // namespace

int SpeechDecoderPool::loads() const {
    std::lock_guard guard(m_state->mutex);
    return m_state->loads;
}

bool SpeechDecoderPool::isLoaded(const QString& locale) const {
    std::lock_guard guard(m_state->mutex);
    const auto it = m_state->entries.find(locale);
    return it != m_state->entries.end() && it->second.decoder != nullptr;
}

} // namespace Platform
