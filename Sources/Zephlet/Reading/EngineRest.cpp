#include "Zephlet/Reading/EngineRest.h"

#include "Foundation/SerialQueue.h"
#include "Platform/Platform.h"
#include "Zephlet/Core/Log.h"
#include "Zephlet/Reading/OCRReading.h"

namespace EngineRest {

namespace {

Platform::TimerHandle& timer() {
    static Platform::TimerHandle t;
    return t;
}

void rest() {
    // On the reading thread, so that no read queued there is running; a
    // read on another thread makes the engine refuse, and the spell starts
    // again.
    (void)ReadingOCR::readingQueue()->async([] {
        const bool ended = Platform::textRecognition().release();
        Platform::scheduler().post([ended] {
            if (!ended) {
                touch();
                return;
            }
            OCRReading::engineRested();
            Log::event(QStringLiteral("ocr_rest"));
        });
    });
}

} // namespace

void touch() {
    timer().cancel();
    timer() = Platform::scheduler().after(kQuietSeconds, rest);
}

} // namespace EngineRest
