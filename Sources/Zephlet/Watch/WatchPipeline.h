#pragma once

#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QList>
#include <QMap>
#include <QRectF>
#include <QSet>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "Foundation/Async.h"
#include "Foundation/Scheduler.h"
#include "Zephlet/Core/Log.h"
#include "Zephlet/Reading/ImagePreparation.h"
#include "Zephlet/Reading/ResizeCarry.h"
#include "Zephlet/Watch/KeyUse.h"
#include "Zephlet/Watch/WatchContracts.h"

class SerialQueue;
struct PaintBlock;

// Turns the frames of a watched window into the segments believed to be on
// it, and those into paint: takes frames in, decides when to read, reads
// one frame at a time, merges what was read with what is shown. Main thread
// only. Its state is open, as the watch controller writes some of it
// (`window` on a pure move, `broken` on a capture failure) and tests read
// it. Rectangles are window points, origin top left, y down. Made with
// std::make_shared: reads and delayed work hold it weakly.
class WatchPipeline : public std::enable_shared_from_this<WatchPipeline> {
public:
    // Hands over one text's translation as soon as it arrives, with the
    // text's position in the batch (online translation only).
    using Streamed = std::function<void(int index, const QString& translation)>;
    // Translates texts carrying "⟦n⟧" placeholders into the native language:
    // one result per text, nothing where there is no translation. `streamed`
    // may be empty.
    using Translate = std::function<Task<QList<std::optional<QString>>>(QStringList texts, Streamed streamed)>;

    WatchPipeline(Reading& reading, Painting& painting);
    ~WatchPipeline();
    WatchPipeline(const WatchPipeline&) = delete;
    WatchPipeline& operator=(const WatchPipeline&) = delete;

    // --- Services and tuning; the functions and values may be replaced
    // before use.
    Reading& reading;
    Painting& painting;
    Translate translate;
    Translate translateLocally;
    std::function<void()> warmUp;
    double localAfter = 1.5;
    std::function<QString()> nativeLanguage;
    std::function<QString()> keepsPrint;
    // Quiet time before a change is read, and the least age of a frame
    // before its read result is used.
    double settle = 0.3;
    // The longest a change waits for quiet before it is read anyway.
    double maxWait = 1.5;
    // How long a region whose read failed waits before it is read again
    // (sooner when a new change comes).
    double failureWait = 1.0;
    int batchSize = 8;
    double batchGap = 1.0;

    // --- Translations (by translation key). The caches and their
    // bookkeeping hold at most `cacheLimit` keys, the least recently used
    // going first; keys of shown or parked segments always stay.
    qsizetype cacheLimit = 2000;
    QHash<QString, QString> cache;
    QHash<QString, QString> localCache;
    QHash<QString, QDateTime> aiPausedUntil;
    Platform::TimerHandle localWork;
    // Keys asked on the device under the current language: asked once, as
    // an uninstalled pair would otherwise be asked with every retry.
    QSet<QString> localAsked;
    KeyUse keyUse;
    KeyUse worthUse;
    // isShort by text, for the worth test's cache hits.
    QHash<QString, bool> shortTexts;
    // The retry after a batch failed whole (one pending at a time).
    Platform::TimerHandle retryWork;
    // --- What is on the window (by segment id; ordered so walks repeat).
    QMap<QString, Segment> shown;
    QHash<QString, bool> worth;
    std::optional<QString> cacheLanguage;
    // --- Frames and reads.
    std::optional<QDateTime> waitingSince;
    // Invalid: the distant past.
    QDateTime lastChangeAt;
    std::optional<Frame> pendingFrame;
    QList<QRectF> pendingChanged;
    Platform::TimerHandle settleWork;
    bool paused = false;
    int generation = 0;
    QSet<QString> inFlight;
    QHash<QString, int> tries;
    std::optional<QDateTime> lastBatchAt;
    Platform::TimerHandle batchWork;
    std::optional<WatchedWindow> window;
    QHash<QString, QDateTime> seenAt;
    bool readingNow = false;
    QSet<QString> paintedIDs;
    struct Parked {
        Segment segment;
        QDateTime at;
    };
    QMap<QString, Parked> parked;
    QSet<QString> restoredIDs;
    QList<FrameShift> shiftsSinceRead;
    int epoch = 0;
    // The running read: cancelling it stops the reader.
    std::optional<CancelToken> readTask;
    bool lostTrack = false;
    std::optional<Frame> lostFrom;
    struct Stranded {
        QList<Segment> segments;
        Frame frame;
    };
    QList<Stranded> stranded;
    bool readLost = false;
    QHash<QString, QDateTime> recognizedAt;
    QHash<QString, QDateTime> sentAt;
    bool bigRead = false;
    std::optional<int> bigUntilRead;
    int readSerial = 0;
    struct Reported {
        WatchProgress state = WatchProgress::idle;
        std::optional<QRectF> area;
    };
    std::optional<Reported> reported;
    QList<Segment> partials;
    bool areaGuessed = false;
    QSet<QString> streamedKeys;
    // --- Window geometry and tracking.
    std::optional<QRectF> area;
    WatchSelection selection = WatchSelection::window();
    std::function<void()> selectionChanged;
    bool resizePending = false;
    std::optional<Frame> beforeResize;
    std::optional<QSizeF> layoutSize;
    QString epochWhy;
    struct Round {
        QString why;
        QDateTime at;
        QSet<QString> logged;
    };
    std::optional<Round> round;
    struct Marked {
        QSet<QString> pending;
        QSet<QString> unsure;
    };
    std::optional<Marked> marked;
    bool broken = false;
    struct CachedGray {
        // The picture's cache key, not the picture: holding the picture
        // would keep a whole frame (8 MB at 1920 x 1080) alive for a gray
        // a sixteenth its size. Keys are never reused.
        qint64 key = 0;
        ResizeCarry::Gray gray;
    };
    QList<CachedGray> grays;
    std::optional<Frame> roomFrame;
    struct Room {
        double below = 0;
        QRectF space;
        double inkInset = 0;
    };
    struct Rooms {
        QDateTime at;
        std::optional<QRectF> area;
        QHash<QString, Room> values;
    };
    std::optional<Rooms> rooms;
    std::optional<double> fontSize;
    // --- Diagnostics (kept across sessions).
    int paintChecksFailed = 0;
    struct DropDiff {
        double mean = 0;
        int big = 0;
    };
    QList<DropDiff> dropDiffs;
    int foundElsewhere = 0;
    std::optional<QString> windowLanguage;

