#pragma once

#include <QHash>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QString>

#include <functional>
#include <memory>

#include "Zephlet/Watch/FrameSink.h"
#include "Zephlet/Watch/WatchContracts.h"

class WatchPipeline;

// Plays pictures of a window through the frame sink and the pipeline as
// samples 0.25 s apart, on a clock the caller moves (virtual time), and
// reports every paint, hide and progress call as a line. For the
// developer tool and for tests with the real reader.
class WatchReplay {
public:
    struct Clock {
        // Moves time forward by that many seconds, running what falls due.
        std::function<void(double seconds)> advance;
        // Waits until work handed to other threads has come back.
        std::function<void()> settleWorkers;
    };

    WatchReplay(Reading& reader, const QSize& pixelSize, double scale, const WatchSelection& selection, Clock clock);
    ~WatchReplay();

    // Called with each line: "paint ...", "hide ...", "progress ...".
    std::function<void(const QString& line)> onLine;

    // One sample: the frame made of it (if any) goes to the pipeline, then
    // 0.25 s pass. Whether a frame was made.
    bool feed(const QImage& picture);
    // Lets time run until no read is running or waiting (at most `limit`
    // seconds).
    void finish(double limit = 30);
    // Lets that much time pass.
    void wait(double seconds) { pass(seconds); }
    // Translates what is worth it on the device into `target` (the online
    // translation answers nothing), waiting for the engine at every step
    // while virtual time stands. Each new translation painted is reported
    // as a line "painted: SOURCE → TRANSLATION (S s after recognition,
    // on-device N ms)".
    void translateOnDevice(const QString& target);

    WatchPipeline& pipeline() { return *m_pipeline; }
    // The changed rectangles of every read asked for, in order.
    const QList<QList<QRectF>>& reads() const;
    const FrameSink& sink() const { return m_sink; }

    // On-device batches under way, and the wall time each text took.
    struct Translating;

private:
    class Recorder;
    class Printer;
    void pass(double seconds);

    std::unique_ptr<Recorder> m_reader;
    std::unique_ptr<Printer> m_painter;
    std::shared_ptr<WatchPipeline> m_pipeline;
    FrameSink m_sink;
    WatchedWindow m_window;
    Clock m_clock;
    double m_now = 0;
    std::shared_ptr<Translating> m_translating;
};
