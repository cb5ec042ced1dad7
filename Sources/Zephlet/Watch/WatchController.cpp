#include "Zephlet/Watch/WatchController.h"

#include "Zephlet/Watch/NullWatch.h"

WatchController::WatchController(std::unique_ptr<Reading> reading, std::unique_ptr<Painting> painting,
                                 std::unique_ptr<Frames> frames, Prefs* prefs)
    : m_reading(reading ? std::move(reading) : std::make_unique<NoReading>()),
      m_painting(painting ? std::move(painting) : std::make_unique<NoPainting>()),
      m_frames(frames ? std::move(frames) : std::make_unique<NoFrames>()), m_prefs(prefs) {}

void WatchController::toggle() {}

void WatchController::stop(const QString&, bool) { m_state = State::idle; }

void WatchController::watchLimitReached() {}
