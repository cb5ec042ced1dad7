#pragma once

#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <mutex>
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
// until this object goes; calls on different threads run in parallel.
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
//   thresholding lose strokes under about 20 pixels a line);
// - text of either polarity is read: a second pass over the inverted image
//   adds the lines the first did not find (light text on a dark button
//   or bubble), as a platform recogniser reads both at once.
class TesseractRecognition final : public TextRecognitionEngine {
public:
    // `dataPath`: the folder of the .traineddata files; empty: the first of
    // $TESSDATA_PREFIX and the system's folders that holds any.
    explicit TesseractRecognition(QString dataPath = {});
    ~TesseractRecognition() override;

    RecognitionResult recognize(const QImage& image, const RecognitionRequest& request) override;
    QStringList availableLanguages() const override;
    QStringList automaticLanguages() const override;
    void setAutomaticLanguages(const QStringList& languages) override;

    QString dataPath() const { return m_dataPath; }
    // The Tesseract model of a language key ("zh-Hans" -> "chi_sim"), or
    // nothing when none is known.
    static QString modelName(const QString& language);
    static QString defaultDataPath();
    // How much an image is enlarged before reading.
    static double enlargement(const QSize& size);

private:
    struct EngineDeleter {
        void operator()(tesseract::TessBaseAPI* api) const;
    };
    using Engine = std::unique_ptr<tesseract::TessBaseAPI, EngineDeleter>;
    // This thread's engine for a set of models, started on first use; null
    // when it cannot start.
    tesseract::TessBaseAPI* engine(const QString& models, bool correction, QString* error);
    bool hasModel(const QString& model) const;
    // One recognition of grey pixels (one byte a pixel, rows packed) into
    // observations; false when Tesseract failed.
    static bool read(tesseract::TessBaseAPI& api, const std::vector<std::uint8_t>& grey, const QSize& size,
                     const std::optional<QRect>& area, QList<TextObservation>& into);

    QString m_dataPath;
    mutable std::mutex m_mutex;
    QStringList m_automatic;
    std::map<std::tuple<std::thread::id, QString, bool>, Engine> m_engines;
};

} // namespace Platform::Linux
