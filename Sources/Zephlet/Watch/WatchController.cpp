#include "Zephlet/Watch/WatchController.h"

WatchController::WatchController(std::unique_ptr<OCRReading> reading, std::unique_ptr<OverlayPainting> painting,
                                 std::unique_ptr<StreamFrames> frames, Prefs* prefs)
    : m_reading(std::move(reading)), m_painting(std::move(painting)), m_frames(std::move(frames)), m_prefs(prefs) {}

void WatchController::toggle() {}

void WatchController::stop(const QString&, bool) { m_state = State::idle; }

void WatchController::watchLimitReached() {}
