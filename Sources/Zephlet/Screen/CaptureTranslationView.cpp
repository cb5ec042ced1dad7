#include "Zephlet/Screen/CaptureTranslationView.h"

CaptureTranslationView::CaptureTranslationView(CaptureImage capture, QWidget* parent)
    : CaptureTranslationViewing(parent), m_capture(std::move(capture)),
      m_phase(CaptureTranslationPhase::failure(QStringLiteral("capture translation not built yet"))) {}
