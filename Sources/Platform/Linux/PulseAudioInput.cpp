#include "Platform/Linux/PulseAudioInput.h"

#include <pulse/pulseaudio.h>
#include <pulse/rtclock.h>

#include <cstring>

namespace Platform::Linux {

// One connection to the server on a threaded main loop of its own. Every
// wait under the loop's lock ends at the latest at the connection's
// deadline: an alarm on the loop wakes the waiting thread when it passes.
class PulseConnection {
public:
    explicit PulseConnection(int deadlineMs) : m_deadlineMs(deadlineMs) {
        m_loop = pa_threaded_mainloop_new();
        if (!m_loop) return;
        m_context = pa_context_new(pa_threaded_mainloop_get_api(m_loop), "zephlet");
    }
    // Called without the loop's lock.
    ~PulseConnection() {
        if (m_loop && m_started) pa_threaded_mainloop_stop(m_loop);
        if (m_context) {
            pa_context_disconnect(m_context);
            pa_context_unref(m_context);
        }
        if (m_loop) pa_threaded_mainloop_free(m_loop);
    }
    PulseConnection(const PulseConnection&) = delete;
    PulseConnection& operator=(const PulseConnection&) = delete;

    // Connects; the loop's lock is held on return. The server's error
    // number on failure (PA_ERR_ACCESS when it refuses this program,
    // PA_ERR_TIMEOUT when it did not answer in time).
    int connect() {
        lock();
        if (!m_context) return PA_ERR_INTERNAL;
        pa_context_set_state_callback(
            m_context, [](pa_context*, void* loop) { pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0); },
            m_loop);
        if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
            return pa_context_errno(m_context);
        if (pa_threaded_mainloop_start(m_loop) < 0) return PA_ERR_INTERNAL;
        m_started = true;
        const bool settled = waitUntil([this] { return pa_context_get_state(m_context) == PA_CONTEXT_READY ||
                                                      !PA_CONTEXT_IS_GOOD(pa_context_get_state(m_context)); });
        if (!settled) return PA_ERR_TIMEOUT;
        if (pa_context_get_state(m_context) == PA_CONTEXT_READY) return 0;
        return pa_context_errno(m_context);
    }
    void unlock() {
        if (m_loop) pa_threaded_mainloop_unlock(m_loop);
    }
    void lock() {
        if (m_loop) pa_threaded_mainloop_lock(m_loop);
    }
    pa_context* context() const { return m_context; }
    pa_threaded_mainloop* loop() const { return m_loop; }

    // Runs the operation to its end or the deadline, when it is cancelled
    // (the loop's lock held); whether it ended.
    bool await(pa_operation* op) {
        if (!op) return false;
        const bool ended = waitUntil([op] { return pa_operation_get_state(op) != PA_OPERATION_RUNNING; });
        if (!ended) pa_operation_cancel(op);
        pa_operation_unref(op);
        return ended;
    }

    // Waits on the loop (its lock held) until `done` holds or the deadline
    // passes; whether `done` held.
    template <typename Done>
    bool waitUntil(Done done) {
        if (done()) return true;
        Alarm alarm{m_loop, false};
        pa_time_event* event = pa_context_rttime_new(
            m_context, pa_rtclock_now() + pa_usec_t(m_deadlineMs) * PA_USEC_PER_MSEC,
            [](pa_mainloop_api*, pa_time_event*, const struct timeval*, void* data) {
                auto* a = static_cast<Alarm*>(data);
                a->rang = true;
                pa_threaded_mainloop_signal(a->loop, 0);
            },
            &alarm);
        if (!event) return false;
        bool held = false;
        for (;;) {
            if (done()) {
                held = true;
                break;
            }
            if (alarm.rang) break;
            pa_threaded_mainloop_wait(m_loop);
        }
        pa_threaded_mainloop_get_api(m_loop)->time_free(event);
        return held;
    }

private:
    struct Alarm {
        pa_threaded_mainloop* loop;
        bool rang;
    };

    int m_deadlineMs;
    pa_threaded_mainloop* m_loop = nullptr;
    pa_context* m_context = nullptr;
    bool m_started = false;
};

