#include "Zephlet/Watch/WatchController.h"

#include "Platform/Platform.h"
#include "Zephlet/Core/Localized.h"
#include "Zephlet/Core/Log.h"
#include "Zephlet/Core/Defaults.h"
#include "Zephlet/Core/Prefs.h"
#include "Zephlet/Reading/ImagePreparation.h"
#include "Zephlet/Watch/WatchPipeline.h"

// Following the watched window: frames and their blank tests, capture
// failures and restarts, moves, resizes, hiding, covers, scrolling and the
// pipeline's selection changes.

namespace {

// Whether the frame's picture shows nothing; a picture whose pixels cannot
// be read counts as readable.
bool blank(const Frame& frame) {
    const auto bytes = ReadingOCR::rgbaBytes(frame.image);
    if (!bytes) return false;
    return Frame::isBlank(bytes->data(), bytes->size(), bytes->width(), bytes->height());
}

bool sameSize(const QSizeF& a, const QSizeF& b) { return a.width() == b.width() && a.height() == b.height(); }

} // namespace

void WatchController::wire() {
    std::weak_ptr<WatchController*> weak = m_self;
    auto with = [weak](auto work) {
        return [weak, work](auto&&... args) {
            if (auto self = weak.lock(); self && *self) work(**self, args...);
        };
    };
    m_frames->onFrame() = with([](WatchController& c, const Frame& frame) { c.frameArrived(frame); });
    m_frames->onFailure() = with([](WatchController& c, const QString& message) { c.captureFailed(message); });
    m_tracking->onMoved() = with([](WatchController& c, const QRectF& frame) { c.windowMoved(frame); });
    m_tracking->onMoveEnded() = with([](WatchController& c, const QRectF& frame) { c.moveEnded(frame); });
    m_tracking->onHidden() = with([](WatchController& c) { c.windowHidden(); });
    m_tracking->onGone() = with([](WatchController& c) { c.stop(QStringLiteral("gone"), false); });
    m_covers->onChange() = with([](WatchController& c, const WindowCover& cover) { c.covered(cover); });
    m_pipeline->selectionChanged = with([](WatchController& c) { c.selectionChanged(); });
}

void WatchController::unconfirmHint() {
    if (!m_hintUnconfirmed) return;
    m_hintUnconfirmed = false;
    m_prefs->defaults().setBool(QStringLiteral("watchHintShown"), false);
}

void WatchController::frameArrived(const Frame& frame) {
    if (!m_window || !isActive()) return;
    m_captureRetries = 0;
    if (m_firstFrame && m_state == State::watching) {
        m_firstFrame = false;
        if (blank(frame)) {
            // Nothing but an empty picture: the window's content cannot be
            // captured (protected content).
            unconfirmHint();
            notify(tr_("Watch", "watch.unreadable", "这个窗口不让读取，没法翻"));
            stop(QStringLiteral("unreadable"), true);
            return;
        }
        m_hintUnconfirmed = false;
    } else {
        double changedArea = 0;
        for (const QRectF& r : frame.changed)
            changedArea += r.width() * r.height();
        const double windowArea = m_window->frame.width() * m_window->frame.height();
        // Only a large change is worth reading the whole picture for.
        if (changedArea >= 0.25 * windowArea) {
            if (blank(frame)) {
                if (m_state == State::watching && !m_blankNoticed && !(m_blankWork.isValid() && !m_blankWork.isCancelled()))
                    m_blankWork = later(blankConfirm, [](WatchController& c) { c.blankFired(); });
            } else {
                m_blankNoticed = false;
                m_blankWork.cancel();
                m_blankWork = {};
            }
        }
    }
    m_pipeline->frameArrived(frame, *m_window);
}

void WatchController::blankFired() {
    m_blankWork = {};
    if (m_state != State::watching || !m_window) return;
    m_blankNoticed = true;
    unconfirmHint();
    notify(tr_("Watch", "watch.unreadable", "这个窗口不让读取，没法翻"));
    Log::event(QStringLiteral("watch_blank"), {{QStringLiteral("app"), m_window->appName}});
}

void WatchController::captureFailed(const QString& message) {
    if (!isActive()) return;
    m_pipeline->broken = true;
    m_pipeline->reported.reset();
    m_pipeline->marked.reset();
    if (m_state == State::hidden) {
        m_restartPending = true;
        return;
    }
    if (m_captureRetries <= 2) {
        ++m_captureRetries;
        Log::event(QStringLiteral("watch_capture_retry"), {{QStringLiteral("try"), QString::number(m_captureRetries)}});
        m_painting->hideAll();
        m_retryWork.cancel();
        m_retryWork = later(captureRetryDelay, [](WatchController& c) {
            if (c.isActive() && c.m_window) c.m_frames->start(*c.m_window);
        });
        return;
    }
    unconfirmHint();
    notify(message);
    stop(QStringLiteral("frames_failed"), true);
}