    // Where the message-area search runs (a worker; tests drain it).
    std::shared_ptr<SerialQueue> areaQueue;

    // --- Session.
    // Starts watching the window, or ends the session without one.
    void reset(const std::optional<WatchedWindow>& window);
    void pause();
    void resizeBegan();
    void resume(const WatchedWindow& window, bool resized);
    // One captured frame.
    void frameArrived(const Frame& frame, const WatchedWindow& window);

    // Logs a step of the current round once ("watch_step").
    void step(const QString& name, const Log::Fields& fields = {});
    // Forgets and unpaints segments.
    void hide(const QStringList& ids);
    // The gray of an image sampled every second pixel; the last three kept.
    std::optional<ResizeCarry::Gray> gray(const QImage& image);

    // --- Reads and merging.
    // Starts a read of the frame with the waiting rectangles, unless one
    // runs or reading must wait.
    void process(const Frame& frame);
    // Merges a read result; `changed` is given for a final result only.
    void took(const QList<Segment>& segments, const Frame& frame, const std::optional<QList<QRectF>>& changed,
              const QDateTime& started);
    using Carry = std::function<std::optional<Segment>(const Segment&)>;
    Carry current(const Frame& frame);
    void apply(const QList<Segment>& segments, const QList<QRectF>& changed, const QDateTime& at, double frameHeight);
    void add(const QList<Segment>& segments, const QDateTime& at);
    void guessArea(const QList<Segment>& segments, const Frame& frame);

    // --- Scroll, resize and relocation.
    void follow(const FrameShift& shift);
    QList<QRectF> carry(const std::optional<Frame>& old, const Frame& now);
    void relocate(const std::optional<Frame>& frame, const QRectF& bounds);
    // A segment placed at another rectangle (its id follows).
    static Segment moved(const Segment& segment, const QRectF& rect);
    // The strip of a rectangle that a shift brought into view.
    static std::optional<QRectF> entering(const QRectF& rect, const FrameShift& shift);
    // The rectangles' summed area as a share of the size.
    static double coverage(const QList<QRectF>& rects, const QSizeF& size);

