#pragma once

#include <memory>

#include "Foundation/Clock.h"
#include "Foundation/Scheduler.h"
#include "Platform/LanguageRecognition.h"
#include "Platform/NetworkPath.h"
#include "Platform/TextRecognitionEngine.h"
// Desktop services of the application shell.
#include "Platform/InputSources.h"
#include "Platform/Pasteboard.h"
#include "Platform/Permissions.h"
#include "Platform/ProcessSignals.h"
#include "Platform/Screens.h"
#include "Platform/WindowList.h"
#include "Platform/Workspace.h"
// Keep-alive agent, single instance and software update.
#include "Platform/ProcessTable.h"
#include "Platform/ServiceManager.h"
#include "Platform/UpdateFramework.h"
// Keyboard: event tap, synthetic keys, global hot keys.
#include "Platform/GlobalHotKeys.h"
#include "Platform/KeyEventTap.h"
#include "Platform/SyntheticKeys.h"
#include "Platform/SystemShortcuts.h"
// Other applications' fields: reading them and putting text in.
#include "Platform/Accessibility.h"
// Voice: the microphone and the on-device speech recogniser.
#include "Platform/AudioInput.h"
#include "Platform/SpeechRecognition.h"
// Overlays over other applications' windows: stacking, global input.
#include "Platform/InputMonitor.h"
#include "Platform/WindowOrder.h"
// Screenshots without the program's own windows.
#include "Platform/ScreenCapture.h"
// Pictures of one window, once or as a stream (the watch).
#include "Platform/WindowCapture.h"

namespace Platform {

class OnDeviceTranslation;
class PackageInstaller;

// The set of platform services the program runs on. The program reaches
// every service through Services::shared(); which implementation stands
// behind it (the real Linux one or the simulated desktop) is chosen once,
// in Select.cpp, or installed by a test.
class Services {
public:
    virtual ~Services() = default;

    virtual Clock& clock() = 0;
    virtual Scheduler& scheduler() = 0;
    virtual NetworkPath& networkPath() = 0;
    virtual LanguageRecognition& languageRecognition() = 0;
    virtual TextRecognitionEngine& textRecognition() = 0;

    // Desktop services of the application shell.
    virtual Screens& screens() = 0;
    virtual Pasteboards& pasteboards() = 0;
    virtual Permissions& permissions() = 0;
    virtual InputSources& inputSources() = 0;
    virtual Workspace& workspace() = 0;
    virtual WindowList& windowList() = 0;
    virtual ProcessSignals& processSignals() = 0;
    virtual OnDeviceTranslation& translation() = 0;
    // System packages (the on-device engine's language data).
    virtual PackageInstaller& packageInstaller() = 0;

    // Keep-alive agent, single instance and software update.
    virtual ProcessTable& processTable() = 0;
    virtual ServiceManager& serviceManager() = 0;
    // The software-update framework, or null when none ships.
    virtual UpdateFramework* updateFramework() = 0;

    // Keyboard: event tap, synthetic keys, global hot keys.
    virtual KeyEventTaps& keyEventTaps() = 0;
    virtual SyntheticKeys& syntheticKeys() = 0;
    virtual GlobalHotKeys& globalHotKeys() = 0;
    virtual SystemShortcuts& systemShortcuts() = 0;
    // Other applications' fields: reading them and putting text in.
    virtual Accessibility& accessibility() = 0;
    // Overlays over other applications' windows: stacking, global input.
    virtual WindowOrder& windowOrder() = 0;
    virtual InputMonitor& inputMonitor() = 0;
    // Screenshots of a screen rectangle without the program's own windows.
    virtual ScreenCapture& screenCapture() = 0;
    // Voice: the microphone and the on-device speech recogniser.
    virtual AudioInput& audioInput() = 0;
    virtual SpeechRecognition& speechRecognition() = 0;
    // Pictures of one window, once or as a stream. A desktop without it
    // answers every stream as unsupported (the default).
    virtual WindowCapture& windowCapture();

    // Ends the services' own worker threads before the program's statics
    // are torn down (work still waiting fails as stopped). The program calls
    // it once on its way out.
    virtual void endBackgroundWork() {}

    static Services& shared();
    // Replaces the current services; returns the previous ones.
    static std::unique_ptr<Services> install(std::unique_ptr<Services> services);
};

// Picks the implementation: ZL_PLATFORM=sim selects the simulated desktop
// (on real time, with the process's real signals: the program runs in it),
// anything else the real one.
std::unique_ptr<Services> makeDefaultServices();

inline NetworkPath& networkPath() { return Services::shared().networkPath(); }
inline LanguageRecognition& languageRecognition() { return Services::shared().languageRecognition(); }
inline TextRecognitionEngine& textRecognition() { return Services::shared().textRecognition(); }

// Desktop services of the application shell.
inline Screens& screens() { return Services::shared().screens(); }
inline Pasteboards& pasteboards() { return Services::shared().pasteboards(); }
inline Permissions& permissions() { return Services::shared().permissions(); }
inline InputSources& inputSources() { return Services::shared().inputSources(); }
inline Workspace& workspace() { return Services::shared().workspace(); }
inline WindowList& windowList() { return Services::shared().windowList(); }
inline ProcessSignals& processSignals() { return Services::shared().processSignals(); }
inline OnDeviceTranslation& translation() { return Services::shared().translation(); }
inline PackageInstaller& packageInstaller() { return Services::shared().packageInstaller(); }

// Keep-alive agent, single instance and software update.
inline ProcessTable& processTable() { return Services::shared().processTable(); }
inline ServiceManager& serviceManager() { return Services::shared().serviceManager(); }
inline UpdateFramework* updateFramework() { return Services::shared().updateFramework(); }

// Keyboard: event tap, synthetic keys, global hot keys.
inline KeyEventTaps& keyEventTaps() { return Services::shared().keyEventTaps(); }
inline SyntheticKeys& syntheticKeys() { return Services::shared().syntheticKeys(); }
inline GlobalHotKeys& globalHotKeys() { return Services::shared().globalHotKeys(); }
inline SystemShortcuts& systemShortcuts() { return Services::shared().systemShortcuts(); }
// Other applications' fields: reading them and putting text in.
inline Accessibility& accessibility() { return Services::shared().accessibility(); }
// Overlays over other applications' windows: stacking, global input.
inline WindowOrder& windowOrder() { return Services::shared().windowOrder(); }
inline InputMonitor& inputMonitor() { return Services::shared().inputMonitor(); }
inline ScreenCapture& screenCapture() { return Services::shared().screenCapture(); }
inline WindowCapture& windowCapture() { return Services::shared().windowCapture(); }
// Voice: the microphone and the on-device speech recogniser.
inline AudioInput& audioInput() { return Services::shared().audioInput(); }
inline SpeechRecognition& speechRecognition() { return Services::shared().speechRecognition(); }

} // namespace Platform
