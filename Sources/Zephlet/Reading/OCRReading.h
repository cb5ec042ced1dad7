#pragma once

#include <QHash>
#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "Zephlet/Reading/ReadingContract.h"
#include "Zephlet/Reading/ReadingLayout.h"

class SerialQueue;

// The watch's reader: a frame's changed rows, clipped to the watched pane,
// are read band by band on the reading thread; each chunk's paragraphs
// come back early on the main thread; the widest line found is kept per
// window so later reads fold paragraphs against the same width. Also owns
// the warm-up of the recognition engines.
class OCRReading final : public Reading {
public:
    // Reads on `queue`, the shared reading thread unless given.
    explicit OCRReading(std::shared_ptr<SerialQueue> queue = {});

    // Called on the main thread. A cancelled token makes the reading thread
    // stop at its next step (before a band, between chunks, before a
    // delivery), drops deliveries not yet made and ends the read with
    // Cancelled; the widest width kept for the window stays as it was.
    Task<QList<Segment>> read(Frame frame, WatchedWindow window, std::function<void(const QList<Segment>&)> partial,
                              CancelToken token = {}) override;

    // Screen translation's reading of a captured image (`scale` pixels per
    // point): the whole image as one changed band, the capture's tuning, on
    // the reading thread; nothing early. A cancelled token stops the reader
    // at its next step and ends the read with Cancelled.
    static Task<QList<Segment>> readCapture(QImage image, double scale, CancelToken token = {});

    // The bands of a frame that are read: clipped to the watched pane (with
    // 4 points to each side and 96 above and below) or, for a free region,
    // to its rows; `pane` is the readable region itself. With the whole
    // window selected, or the older reading path, nothing is clipped.
    struct Clipped {
        QList<ReadingLayout::Band> bands;
        std::optional<QRectF> pane;
    };
    static Clipped clipped(const QList<ReadingLayout::Band>& bands, const WatchSelection& selection, double scale,
                           int imageWidth, int imageHeight, bool stacked);

    // The widest line kept for a window: the width and the window's width
    // (points) when it was found.
    struct Widest {
        double width = 0;
        double windowWidth = 0;
        bool operator==(const Widest&) const = default;
    };
    // The kept width, while the window is as wide as then (within a point).
    static std::optional<double> knownWidest(const std::optional<Widest>& kept, double windowWidth);
    // What to keep after a finished read: `found` is the read's widest;
    // `wholeRead` says the one band read covered the whole readable region.
    static std::optional<Widest> keptAfterRead(std::optional<double> known, std::optional<double> found,
                                               bool wholeRead, double windowWidth);
    std::optional<Widest> kept(std::uint32_t windowID) const;

    // The model-cache rule of platforms that compile the recogniser's
    // models per system build: a warm-up at launch is needed from major
    // version 27 on when no cache folder root/build holds anything.
    static bool needsWarmUpAtLaunch(int osMajor, const std::optional<QString>& osBuild,
                                    const QStringList& cacheRoots);
    // This platform has no system build whose models are cached: nothing.
    static std::optional<QString> currentOSBuild();
    // Nor cache folders of compiled models: none.
    static QStringList modelCacheRoots();

    // Whether a warm-up would start anything: none has started since the
    // engines last rested (EngineRest).
    static bool needsWarmUp();
    // Starts the warm-up on the reading thread (the engine that thread
    // reads with; a large image starts the strip readers' engines) unless
    // one started since the engines last rested: true when this call
    // started it. Logs "ocr_warm" when done.
    static bool warmUp();
    // Whether the engines are still being, or still need to be, prepared.
    static bool isPreparingModel();
    // The engines have rested (main thread): the next warm-up starts them.
    static void engineRested();
    // The process is ending: no read or warm-up starts any more, the one
    // running is waited for (the engine cuts it short once stopped) up to
    // a few seconds, and the reading thread ends. False when the reading
    // thread is still inside work the engine cannot cut short (page layout,
    // an engine's start): the caller must then end the process without
    // running the static destructors under it.
    [[nodiscard]] static bool endBackgroundWork();

    // The warm-up's state: not started, running, finished; back to not
    // started when the engines rest.
    class WarmUpOnce {
    public:
        // Starts it unless it was started before; true when this call did.
        bool begin();
        void finish();
        // Not started again, unless it is running.
        void reset();
        bool started() const;
        bool busy() const;

    private:
        mutable std::mutex m_lock;
        bool m_done = false;
        bool m_busy = false;
    };

private:
    std::shared_ptr<SerialQueue> m_queue;
    // Main thread only.
    QHash<std::uint32_t, Widest> m_widest;
};

namespace ReadingOCR {

// The thread reads and the warm-up run on, whose recognition engines stay
// started between reads.
std::shared_ptr<SerialQueue> readingQueue();

// Recognises a small drawn line of text once, so the engines of the
// calling thread are started; the result is thrown away.
void warmUp();

} // namespace ReadingOCR
