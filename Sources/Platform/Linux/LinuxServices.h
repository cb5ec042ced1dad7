#pragma once

#include "Platform/Linux/Cld2LanguageRecognition.h"
#include "Platform/Linux/QtTime.h"
#include "Platform/Platform.h"

namespace Platform::Linux {

// The real services of a Linux desktop (Qt, files, processes, X11).
class LinuxServices : public Services {
public:
    Clock& clock() override { return m_clock; }
    Scheduler& scheduler() override { return m_scheduler; }
    LanguageRecognition& languageRecognition() override { return m_languages; }

private:
    SystemClock m_clock;
    QtScheduler m_scheduler;
    Cld2LanguageRecognition m_languages;
};

} // namespace Platform::Linux
