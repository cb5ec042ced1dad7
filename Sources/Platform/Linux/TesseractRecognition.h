#pragma once

#include <QString>
#include <QStringList>
#include <QThreadPool>

#include <atomic>
#include <condition_variable>
#include <functional>

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <tuple>
#include <vector>

#include "Platform/TextRecognitionEngine.h"

namespace tesseract {
class TessBaseAPI;
}

namespace Platform::Linux {

// Text recognition with Tesseract 5 (LSTM models, "<model>.traineddata").
// An engine costs up to a second and tens of MiB to start, so each thread
// keeps one per language set and switch, started on first use and kept
// until released; calls on different threads run in parallel. The strip
// readers' engines, started for large images only, end sooner: a read
// that needs no strips ends them once no large image has come for a few
// seconds (a watch reads its pane once large, then small new messages);
// images that come now and then (Platform::OccasionalImages) start at
// most one of them a read.
//
// What differs from a platform recogniser that reads screens natively:
// - no automatic choice among all scripts: a request without languages
//   reads the automatic languages (Simplified Chinese and English until
//   set);
// - one reading per line: Tesseract gives no whole-line second candidate,
//   so observations never have more than one;
// - Tesseract puts word breaks between CJK characters; blanks are put only
//   between words that are not both CJK where they meet;
// - small screen text is enlarged before reading (Tesseract's layout and
//   thresholding lose strokes under about 20 pixels a line), text that is
//   tall enough is not;
// - ASCII punctuation after a CJK character is given full width, and a
//   bar standing for a capital I is given as I;
// - text of either polarity is read: a screen of flat surfaces is read as
//   each pixel's contrast with its background (InkContrast), anything
//   else twice, the second pass over the inverted image adding the lines
//   the first did not find;
// - a large image is read in pieces cut between its panes and then
//   between its lines (PageCuts), on up to four threads, each piece
//   enlarged as its own text needs, the pieces with the most text first;
//   a stack of line crops (LinesApart) is read in bands, cut alike
//   whichever engines are started, on the threads whose engines are.
class TesseractRecognition final : public TextRecognitionEngine {
public:
    // `dataPath`: the folder of the .traineddata files; empty: the first of
    // $TESSDATA_PREFIX and the system's folders that holds any.
    // Rows of a line of text (ascenders to descenders) Tesseract reads well
    // from; shorter lines are enlarged towards it, lines over twice as tall
    // made smaller.
    static constexpr double kWellReadLine = 40;
    static constexpr double kMostEnlarged = 2;
    // The pixels one image is enlarged to at most, as the engine reads it.
    static constexpr double kPixelBudget = 16'000'000;
    // Seconds after the last large image (one read in strips) from which a
    // read that needs no strips ends the strip readers' engines: a run of
    // screens read one after another keeps them, a watch between its large
    // reads does not hold three more engines (about 50 MiB each with
    // Chinese) for the stacks it could share with them.
    static constexpr double kStripEnginesKept = 3;

    explicit TesseractRecognition(QString dataPath = {});
    ~TesseractRecognition() override;

    RecognitionResult recognize(const QImage& image, const RecognitionRequest& request) override;
    QStringList availableLanguages() const override;
    QStringList automaticLanguages() const override;
    void setAutomaticLanguages(const QStringList& languages) override;
    std::optional<float> settledConfidence() const override;
    // The automatic languages' engine of this thread; the strip readers
    // start theirs with the first large image.
    void prepare() override;
    bool release() override;
    // Engines started now, on all threads.
    qsizetype startedEngines() const;
    // Waits up to 3 s for the reads running to stop.
    void stop() override;

