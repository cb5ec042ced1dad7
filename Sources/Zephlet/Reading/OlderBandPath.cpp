#include "Zephlet/Reading/BandReading.h"

namespace ReadingOCR {

// The older per-line path reads nothing yet: a band taken this way gives
// no lines and so no segments.
OlderBand readBandOlder(const OlderBandJob&) { return {}; }

} // namespace ReadingOCR
