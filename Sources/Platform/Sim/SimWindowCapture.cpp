/*
 * Serves window pictures from a table that tests fill, as single snapshots or as streams polled by
 * a repeating timer. Changing a picture raises the window's version number; a stream compares that
 * with the version it last delivered, and so stays silent while nothing changes. Callers own the
 * streams, and the capture keeps plain pointers to them in a shared list, from which a stream
 * removes itself when destroyed.
 */
#include "Platform/Sim/SimWindowCapture.h"

#include <QPainter>

#include "Platform/Platform.h"
#include "Platform/Sim/SimDesktop.h"

namespace Platform::Sim {

struct SimWindowCapture::Stream final : WindowStream {
    SimWindowCapture* owner = nullptr;
    std::weak_ptr<QList<Stream*>> list;
    std::uint32_t window = 0;
    double fps = 4;
    OnSample onSample;
    OnStopped onStopped;
    int delivered = -1;
    TimerHandle timer;

    ~Stream() override {
        timer.cancel();
        // The list is held weakly because a stream may be destroyed after the capture that opened
        // it.
        if (auto live = list.lock()) live->removeAll(this);
    }
    bool setRate(double rate) override {
        if (owner->m_refuseRates > 0) {
            // A refusal uses up one of the count and leaves the old rate and its timer running.
            --owner->m_refuseRates;
            return false;
        }
        fps = rate;
        arm();
        return true;
    }
    void arm() {
        // The old timer must go first, or the stream would tick at both rates. The new period
        // counts from now: at 2 fps the next tick comes 0.5 s after the change.
        timer.cancel();
        timer = Platform::scheduler().every(1.0 / fps, [this] { tick(); });
    }
    void deliver() {
        const QImage picture = owner->m_pictures.value(window).convertToFormat(QImage::Format_RGB32);
        // Noted before the handler runs, so a picture set from within the handler still counts as
        // new at the next tick.
        delivered = owner->m_versions.value(window);
        // The pixels point into the local picture and are valid only until onSample returns.
        WindowPixels pixels{picture.constBits(), picture.width(), picture.height(), picture.bytesPerLine()};
        onSample(pixels, Platform::clock().monotonic());
    }
    void tick() {
        if (!owner->capturable(window)) {
            timer.cancel();
            // Taking the handler out first means it is called at most once, and it stays alive
            // even if it destroys this stream.
            if (auto stopped = std::exchange(onStopped, nullptr)) stopped(WindowCaptureFailure::gone);
            return;
        }
        // A window without a picture reads as version 0, which differs from the initial -1, hence
        // the second test.
        if (owner->m_versions.value(window) != delivered && owner->m_pictures.contains(window)) deliver();
    }
};

SimWindowCapture::~SimWindowCapture() {
    // tick() reads the owner, so no timer may fire once the capture is gone.
    for (Stream* stream : *m_streams)
        stream->timer.cancel();
}

bool SimWindowCapture::capturable(std::uint32_t window) const {
    const auto presence = m_desktop.presence(window);
    if (!presence || !presence->exists || !presence->frame) return false;
    for (const WindowInfo& info : m_desktop.otherWindows())
        if (info.number == window) return info.sharable;
    // A window the desktop does not list among the others counts as sharable.
    return true;
}

Task<QImage> SimWindowCapture::snapshot(std::uint32_t window) {
    if (!capturable(window)) co_return QImage();
    co_return m_pictures.value(window);
}

WindowCapture::Opened SimWindowCapture::open(std::uint32_t window, double fps, OnSample onSample,
                                             OnStopped onStopped) {
    const auto presence = m_desktop.presence(window);
    if (!presence || !presence->exists || !presence->frame) return {nullptr, WindowCaptureFailure::gone};
    // Presence was checked just above, so only a window that is not sharable gets here.
    if (!capturable(window)) return {nullptr, WindowCaptureFailure::failed};
    auto stream = std::make_unique<Stream>();
    stream->owner = this;
    stream->list = m_streams;
    stream->window = window;
    stream->fps = fps;
    stream->onSample = std::move(onSample);
    stream->onStopped = std::move(onStopped);
    stream->arm();
    m_streams->append(stream.get());
    return {std::move(stream), std::nullopt};
}

std::optional<QSizeF> SimWindowCapture::size(std::uint32_t window) const {
    const auto presence = m_desktop.presence(window);
    if (!presence || !presence->frame) return std::nullopt;
    return presence->frame->size();
}

void SimWindowCapture::setWindowPicture(std::uint32_t window, const QImage& picture) {
    m_pictures.insert(window, picture);
    ++m_versions[window];
}

void SimWindowCapture::scrollWindow(std::uint32_t window, int dy, const QColor& fill) {
    QImage picture = m_pictures.value(window);
    if (picture.isNull()) return;
    QImage moved(picture.size(), picture.format());
    moved.fill(fill);
    QPainter p(&moved);
    // With dy = 10, row 10 lands on row 0 and the bottom 10 rows keep the fill.
    p.drawImage(QPoint(0, -dy), picture);
    p.end();
    setWindowPicture(window, moved);
}

void SimWindowCapture::blinkCaret(std::uint32_t window, int x, int y, int height) {
    QImage picture = m_pictures.value(window);
    if (picture.isNull()) return;
    QPainter p(&picture);
    // XOR with white inverts each channel, 0x20 to 0xDF, so a second call with the same arguments
    // restores the picture.
    p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    p.fillRect(QRect(x, y, 2, height), Qt::white);
    p.end();
    setWindowPicture(window, picture);
}

void SimWindowCapture::sampleNow(std::uint32_t window) {
    const QList<Stream*> streams = *m_streams;
    for (Stream* stream : streams)
        if (stream->window == window && m_pictures.contains(window)) stream->deliver();
}

int SimWindowCapture::openStreams() const { return int(m_streams->size()); }

QList<double> SimWindowCapture::rates(std::uint32_t window) const {
    QList<double> out;
    for (const Stream* stream : *m_streams)
        if (stream->window == window) out << stream->fps;
    return out;
}

} // namespace Platform::Sim