    // --- What is worth translating. May empty the caches when the native
    // language or the kept terms changed.
    bool worthCovering(const Segment& segment);
    // Empties the caches when the native language or the kept terms changed
    // since they were filled; returns the native language.
    QString syncCacheLanguage();
    void updateWindowLanguage();
    // The language statics (the capture view uses them too). Languages
    // compare by their base (the part before the first "-").
    static QString baseLanguage(const QString& language);
    // Whether a scalar is a CJK ideograph, kana or Hangul syllable.
    static bool holdsCJK(const QString& text);
    // At most 3 lettered words and 24 characters, except a CJK text of more
    // than 7 characters without a blank.
    static bool isShort(const QString& text);
    // The text of the segment's row (its close neighbours left to right),
    // or nothing when it has none or the row is itself short.
    static std::optional<QString> rowText(const Segment& segment, const QList<Segment>& among);
    static bool clearlyForeign(const QString& text, const QString& native);
    static bool shortIsNative(const QString& text, const std::optional<QString>& windowLanguage,
                              const QString& native);
    static bool isNative(const QString& text, const QString& native);
    // Whether a translation only repeats its source (case, blanks and
    // punctuation aside).
    static bool unchanged(const QString& translation, const QString& source);

    // --- Rooms around the text, measured in the window image.
    // The whole pixels inside a rectangle: where they start in the image
    // and how many; no bytes for an empty region.
    struct Pixels {
        std::optional<ReadingOCR::RgbaBytes> bytes;
        int x0 = 0;
        int y0 = 0;
        int width = 0;
        int height = 0;
    };
    static std::optional<Pixels> pixels(const QRectF& rect, const QImage& image, double scale);
    static double blankHeight(const QRectF& below, double bottom, const QList<std::uint8_t>& background,
                              const QImage& image, double scale, int tolerance);
    static double roomBelow(const Segment& segment, const QList<Segment>& among, const QImage& image, double scale,
                            double bottom);
    static Segment measured(const Segment& segment, const QList<Segment>& among, const QImage& image, double scale,
                            const QRectF& bounds);
    static bool blockIsClear(const PaintBlock& block, const QList<Segment>& members, const QImage& image,
                             double scale);
    QList<Segment> withRooms(const QList<Segment>& segments, const QHash<QString, QString>& translated);
    bool roomsChanged(const Frame& frame);

    // --- Batches of translations.
    void requestTranslations();
    // The earliest time an on-device translation of the key may be painted
    // (invalid: the distant past).
    QDateTime localDeadline(const QString& key) const;
    bool waiting(const Segment& segment, const QDateTime& now);
    bool waitingForTranslation();
    void updateProgress();
    // Whether a translation carries exactly the placeholders of its source.
    static bool placeholdersKept(const QString& source, const QString& translation);
    // Holds the caches to `cacheLimit` keys.
    void trimCaches();

    // --- Paint.
    void repaint();
    std::optional<double> boxFontSize(const QList<Segment>& basis);
    static QList<Segment> evenedLineHeights(const QList<Segment>& segments, const QList<Segment>& basis);
    std::function<bool(const PaintBlock&, const QList<Segment>&)> paintCheck();
    void updateMarks(const QHash<QString, QString>& translations, const WatchedWindow& window);
    // Whether the segment's centre lies in the area grown by 6 pt (always
    // without an area).
    bool inArea(const Segment& segment) const;
    // Whether a change of a whole-window watch lies beside the message area
    // found (not guessed): what of it lies inside is under 8 points wide or
    // 4 high, too little for a letter.
    bool besideArea(const QRectF& change) const;

    // Whether the rectangle touches the segment: a real overlap, or a change
    // starting inside it and reaching past its right end (text growing).
    static bool touches(const QRectF& change, const Segment& segment, double frameHeight);
    // "12,40 300×200", as areas are logged.
    static QString areaText(const QRectF& rect);

private:
    void openRound(const QString& why);
    bool unchanged(const Segment& segment, const Frame& old, const Frame& now) const;
    void settleRead(const Frame& frame);
    void endRead(int serial);
    // Puts a read's rectangles back among the waiting ones, moved by the
    // scrolls followed since it started.
    void giveBack(const QList<QRectF>& taken);
    void goOn();
    void finishOnline(const QStringList& batch, const QList<std::optional<QString>>& results,
                      const std::optional<QString>& language, const QDateTime& sent);
    static Task<void> onlinePass(std::weak_ptr<WatchPipeline> weak, QStringList batch, int generation,
                                 std::optional<QString> language, QDateTime sent);
    static Task<void> localPass(std::weak_ptr<WatchPipeline> weak, QStringList keys, int generation,
                                std::optional<QString> language);
    static Task<void> readFlow(std::weak_ptr<WatchPipeline> weak, Frame toRead, Frame frame, WatchedWindow window,
                               int generation, int epoch, QDateTime started, int serial, QList<QRectF> taken,
                               CancelToken token);
};