    QString dataPath() const { return m_dataPath; }
    // The Tesseract model of a language key ("zh-Hans" -> "chi_sim"), or
    // nothing when none is known.
    static QString modelName(const QString& language);
    static QString defaultDataPath();
    // A line's text with the bars Tesseract reads for a capital I standing
    // alone put back as I.
    static QString barsReadAsI(const QString& text);
    // A line's reading with the three full stops Tesseract gives for an
    // ellipsis closing a word ("Save As...") put back as one "…", its box
    // the three dots'; kept as they are where the dots, found in `grey`
    // (one byte a pixel, `size`, the image the line's `box` is normalised
    // to), stand as far apart as the line's characters on the whole (a
    // monospaced font's full stops, one cell each) or cannot be found.
    static void ellipsesPutBack(RecognizedText& reading, const QRectF& box, const std::uint8_t* grey,
                                const QSize& size);
    // How much an image is enlarged before reading, at most, so that it
    // stays within `budget` pixels.
    static double enlargement(const QSize& size, double budget = kPixelBudget);
    // How much text of lines `lineHeight` rows tall is scaled to be read
    // well: short lines enlarged, up to `most`, very tall ones made smaller.
    static double readFactor(int lineHeight, double most);

private:
    struct EngineDeleter {
        void operator()(tesseract::TessBaseAPI* api) const;
    };
    using Engine = std::unique_ptr<tesseract::TessBaseAPI, EngineDeleter>;
    // This thread's engine for a set of models, started on first use; null
    // when it cannot start.
    tesseract::TessBaseAPI* engine(const QString& models, bool correction, QString* error);
    bool hasModel(const QString& model) const;
    // What one request asks of every part of its image.
    struct Job {
        QString models;
        bool correction = true;
        double factor = 1;
        // The image is lines apart (a stack of line crops: LinesApart).
        bool linesApart = false;
        // Read on the caller's thread alone, the strip readers free: bands
        // of lines apart may be read on them at once.
        bool mayShare = false;
        // The rows of a line of the text, when measured beyond the part
        // read (over the whole pane a strip is cut from).
        std::optional<int> lineHeight;
    };
    // Runs `read(k)` for k in [0, count) on the calling thread and up to
    // `helpers` strip readers at once, each taking the next k until none
    // is left; returns when all have run.
    void shared(qsizetype count, qsizetype helpers, const std::function<void(qsizetype)>& read);
    // How many strip readers may be given parts read with `models`: all
    // of them when each already keeps such an engine (and so starts none;
    // engines are started for large images only, a second or so each),
    // else none.
    qsizetype readyHelpers(const QString& models, bool correction) const;
    // How many strip readers keep an engine for `models` now.
    qsizetype stripEngines(const QString& models, bool correction) const;
    // Recognition of grey pixels (as `read`) whose lines lie apart: cut at
    // blank bands at least `gap` rows tall into up to kMaxStrips bands of
    // about equal ink, read at once by the caller and up to `helpers` strip
    // readers (none: the caller reads them all).
    bool readBands(tesseract::TessBaseAPI& api, const Job& job, const std::vector<std::uint8_t>& grey,
                   const QSize& size, int gap, qsizetype helpers, QList<TextObservation>& into);
    // One image, or one strip of it, with its grey bytes (`plain`), read on
    // the calling thread with its engine.
    RecognitionResult readPart(const QImage& image, std::vector<std::uint8_t> plain, const Job& job,
                               const std::optional<QRectF>& region);
    // One recognition of grey pixels (one byte a pixel, rows packed) into
    // observations; false when Tesseract failed.
    bool read(tesseract::TessBaseAPI& api, const std::vector<std::uint8_t>& grey, const QSize& size,
              const std::optional<QRect>& area, QList<TextObservation>& into);
    // Lines of faint ink in a prepared image (`prepared`, at `preparedSize`)
    // that nothing read covers are read again, stretched to full ink, at
    // `readSize` within `area`; what they give replaces the first read's
    // pieces of them.
    void readFaint(tesseract::TessBaseAPI& api, const std::vector<std::uint8_t>& prepared, const QSize& preparedSize,
                   int lineHeight, const QSize& readSize, const std::optional<QRect>& area,
                   QList<TextObservation>& observations);
    // Counts a read (or a preparation) as running while it lives; refused
    // (false) once stopped.
    class Running {
    public:
        explicit Running(TesseractRecognition& owner);
        ~Running();
        explicit operator bool() const { return m_admitted; }

    private:
        TesseractRecognition& m_owner;
        bool m_admitted = false;
    };

    QString m_dataPath;
    mutable std::mutex m_mutex;
    QStringList m_automatic;
    std::map<std::tuple<std::thread::id, QString, bool>, Engine> m_engines;
    // Images of about twice this many pixels as read or more are cut into
    // pieces of about this many (PageCuts), read at once on up to
    // kMaxStrips threads (the caller's and the pool's).
    static constexpr double kPiecePixels = 2'000'000;
    static constexpr int kMaxStrips = 4;
    QThreadPool m_strips;
    // The strip readers' threads (guarded by m_mutex): pool threads are
    // kept, and so are their engines.
    std::set<std::thread::id> m_stripReaders;
    // When the last read in strips ended (guarded by m_mutex; the clock's
    // monotonic seconds), and whether any has run since the strip readers'
    // engines last ended.
    double m_stripsReadAt = 0;
    bool m_stripsRead = false;
    // Ends the strip readers' engines when no large image has come for
    // kStripEnginesKept seconds and no other read runs (which could be
    // sharing work with them).
    void endIdleStripEngines();
    // Guarded by m_mutex: reads running, and whether reading has stopped
    // for good (also read without the lock by Tesseract's cancel test).
    int m_running = 0;
    std::atomic<bool> m_stopped{false};
    std::condition_variable m_idle;
};

} // namespace Platform::Linux
