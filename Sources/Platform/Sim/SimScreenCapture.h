#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QPainter>

#include <functional>
#include <map>

#include "Platform/ScreenCapture.h"

namespace Platform::Sim {

class SimDesktop;

// Screenshots of the simulated desktop. Every window of another
// application may have pixels (an image stretched over its frame, or a
// painter callback drawing in the window's own points, origin top left);
// a capture composes those windows back to front over the background
// colour. This program's own visible Qt windows are drawn over them only
// when asked (as the window system grabs them). Tests make it fail once or
// miss the display, delay it, and read every rectangle asked for.
class SimScreenCapture final : public ScreenCapture {
public:
    using Painter = std::function<void(QPainter&, QSizeF)>;

    explicit SimScreenCapture(SimDesktop& desktop) : m_desktop(desktop) {}

    Task<CaptureResult> capture(QRectF rect, Screen screen, bool includingOurselves) override;

    void setWindowImage(quint32 window, QImage image);
    void setWindowPainter(quint32 window, Painter painter) { m_painters[window] = std::move(painter); }
    void setBackground(QColor colour) { m_background = colour; }
    // The next capture fails with `failure` (once).
    void failOnce(CaptureFailure failure) { m_failOnce = failure; }
    // Every capture fails with `failure` until it is set to nothing.
    void failAlways(std::optional<CaptureFailure> failure) { m_failAlways = failure; }
    // Answers after `seconds` of (virtual) time; 0 answers on the next turn.
    void setDelay(double seconds) { m_delay = seconds; }

    struct Request {
        QRectF rect;
        Screen screen;
        bool includingOurselves = false;
    };
    const QList<Request>& requests() const { return m_requests; }

    // The picture now, synchronously (what capture() answers).
    CaptureResult compose(const QRectF& rect, const Screen& screen, bool includingOurselves) const;

private:
    SimDesktop& m_desktop;
    std::map<quint32, Painter> m_painters;
    QColor m_background = Qt::white;
    std::optional<CaptureFailure> m_failOnce;
    std::optional<CaptureFailure> m_failAlways;
    double m_delay = 0;
    QList<Request> m_requests;
};

} // namespace Platform::Sim
