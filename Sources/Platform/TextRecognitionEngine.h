#pragma once

#include <QImage>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <optional>


namespace Platform {

// Boxes of recognised text are normalised to the recognised image: 0 to 1
// on both axes, origin at the bottom-left corner, y up. A pixel box with
// the origin top left (x, y, w, h) in an image of W x H pixels is
// (x / W, 1 - (y + h) / H, w / W, h / H).
namespace RecognitionBox {
QRectF fromPixels(const QRectF& pixels, const QSizeF& imageSize);
QRectF toPixels(const QRectF& normalised, const QSizeF& imageSize);
} // namespace RecognitionBox

// One reading of an observation's text.
struct RecognizedText {
    QString text;
    // How sure the recogniser is, 0 to 1.
    float confidence = 0;
    // The box of every character the recogniser placed: its UTF-16 range
    // in `text` and its normalised box. Characters the recogniser added
    // itself (the blank between two words) have none.
    struct Glyph {
        qsizetype start = 0;
        qsizetype length = 0;
        QRectF box;
        bool operator==(const Glyph&) const = default;
    };
    QList<Glyph> glyphs;

    bool operator==(const RecognizedText&) const = default;

    // The box of the characters in the UTF-16 range [start, start + length):
    // the union of the boxes of the glyphs it touches; nothing when it
    // touches none.
    std::optional<QRectF> boundingBox(qsizetype start, qsizetype length) const;
};

// One piece of text found in the image, normally one line.
struct TextObservation {
    // Normalised, origin bottom left.
    QRectF box;
    // The readings, best first: at least one, at most the number asked for.
    QList<RecognizedText> candidates;

    bool operator==(const TextObservation&) const = default;
};

struct RecognitionRequest {
    // Languages to read, in the program's keys ("zh-Hans", "zh-Hant", "en",
    // "ja", "ko", ...), most important first. Empty: the engine chooses
    // among its automatic languages.
    QStringList languages;
    // Let a language model correct what the shapes alone suggest.
    bool languageCorrection = true;
    // How many readings of each observation to return at most (1 or more).
    int maxCandidates = 1;
    // Read only this part of the image (normalised, origin bottom left);
    // boxes stay normalised to the whole image.
    std::optional<QRectF> region;

    bool operator==(const RecognitionRequest&) const = default;
};

enum class RecognitionError {
    // No language of the request can be read (its data is not installed).
    languageUnavailable = 1,
    // The engine could not start or failed on the image.
    engineFailed = 2,
};

struct RecognitionResult {
    // In the engine's reading order.
    QList<TextObservation> observations;
    // Set when the recognition failed; `observations` then holds what was
    // found before the failure, often nothing.
    std::optional<RecognitionError> error;
    QString errorMessage;
};

// The text recogniser. recognize() blocks until the image is read: call it
// from a reading thread, never the main thread of a window. Safe to call
// from several threads at once.
class TextRecognitionEngine {
public:
    virtual ~TextRecognitionEngine() = default;

    virtual RecognitionResult recognize(const QImage& image, const RecognitionRequest& request) = 0;

    // The program's language keys this engine can read.
    virtual QStringList availableLanguages() const = 0;
    // The languages a request without languages reads; the engine's own
    // choice until set.
    virtual QStringList automaticLanguages() const = 0;
    virtual void setAutomaticLanguages(const QStringList& languages) = 0;
    // The line confidence from which a line read within a whole image is
    // read as well as it would be alone; none when this engine's
    // confidences do not tell that (a reader then reads every line again).
    virtual std::optional<float> settledConfidence() const { return std::nullopt; }
    // Starts what the engine would otherwise start on a first request
    // without languages, on the calling thread. Blocks until done.
    virtual void prepare() {}
    // Ends what reads started (engines and their memory) when no read is
    // running: true when nothing is left started; false, with nothing
    // ended, while a read runs. The next read starts them again.
    virtual bool release() { return true; }
    // The process is ending: reads are refused from now on, those running
    // stop early (their results incomplete) and are waited for, so no
    // reading thread is left inside the engine.
    virtual void stop() {}
};

} // namespace Platform
