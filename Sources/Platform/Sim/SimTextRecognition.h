#pragma once

#include <QColor>
#include <QList>
#include <QSize>

#include <mutex>

#include "Platform/TextRecognitionEngine.h"

namespace Platform::Sim {

// A recogniser that "reads" solid blocks of registered colours: every
// connected patch of a registered colour is an observation with the
// block's text (and further candidates), its box being the patch's
// bounding box. So tests can cut, stack, pad, scale and invert images and
// check where each block comes back, without real recognition. The
// observations come in the order the blocks were registered, each block's
// patches in the order of their first pixel (rows from the top). Every call
// is recorded.
class SimTextRecognition final : public TextRecognitionEngine {
public:
    struct Block {
        // An opaque colour; a pixel matches when each channel is within the
        // tolerance (scaling blurs a block's edges).
        QColor color;
        // The readings, best first.
        QStringList texts;
        float confidence = 1.0f;
        // When not empty, the block is read only by a request that names
        // one of these languages (or by an automatic one that has one).
        QStringList languages;
    };
    struct Call {
        QSize imageSize;
        RecognitionRequest request;
    };

    // Registers a colour; a colour registered again is replaced.
    void addBlock(const Block& block);
    void addBlock(const QColor& color, const QString& text, float confidence = 1.0f);
    void clearBlocks();
    // Per-channel tolerance of the colour match (default 6).
    void setTolerance(int tolerance);
    // Patches smaller than this many pixels are not read (default 4).
    void setMinimumArea(int pixels);
    // Makes every later call fail with this error (nothing: succeed again).
    void setFailure(std::optional<RecognitionError> error);
    void setAvailableLanguages(const QStringList& languages);
    // What settledConfidence() answers (default none: every line is read
    // again, whatever its confidence).
    void setSettledConfidence(std::optional<float> confidence);

    QList<Call> calls() const;
    void clearCalls();
    // How often the engine was asked to end what reads started.
    int releases() const;

    RecognitionResult recognize(const QImage& image, const RecognitionRequest& request) override;
    QStringList availableLanguages() const override;
    QStringList automaticLanguages() const override;
    void setAutomaticLanguages(const QStringList& languages) override;
    std::optional<float> settledConfidence() const override;
    bool release() override;

private:
    mutable std::mutex m_mutex;
    QList<Block> m_blocks;
    int m_tolerance = 6;
    int m_minimumArea = 4;
    std::optional<RecognitionError> m_failure;
    std::optional<float> m_settled;
    QStringList m_available{QStringLiteral("zh-Hans"), QStringLiteral("zh-Hant"), QStringLiteral("en"),
                            QStringLiteral("ja")};
    QStringList m_automatic{QStringLiteral("zh-Hans"), QStringLiteral("en")};
    QList<Call> m_calls;
    int m_releases = 0;
};

} // namespace Platform::Sim
