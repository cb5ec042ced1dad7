#pragma once

#include <QString>

#include <memory>

#include "Zephlet/Painting/OverlayPainting.h"
#include "Zephlet/Reading/OCRReading.h"
#include "Zephlet/Watch/StreamFrames.h"

class Prefs;

// Follows one window and paints translations over it. Stand-in until the
// watch arrives: there is no window picker yet, so it stays idle and a
// toggle does nothing.
class WatchController {
public:
    enum class State { idle, picking, watching, hidden, scrolling };

    WatchController(std::unique_ptr<OCRReading> reading, std::unique_ptr<OverlayPainting> painting,
                    std::unique_ptr<StreamFrames> frames, Prefs* prefs = nullptr);

    State state() const { return m_state; }
    // The watch hot-key and menu action.
    void toggle();
    // Ends the watch (quiet: without a notice).
    void stop(const QString& reason, bool quiet);
    // Tells a running watch once that the online daily limit was reached.
    void watchLimitReached();

private:
    std::unique_ptr<OCRReading> m_reading;
    std::unique_ptr<OverlayPainting> m_painting;
    std::unique_ptr<StreamFrames> m_frames;
    [[maybe_unused]] Prefs* m_prefs;
    State m_state = State::idle;
};
