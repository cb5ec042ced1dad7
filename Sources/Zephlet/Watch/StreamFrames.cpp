#include "Zephlet/Watch/StreamFrames.h"

#include <mutex>

#include "Platform/Platform.h"
#include "Zephlet/Core/Localized.h"
#include "Zephlet/Core/Log.h"
#include "Zephlet/Watch/FrameSink.h"

// What the stream's thread and the main thread share for one capture. The
// sink is touched only on the stream's thread; the rest under the lock.
struct StreamFrames::Shared {
    explicit Shared(FrameSink made) : sink(std::move(made)) {}
    FrameSink sink;
    std::mutex lock;
    bool cancelled = false;
    std::optional<Frame> waiting;
};

namespace {

// A newer frame takes the place of one still waiting for the main thread:
// it carries both change lists. A scroll is kept only when the waiting frame
// had none (two scrolls cannot be told as one); otherwise the region that
// scrolled counts as changed, so it is read again rather than lost. The
// waiting frame's changes lie where they were before the newer frame's
// scroll, and the receiver moves what it knows by that scroll before it
// places the changes: they move with it (and go where it took them out of
// view).
Frame merged(Frame waiting, Frame newer) {
    QList<QRectF> changed;
    if (newer.shift && !waiting.shift) {
        for (const QRectF& r : std::as_const(waiting.changed))
            if (const auto m = newer.shift->moved(r, 6)) changed.append(*m);
    } else {
        changed = waiting.changed;
    }
    if (waiting.shift) {
        const FrameShift& s = *waiting.shift;
        changed.append(QRectF(s.left, s.top, s.right - s.left, s.bottom - s.top));
        if (newer.shift) {
            const FrameShift& n = *newer.shift;
            changed.append(QRectF(n.left, n.top, n.right - n.left, n.bottom - n.top));
        }
        newer.shift.reset();
    }
    changed.append(newer.changed);
    newer.changed = changed;
    return newer;
}

} // namespace

StreamFrames::StreamFrames() = default;

StreamFrames::~StreamFrames() {
    *m_self = nullptr;
    stop();
}

QString StreamFrames::message(Platform::WindowCaptureFailure failure) {
    switch (failure) {
    case Platform::WindowCaptureFailure::gone:
        return tr_("Watch", "watch.capture.gone", "找不到这个窗口了（关了或最小化了），已停止翻译");
    case Platform::WindowCaptureFailure::unsupported:
        return tr_("Watch", "watch.permission", "框住翻译要读取别的窗口的画面，只有 X11 会话可以；这个桌面不支持");
    case Platform::WindowCaptureFailure::failed: break;
    }
    return tr_("Watch", "watch.capture.failed", "没能截到这个窗口，已停止翻译");
}

void StreamFrames::start(const WatchedWindow& window) {
    stop();
    m_window = window;
    const int token = m_generation;
    std::weak_ptr<StreamFrames*> weak = m_self;
    Platform::scheduler().post([weak, window, token] {
        if (auto self = weak.lock(); self && *self) (*self)->launch(window, token);
    });
}

void StreamFrames::stop() {
    ++m_generation;
    if (m_shared) {
        std::lock_guard guard(m_shared->lock);
        m_shared->cancelled = true;
    }
    m_shared.reset();
    m_window.reset();
    // Dropping the stream ends it; no sample runs after this.
    m_stream.reset();
}

void StreamFrames::failed(Platform::WindowCaptureFailure failure) {
    const QString text = message(failure);
    stop();
    if (m_onFailure) m_onFailure(text);
}

void StreamFrames::launch(const WatchedWindow& window, int token) {
    if (token != m_generation) return;
    Platform::WindowCapture& capture = Platform::windowCapture();
    const std::uint32_t id = window.windowID;
    const double scale = capture.scale(id);
    const QSizeF reference = capture.size(id).value_or(window.frame.size());
    auto shared = std::make_shared<Shared>(
        FrameSink(scale, id, reference, [](std::uint32_t number) { return Platform::windowCapture().size(number); }));
    std::weak_ptr<StreamFrames*> weak = m_self;
    std::weak_ptr<Shared> weakShared = shared;
    // On the stream's thread: everything below only posts to the main one.
    shared->sink.onResizeSettled = [weak, token] {
        Platform::scheduler().post([weak, token] {
            auto self = weak.lock();
            if (!self || !*self) return;
            StreamFrames& frames = **self;
            if (token != frames.m_generation || !frames.m_window) return;
            Log::event(QStringLiteral("watch_frames_restart"), {{QStringLiteral("why"), QStringLiteral("resize")}});
            frames.start(*frames.m_window);
        });
    };
    shared->sink.onQuiet = [weak, token](bool quiet) {
        Platform::scheduler().post([weak, token, quiet] {
            if (auto self = weak.lock(); self && *self) (*self)->setQuiet(quiet, token);
        });
    };
    auto onSample = [weak, weakShared, token](const Platform::WindowPixels& pixels, double time) {
        auto state = weakShared.lock();
        if (!state) return;
        {
            std::lock_guard guard(state->lock);
            if (state->cancelled) return;
        }
        const BgraView view{pixels.data, pixels.width, pixels.height, pixels.stride};
        std::optional<Frame> frame = state->sink.process(view, time);
        if (!frame) return;
        bool post = false;
        {
            std::lock_guard guard(state->lock);
            if (state->cancelled) return;
            post = !state->waiting;
            state->waiting = state->waiting ? merged(std::move(*state->waiting), std::move(*frame)) : std::move(*frame);
        }
        if (!post) return;
        Platform::scheduler().post([weak, weakShared, token] {
            auto state = weakShared.lock();
            if (!state) return;
            std::optional<Frame> ready;
            {
                std::lock_guard guard(state->lock);
                ready = std::exchange(state->waiting, std::nullopt);
            }
            auto self = weak.lock();
            if (!ready || !self || !*self || token != (*self)->m_generation) return;
            if ((*self)->m_onFrame) (*self)->m_onFrame(*ready);
        });
    };
    auto onStopped = [weak, weakShared, token](Platform::WindowCaptureFailure failure) {
        if (auto state = weakShared.lock()) {
            std::lock_guard guard(state->lock);
            if (state->cancelled) return;
        }
        Platform::scheduler().post([weak, token, failure] {
            auto self = weak.lock();
            if (self && *self && token == (*self)->m_generation) (*self)->failed(failure);
        });
    };
    Platform::WindowCapture::Opened opened = capture.open(id, kFps, std::move(onSample), std::move(onStopped));
    if (!opened.stream) {
        failed(opened.failure.value_or(Platform::WindowCaptureFailure::failed));
        return;
    }
    m_shared = std::move(shared);
    m_stream = std::move(opened.stream);
}

void StreamFrames::setQuiet(bool quiet, int token) {
    if (token != m_generation || !m_stream) return;
    const double fps = quiet ? kQuietFps : kFps;
    const QString fpsText = QString::number(int(fps));
    Log::event(QStringLiteral("watch_frames_rate"), {{QStringLiteral("fps"), fpsText}});
    if (m_stream->setRate(fps)) return;
    Log::event(QStringLiteral("watch_frames_rate_failed"), {{QStringLiteral("fps"), fpsText}});
    // Back to the full rate is worth one more try; a missed slow-down is not.
    if (!quiet) m_stream->setRate(fps);
}