void WatchController::windowMoved(const QRectF& frame) {
    if (!m_window) return;
    if (m_state == State::hidden && m_hiddenByCover) {
        if (!m_shownSize || !sameSize(*m_shownSize, frame.size())) m_pipeline->resizeBegan();
        m_window->frame = frame;
        m_covers->moved(*m_window);
        return;
    }
    if (m_state != State::watching && m_state != State::scrolling) return;
    if (!sameSize(frame.size(), m_window->frame.size())) {
        // The stored frame stays as it was until the move ends.
        hide();
        m_pipeline->resizeBegan();
        return;
    }
    m_window->frame = frame;
    ++m_followSteps;
    m_pipeline->window = *m_window;
    m_pipeline->painting.move(*m_window);
    badge(frame);
    outline(*m_window);
    m_covers->moved(*m_window);
}

void WatchController::windowHidden() {
    if (m_state == State::watching || m_state == State::scrolling) hide();
}

void WatchController::moveEnded(const QRectF& frame) {
    if (m_followSteps > 0) Log::event(QStringLiteral("watch_moved"), {{QStringLiteral("steps"), QString::number(m_followSteps)}});
    m_followSteps = 0;
    if (m_state == State::hidden && m_window) {
        m_window->frame = frame;
        m_covers->moved(*m_window);
        comeBack();
    }
}

void WatchController::hide() {
    m_hiddenByCover = false;
    m_shownSize = m_window ? std::optional<QSizeF>(m_window->frame.size()) : std::nullopt;
    m_scrollWork.cancel();
    m_blankWork.cancel();
    m_blankWork = {};
    m_state = State::hidden;
    m_pipeline->pause();
    m_painting->hideAll();
    badge(std::nullopt);
    outline(std::nullopt);
}

void WatchController::comeBack() {
    if (!m_window) return;
    if (m_cover.kind == WindowCover::Kind::full) {
        m_hiddenByCover = true;
        return;
    }
    const bool resized = m_shownSize && !sameSize(*m_shownSize, m_window->frame.size());
    m_hiddenByCover = false;
    m_shownSize.reset();
    m_state = State::watching;
    badge(m_window->frame);
    outline(*m_window);
    if (resized || m_restartPending) {
        // A new capture at the new size, or the one that failed while hidden.
        m_restartPending = false;
        m_retryWork.cancel();
        m_frames->start(*m_window);
    }
    m_pipeline->resume(*m_window, resized);
}

void WatchController::covered(const WindowCover& cover) {
    m_cover = cover;
    if (!m_window || !isActive()) return;
    QString description;
    switch (cover.kind) {
    case WindowCover::Kind::clear: description = QStringLiteral("clear"); break;
    case WindowCover::Kind::partly: description = QStringLiteral("partial %1").arg(cover.rects.size()); break;
    case WindowCover::Kind::full: description = QStringLiteral("all"); break;
    }
    if (description != m_coverLogged) {
        m_coverLogged = description;
        Log::event(QStringLiteral("watch_cover"), {{QStringLiteral("state"), description}});
    }
    if (cover.kind == WindowCover::Kind::full) {
        if (m_state == State::watching || m_state == State::scrolling) {
            hide();
            m_hiddenByCover = true;
        }
        return;
    }
    if (auto* painter = dynamic_cast<CoverPainting*>(m_painting.get()))
        painter->cover(cover.kind == WindowCover::Kind::partly ? cover.rects : QList<QRectF>(), *m_window);
    if (m_state == State::hidden && m_hiddenByCover) comeBack();
}

bool WatchController::coveredAt(const QPointF& point) const {
    if (m_cover.kind != WindowCover::Kind::partly || !m_window) return false;
    const QRectF& frame = m_window->frame;
    // Cover rectangles are in the window's own space, origin top left.
    const QPointF local(point.x() - frame.left(), frame.bottom() - point.y());
    for (const QRectF& r : m_cover.rects)
        if (r.contains(local)) return true;
    return false;
}

void WatchController::watchScroll(bool on) {
    m_scrollMonitor.cancel();
    if (!on) return;
    std::weak_ptr<WatchController*> weak = m_self;
    m_scrollMonitor = Platform::screens().onScrollWheel([weak](QPointF point) {
        auto self = weak.lock();
        if (!self || !*self) return;
        WatchController& c = **self;
        if (c.m_window && c.m_window->frame.contains(point) && !c.coveredAt(point)) c.scrolled();
    });
}

void WatchController::scrolled() {
    if (m_state == State::watching) {
        m_state = State::scrolling;
        m_pipeline->pause();
        m_painting->hideAll();
    } else if (m_state != State::scrolling) {
        return;
    }
    m_scrollWork.cancel();
    m_scrollWork = later(scrollQuiet, [](WatchController& c) {
        if (c.m_state != State::scrolling || !c.m_window) return;
        c.m_state = State::watching;
        c.m_pipeline->resume(*c.m_window, false);
    });
}

void WatchController::selectionChanged() {
    if (!m_window) return;
    m_window->selection = m_pipeline->selection;
    m_covers->moved(*m_window);
    if (m_state == State::watching || m_state == State::scrolling) {
        badge(m_window->frame);
        outline(*m_window);
    }
}
