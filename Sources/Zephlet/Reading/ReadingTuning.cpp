#include "Zephlet/Reading/ReadingTuning.h"

const ReadingTuning& ReadingTuning::watch() {
    static const ReadingTuning tuning{2.0, 2.0, std::nullopt, false, std::nullopt, false, false};
    return tuning;
}

ReadingTuning ReadingTuning::capture() { return {1.0, 1.0, 1.0, true, 0.7, true, true}; }
