#pragma once

#include <QString>

#include <memory>

#include "Zephlet/Watch/WatchContracts.h"

class Prefs;

// Follows one window and paints translations over it. Stand-in until the
// watch arrives: there is no window picker yet, so it stays idle and a
// toggle does nothing.
class WatchController {
public:
    enum class State { idle, picking, watching, hidden, scrolling };

    // A missing reader, painter or frame source is replaced by its null
    // object (NoReading, NoPainting, NoFrames).
    WatchController(std::unique_ptr<Reading> reading, std::unique_ptr<Painting> painting,
                    std::unique_ptr<Frames> frames, Prefs* prefs = nullptr);

    State state() const { return m_state; }
    // The watch hot-key and menu action.
    void toggle();
    // Ends the watch (quiet: without a notice).
    void stop(const QString& reason, bool quiet);
    // Tells a running watch once that the online daily limit was reached.
    void watchLimitReached();

private:
    std::unique_ptr<Reading> m_reading;
    std::unique_ptr<Painting> m_painting;
    std::unique_ptr<Frames> m_frames;
    Prefs* m_prefs;
    State m_state = State::idle;
};
