#pragma once

#include "Platform/Linux/ApertiumTranslation.h"
#include "Platform/Linux/PackageKitInstaller.h"
#include "Platform/Linux/Cld2LanguageRecognition.h"
#include "Platform/Linux/LinuxProcessSignals.h"
#include "Platform/Linux/QtNetworkPath.h"
#include "Platform/Linux/QtPasteboards.h"
#include "Platform/Linux/QtScreens.h"
#include "Platform/Linux/QtTime.h"
#include "Platform/Linux/TesseractRecognition.h"
#include "Platform/Linux/X11Desktop.h"
#include "Platform/Linux/X11InputMonitor.h"
#include "Platform/Linux/X11WindowOrder.h"
#include "Platform/Linux/X11ScreenCapture.h"
#include "Platform/Linux/X11WindowCapture.h"
// Keep-alive agent, single instance and software update.
#include "Platform/Linux/LinuxProcessTable.h"
#include "Platform/Linux/LinuxServiceManager.h"
// Keyboard.
#include "Platform/Linux/LinuxKeyboard.h"
#include "Platform/NativeKeys.h"
// Other applications' fields.
#include "Platform/Linux/AtspiAccessibility.h"
// Voice.
#include "Platform/Linux/PocketSphinxRecognition.h"
#include "Platform/Linux/PulseAudioInput.h"
#include "Platform/Platform.h"

namespace Platform::Linux {

// The real services of a Linux desktop (Qt, files, processes, X11).
class LinuxServices : public Services {
public:
    Clock& clock() override { return m_clock; }
    Scheduler& scheduler() override { return m_scheduler; }
    NetworkPath& networkPath() override { return m_networkPath; }
    LanguageRecognition& languageRecognition() override { return m_languages; }
    TesseractRecognition& textRecognition() override { return m_textRecognition; }

    // Desktop services of the application shell.
    Screens& screens() override { return m_screens; }
    Pasteboards& pasteboards() override { return m_pasteboards; }
    Permissions& permissions() override { return m_desktop; }
    InputSources& inputSources() override { return m_desktop; }
    Workspace& workspace() override { return m_desktop; }
    WindowList& windowList() override { return m_desktop; }
    ProcessSignals& processSignals() override { return m_signals; }
    ApertiumTranslation& translation() override { return m_translation; }
    PackageInstaller& packageInstaller() override { return m_packages; }
    void endBackgroundWork() override {
        m_translation.stop();
        m_inputMonitor.stop();
        m_screenCapture.stop();
        m_windowCapture.stop();
    }

    // Keep-alive agent, single instance and software update. No software
    // update framework ships on this platform.
    ProcessTable& processTable() override { return m_processes; }
    ServiceManager& serviceManager() override { return m_services; }
    UpdateFramework* updateFramework() override { return nullptr; }

    // Keyboard: event tap, synthetic keys, global hot keys.
    KeyEventTaps& keyEventTaps() override { return m_keyboard; }
    SyntheticKeys& syntheticKeys() override { return m_keyboard; }
    GlobalHotKeys& globalHotKeys() override { return m_keyboard; }
    SystemShortcuts& systemShortcuts() override { return m_keyboard; }
    // Other applications' fields: AT-SPI; the paste keystroke goes out
    // through the keyboard's XTest.
    Accessibility& accessibility() override { return m_accessibility; }
    // Overlays: stacking, global input.
    WindowOrder& windowOrder() override { return m_windowOrder; }
    InputMonitor& inputMonitor() override { return m_inputMonitor; }
    ScreenCapture& screenCapture() override { return m_screenCapture; }
    WindowCapture& windowCapture() override { return m_windowCapture; }
    // Voice: the sound server's microphone, pocketsphinx.
    AudioInput& audioInput() override { return m_audio; }
    SpeechRecognition& speechRecognition() override { return m_speech; }

    LinuxServices() {
        m_screens.setInputMonitor(&m_inputMonitor);
        m_accessibility.setPastePoster([this] { return m_keyboard.xtest().postPasteKeystroke(); });
        nativeKeyLookup() = [this](std::uint32_t code) { return m_keyboard.nativeKey(code); };
    }
    ~LinuxServices() override { nativeKeyLookup() = nullptr; }

private:
    SystemClock m_clock;
    QtScheduler m_scheduler;
    QtNetworkPath m_networkPath;
    QtScreens m_screens;
    QtPasteboards m_pasteboards;
    X11Desktop m_desktop;
    LinuxProcessSignals m_signals;
    Cld2LanguageRecognition m_languages;
    TesseractRecognition m_textRecognition;
    ApertiumTranslation m_translation;
    PackageKitInstaller m_packages;
    // Keep-alive agent, single instance and software update.
    LinuxProcessTable m_processes;
    LinuxServiceManager m_services;
    // Keyboard.
    LinuxKeyboard m_keyboard;
    // Other applications' fields.
    AtspiAccessibility m_accessibility;
    // Overlays.
    X11WindowOrder m_windowOrder;
    X11InputMonitor m_inputMonitor;
    X11ScreenCapture m_screenCapture;
    X11WindowCapture m_windowCapture;
    // Voice.
    PulseAudioInput m_audio;
    PocketSphinxRecognition m_speech;
};

} // namespace Platform::Linux
