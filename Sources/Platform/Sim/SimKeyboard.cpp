/*
 * Simulates a keyboard whose typed keys pass through an event tap served by another thread. The
 * tap port and the keyboard share one Channel: type() and disableTap() queue a job there and
 * block, while the thread inside run() takes the job, calls the callback and wakes the waiter with
 * the answer. The port owns the channel and the keyboard refers to it weakly, so destroying the
 * port ends the tap. Channel state is guarded by the channel's mutex, the records by the
 * keyboard's own, and no callback or observer is called with either held.
 */
#include "Platform/Sim/SimKeyboard.h"

namespace Platform::Sim {

// What a simulated tap shares with the keyboard: the callback, the enabled
// flag and the events waiting for the serving thread.
struct SimKeyboard::Channel {
    struct Job {
        TapEvent event;
        bool done = false;
        bool swallow = false;
    };

    std::mutex mutex;
    std::condition_variable changed;
    Callback callback;
    bool enabled = false;
    bool stopped = false;
    std::deque<std::shared_ptr<Job>> jobs;

    // Hands `event` to the serving thread and waits for its answer; a
    // stopped tap answers false.
    bool deliver(const TapEvent& event) {
        // Shared ownership lets the waiting thread still read the answer after serve() or stop()
        // has dropped the job from the queue.
        auto job = std::make_shared<Job>();
        job->event = event;
        std::unique_lock lock(mutex);
        if (stopped) return false;
        jobs.push_back(job);
        changed.notify_all();
        // Waits without a time limit, so a live tap needs a thread in serve(), or a later stop(),
        // to release the typist. Waiters share one condition variable, so each checks its own
        // job's flag.
        changed.wait(lock, [&] { return job->done; });
        return job->swallow;
    }

    void serve() {
        std::unique_lock lock(mutex);
        for (;;) {
            changed.wait(lock, [&] { return stopped || !jobs.empty(); });
            if (stopped) break;
            auto job = jobs.front();
            jobs.pop_front();
            // The callback runs unlocked, so it may switch the tap on or off or stop it without
            // deadlocking on this mutex. A job already taken when stop() arrives still gets its
            // callback's answer.
            lock.unlock();
            const bool swallow = callback(job->event);
            lock.lock();
            job->swallow = swallow;
            job->done = true;
            changed.notify_all();
        }
        // Jobs left at the stop are released with `swallow` still false, so their keys count as
        // passed.
        for (auto& job : jobs) job->done = true;
        jobs.clear();
        changed.notify_all();
    }

    void stop() {
        std::lock_guard lock(mutex);
        stopped = true;
        for (auto& job : jobs) job->done = true;
        jobs.clear();
        changed.notify_all();
    }
};

namespace {
class SimTapPort final : public KeyEventTapPort {
public:
    explicit SimTapPort(std::shared_ptr<SimKeyboard::Channel> channel) : m_channel(std::move(channel)) {}
    // Ends a serve() loop and frees waiting typists.
    ~SimTapPort() override { m_channel->stop(); }
    void setEnabled(bool enabled) override {
        std::lock_guard lock(m_channel->mutex);
        m_channel->enabled = enabled;
    }
    bool isEnabled() const override {
        std::lock_guard lock(m_channel->mutex);
        return m_channel->enabled;
    }
    void run() override { m_channel->serve(); }
    void stop() override { m_channel->stop(); }

private:
    std::shared_ptr<SimKeyboard::Channel> m_channel;
};
} // namespace

std::unique_ptr<KeyEventTapPort> SimKeyboard::makeTap(Callback callback) {
    if (m_refusesTaps) return nullptr;
    auto channel = std::make_shared<Channel>();
    channel->callback = std::move(callback);
    // Replaces the earlier tap as the one that hears keys; the earlier port's channel is not
    // stopped by this.
    m_tap = channel;
    ++m_tapsMade;
    return std::make_unique<SimTapPort>(std::move(channel));
}

bool SimKeyboard::tapEnabled() const {
    auto channel = m_tap.lock();
    if (!channel) return false;
    std::lock_guard lock(channel->mutex);
    return channel->enabled && !channel->stopped;
}

bool SimKeyboard::post(const KeyEvent& event) {
    KeyEvent sent = event;
    sent.sourcePid = m_workspace.currentProcessID();
    std::function<void(const KeyEvent&)> observer;
    {
        std::lock_guard lock(m_mutex);
        if (m_refusesPosting) return false;
        m_posted.push_back(sent);
        m_delivered.push_back(sent);
        observer = m_onPosted;
    }
    // Called on a copy after unlocking, so the observer may read or clear the records, or even
    // replace itself.
    if (observer) observer(sent);
    return true;
}

void SimKeyboard::setOnPosted(std::function<void(const KeyEvent&)> observer) {
    std::lock_guard lock(m_mutex);
    m_onPosted = std::move(observer);
}

void SimKeyboard::setRefusesPosting(bool refuses) {
    std::lock_guard lock(m_mutex);
    m_refusesPosting = refuses;
}

std::vector<KeyEvent> SimKeyboard::posted() const {
    std::lock_guard lock(m_mutex);
    return m_posted;
}

bool SimKeyboard::type(const KeyEvent& key) {
    bool swallow = false;
    if (key.type == KeyEvent::Type::keyDown && tapEnabled()) {
        if (auto channel = m_tap.lock()) swallow = channel->deliver(TapEvent{TapEvent::Kind::keyDown, key});
    }
    // Taken only after the tap has answered: the callback may post() keys, which needs this mutex.
    // Such keys therefore come before the typed one in the delivered list.
    std::lock_guard lock(m_mutex);
    (swallow ? m_swallowed : m_delivered).push_back(key);
    return !swallow;
}

void SimKeyboard::disableTap(TapEvent::Kind why) {
    auto channel = m_tap.lock();
    if (!channel) return;
    {
        // This lock must be released before deliver(), which takes the same mutex. deliver() does
        // not look at `enabled`, so the notice still reaches the callback of a tap just switched
        // off.
        std::lock_guard lock(channel->mutex);
        channel->enabled = false;
    }
    channel->deliver(TapEvent{why, {}});
}

std::vector<KeyEvent> SimKeyboard::delivered() const {
    std::lock_guard lock(m_mutex);
    return m_delivered;
}

std::vector<KeyEvent> SimKeyboard::swallowed() const {
    std::lock_guard lock(m_mutex);
    return m_swallowed;
}

void SimKeyboard::clearRecords() {
    std::lock_guard lock(m_mutex);
    m_posted.clear();
    m_delivered.clear();
    m_swallowed.clear();
}

KeyEvent SimKeyboard::keyDown(std::uint16_t keyCode, std::uint64_t flags, const QString& characters) {
    KeyEvent event;
    event.keyCode = keyCode;
    event.flags = flags;
    event.characters = KeyText::from(characters);
    event.charactersIgnoringModifiers = event.characters;
    return event;
}

} // namespace Platform::Sim