namespace {

struct SourceQuery {
    pa_threaded_mainloop* loop = nullptr;
    std::string name;
    std::optional<pa_sample_spec> spec;
};

// The default source's sample spec (the loop's lock held).
std::optional<pa_sample_spec> defaultSpec(PulseConnection& c) {
    SourceQuery q{c.loop(), {}, std::nullopt};
    c.await(pa_context_get_server_info(
        c.context(),
        [](pa_context*, const pa_server_info* info, void* data) {
            auto* query = static_cast<SourceQuery*>(data);
            if (info && info->default_source_name) query->name = info->default_source_name;
            pa_threaded_mainloop_signal(query->loop, 0);
        },
        &q));
    if (q.name.empty()) return std::nullopt;
    c.await(pa_context_get_source_info_by_name(
        c.context(), q.name.c_str(),
        [](pa_context*, const pa_source_info* info, int eol, void* data) {
            auto* query = static_cast<SourceQuery*>(data);
            if (info && eol == 0) query->spec = info->sample_spec;
            pa_threaded_mainloop_signal(query->loop, 0);
        },
        &q));
    return q.spec;
}

class PulseCapture final : public AudioCapture {
public:
    PulseCapture(AudioInput::OnBuffer onBuffer, std::function<void()> onEnd, int deadlineMs)
        : m_onBuffer(std::move(onBuffer)), m_onEnd(std::move(onEnd)), m_connection(deadlineMs) {}
    ~PulseCapture() override { stop(); }

    // Throws NoMicrophone or AudioInputError.
    void start() {
        const int error = m_connection.connect();
        if (error == PA_ERR_ACCESS) {
            m_connection.unlock();
            throw AudioInputError("the sound server refused the microphone");
        }
        if (error != 0) {
            m_connection.unlock();
            throw NoMicrophone();
        }
        const std::optional<pa_sample_spec> source = defaultSpec(m_connection);
        if (!source || source->rate == 0 || source->channels == 0) {
            m_connection.unlock();
            throw NoMicrophone();
        }
        pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, source->rate, source->channels};
        m_format = AudioFormat{double(spec.rate), int(spec.channels), SampleType::float32};
        m_stream = pa_stream_new(m_connection.context(), "zephlet dictation", &spec, nullptr);
        if (!m_stream) {
            m_connection.unlock();
            throw AudioInputError("no record stream");
        }
        pa_stream_set_read_callback(
            m_stream, [](pa_stream*, size_t, void* self) { static_cast<PulseCapture*>(self)->read(); }, this);
        pa_stream_set_state_callback(
            m_stream, [](pa_stream*, void* self) { static_cast<PulseCapture*>(self)->stateChanged(); }, this);
        pa_context_set_state_callback(
            m_connection.context(), [](pa_context*, void* self) { static_cast<PulseCapture*>(self)->stateChanged(); },
            this);
        pa_buffer_attr attr;
        std::memset(&attr, 0xff, sizeof attr);
        attr.fragsize = std::uint32_t(AudioInput::kFrames * pa_frame_size(&spec));
        if (pa_stream_connect_record(m_stream, nullptr, &attr, PA_STREAM_ADJUST_LATENCY) < 0) {
            m_connection.unlock();
            throw AudioInputError("the record stream did not connect");
        }
        const bool settled = m_connection.waitUntil([this] {
            const pa_stream_state_t state = pa_stream_get_state(m_stream);
            return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
        });
        if (!settled || pa_stream_get_state(m_stream) != PA_STREAM_READY) {
            m_connection.unlock();
            throw AudioInputError(settled ? "the record stream failed" : "the record stream did not start in time");
        }
        m_running = true;
        m_connection.unlock();
    }

