#pragma once

#include <QHash>
#include <QImage>

#include <memory>

#include "Platform/WindowCapture.h"

namespace Platform::Sim {

class SimDesktop;

// Window pictures on the simulated desktop. Tests give a window a picture
// (or scroll it); snapshots answer it, and streams deliver it on the main
// thread on virtual time, at the stream's rate, only after it changed (as
// the X server's damage reports will). A window that is not sharable,
// minimised or closed gives no picture; a stream ends as gone when its
// window is closed or minimised.
class SimWindowCapture final : public WindowCapture {
public:
    explicit SimWindowCapture(SimDesktop& desktop) : m_desktop(desktop) {}
    ~SimWindowCapture() override;

    Task<QImage> snapshot(std::uint32_t window) override;
    Opened open(std::uint32_t window, double fps, OnSample onSample, OnStopped onStopped) override;
    double scale(std::uint32_t) const override { return 1; }
    std::optional<QSizeF> size(std::uint32_t window) const override;

    // The window's picture (its size in points, scale 1).
    void setWindowPicture(std::uint32_t window, const QImage& picture);
    QImage windowPicture(std::uint32_t window) const { return m_pictures.value(window); }
    // Moves the window's content up by `dy` points (down when negative);
    // rows scrolled in are filled with `fill`.
    void scrollWindow(std::uint32_t window, int dy, const QColor& fill = Qt::white);
    // Inverts a small caret bar at (x, y) of the picture.
    void blinkCaret(std::uint32_t window, int x, int y, int height = 16);
    // Hands every open stream of the window one sample now, changed or
    // not (a burst of samples while the main thread is busy).
    void sampleNow(std::uint32_t window);
    int openStreams() const;
    // The rate each open stream of the window runs at.
    QList<double> rates(std::uint32_t window) const;

    // The next `count` rate changes are refused.
    void refuseRateChanges(int count) { m_refuseRates = count; }

    struct Stream;

private:
    bool capturable(std::uint32_t window) const;

    SimDesktop& m_desktop;
    QHash<std::uint32_t, QImage> m_pictures;
    QHash<std::uint32_t, int> m_versions;
    int m_refuseRates = 0;
    std::shared_ptr<QList<Stream*>> m_streams = std::make_shared<QList<Stream*>>();
};

} // namespace Platform::Sim
