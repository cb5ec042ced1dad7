#pragma once

#include "Zephlet/Screen/CaptureTranslationViewing.h"

// Stand-in until the capture's translation view arrives: it reads and
// translates nothing and reports at once that it failed, never a result.
class CaptureTranslationView final : public CaptureTranslationViewing {
public:
    explicit CaptureTranslationView(CaptureImage capture, QWidget* parent = nullptr);

    const CaptureImage& capture() const { return m_capture; }
    CapturePage page() const override { return m_page; }
    void setPage(CapturePage page) override { m_page = page; }
    CaptureTranslationPhase phase() const override { return m_phase; }
    QSizeF preferredTextPageSize() const override { return {320, 200}; }
    std::optional<QImage> translatedImage() const override { return std::nullopt; }

private:
    CaptureImage m_capture;
    CapturePage m_page = CapturePage::image;
    CaptureTranslationPhase m_phase;
};