    void stop() override {
        if (!m_stream) return;
        m_connection.lock();
        m_running = false;
        pa_stream_set_read_callback(m_stream, nullptr, nullptr);
        pa_stream_set_state_callback(m_stream, nullptr, nullptr);
        pa_context_set_state_callback(m_connection.context(), nullptr, nullptr);
        pa_stream_disconnect(m_stream);
        pa_stream_unref(m_stream);
        m_stream = nullptr;
        m_connection.unlock();
    }

private:
    // On the loop's thread.
    void read() {
        const void* data = nullptr;
        std::size_t bytes = 0;
        while (pa_stream_readable_size(m_stream) > 0) {
            if (pa_stream_peek(m_stream, &data, &bytes) < 0) return;
            if (bytes == 0) break; // empty queue
            const std::size_t count = bytes / sizeof(float);
            if (data) {
                const float* samples = static_cast<const float*>(data);
                m_gathered.insert(m_gathered.end(), samples, samples + count);
            } else {
                m_gathered.insert(m_gathered.end(), count, 0.0f); // a hole
            }
            pa_stream_drop(m_stream);
            const std::size_t whole = std::size_t(AudioInput::kFrames) * std::size_t(m_format.channels);
            std::size_t at = 0;
            while (m_gathered.size() - at >= whole) {
                AudioBuffer buffer;
                buffer.format = m_format;
                buffer.floats.assign(m_gathered.begin() + std::ptrdiff_t(at),
                                     m_gathered.begin() + std::ptrdiff_t(at + whole));
                at += whole;
                if (m_running) m_onBuffer(buffer);
            }
            m_gathered.erase(m_gathered.begin(), m_gathered.begin() + std::ptrdiff_t(at));
        }
    }

    void stateChanged() {
        pa_threaded_mainloop_signal(m_connection.loop(), 0);
        if (!m_running) return;
        const bool contextBad = !PA_CONTEXT_IS_GOOD(pa_context_get_state(m_connection.context()));
        const bool streamBad = m_stream && !PA_STREAM_IS_GOOD(pa_stream_get_state(m_stream));
        if (contextBad || streamBad) {
            m_running = false;
            if (m_onEnd) m_onEnd();
        }
    }

    AudioInput::OnBuffer m_onBuffer;
    std::function<void()> m_onEnd;
    PulseConnection m_connection;
    pa_stream* m_stream = nullptr;
    AudioFormat m_format;
    std::vector<float> m_gathered;
    bool m_running = false;
};

} // namespace

PulseAudioInput::PulseAudioInput(int deadlineMs) : m_deadlineMs(deadlineMs) {}

PulseAudioInput::~PulseAudioInput() = default;

PulseAudioInput::Kept::~Kept() = default;

// The kept connection, made again when there is none or the server let it
// go; the loop's lock is held on a good answer. The server's error number
// otherwise (and nothing is kept).
int PulseAudioInput::Kept::ready(int deadlineMs) {
    if (connection) {
        connection->lock();
        if (pa_context_get_state(connection->context()) == PA_CONTEXT_READY) return 0;
        connection->unlock();
        connection.reset();
    }
    auto fresh = std::make_unique<PulseConnection>(deadlineMs);
    const int error = fresh->connect();
    if (error != 0) {
        fresh->unlock();
        return error;
    }
    connection = std::move(fresh);
    return 0;
}

std::optional<AudioFormat> PulseAudioInput::defaultFormat() {
    std::lock_guard guard(m_kept.mutex);
    if (m_kept.ready(m_deadlineMs) != 0) return std::nullopt;
    const std::optional<pa_sample_spec> spec = defaultSpec(*m_kept.connection);
    m_kept.connection->unlock();
    if (!spec) return std::nullopt;
    return AudioFormat{double(spec->rate), int(spec->channels), SampleType::float32};
}

AudioAccess PulseAudioInput::access() {
    std::lock_guard guard(m_kept.mutex);
    const int error = m_kept.ready(m_deadlineMs);
    if (error == 0) {
        m_kept.connection->unlock();
        return AudioAccess::granted;
    }
    if (error == PA_ERR_ACCESS) return AudioAccess::denied;
    throw NoMicrophone();
}

std::unique_ptr<AudioCapture> PulseAudioInput::start(OnBuffer onBuffer, std::function<void()> onEnd) {
    auto capture = std::make_unique<PulseCapture>(std::move(onBuffer), std::move(onEnd), m_deadlineMs);
    capture->start();
    return capture;
}

} // namespace Platform::Linux
