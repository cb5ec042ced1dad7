#pragma once

#include "Platform/Platform.h"
#include "Platform/Sim/SimDesktop.h"
#include "Platform/Sim/SimLanguageRecognition.h"
#include "Platform/Sim/SimNetworkPath.h"
#include "Platform/Sim/SimPasteboards.h"
#include "Platform/Sim/SimTextRecognition.h"
#include "Platform/Sim/SimProcessSignals.h"
#include "Platform/Sim/SimPackageInstaller.h"
#include "Platform/Sim/SimTranslation.h"
#include "Platform/Sim/VirtualTime.h"
// Keep-alive agent, single instance and software update.
#include "Platform/Sim/SimProcessTable.h"
#include "Platform/Sim/SimServiceManager.h"
#include "Platform/Sim/SimUpdateFramework.h"
// Keyboard.
#include "Platform/Sim/SimHotKeys.h"
#include "Platform/Sim/SimKeyboard.h"
// Other applications' fields.
#include "Platform/Sim/SimAccessibility.h"
// Overlays: stacking, global input.
#include "Platform/Sim/SimInputMonitor.h"
#include "Platform/Sim/SimWindowOrder.h"
#include "Platform/Sim/SimScreenCapture.h"
#include "Platform/Sim/SimWindowCapture.h"
// Voice.
#include "Platform/Sim/SimAudioInput.h"
#include "Platform/Sim/SimSpeechRecognition.h"

namespace Platform::Sim {

// The simulated desktop: every service lives in memory and tests drive it.
class SimServices : public Services {
public:
    // An installed package brings its translation data.
    SimServices() {
        m_packages.onInstalled([this](const QStringList& packages) {
            for (const QString& package : packages)
                m_translation.installPackage(package);
        });
    }

    Clock& clock() override { return m_time; }
    Scheduler& scheduler() override { return m_time; }
    NetworkPath& networkPath() override { return m_networkPath; }
    LanguageRecognition& languageRecognition() override { return m_languages; }
    SimTextRecognition& textRecognition() override { return m_textRecognition; }

    // Desktop services of the application shell.
    Screens& screens() override { return m_desktop; }
    Pasteboards& pasteboards() override { return m_pasteboards; }
    Permissions& permissions() override { return m_desktop; }
    InputSources& inputSources() override { return m_desktop; }
    Workspace& workspace() override { return m_desktop; }
    WindowList& windowList() override { return m_desktop; }
    ProcessSignals& processSignals() override { return m_signals; }
    SimTranslation& translation() override { return m_translation; }
    SimPackageInstaller& packageInstaller() override { return m_packages; }

    VirtualTime& time() { return m_time; }
    SimNetworkPath& simNetworkPath() { return m_networkPath; }
    SimDesktop& desktop() { return m_desktop; }
    SimPasteboards& pasteboard() { return m_pasteboards; }
    SimProcessSignals& signals() { return m_signals; }
    SimLanguageRecognition& languages() { return m_languages; }

    // Keep-alive agent, single instance and software update.
    ProcessTable& processTable() override { return m_processes; }
    ServiceManager& serviceManager() override { return m_services; }
    UpdateFramework* updateFramework() override { return m_updates.isPresent() ? &m_updates : nullptr; }

    SimProcessTable& processes() { return m_processes; }
    SimServiceManager& userServices() { return m_services; }
    SimUpdateFramework& updates() { return m_updates; }

    // Keyboard: event tap, synthetic keys, global hot keys.
    KeyEventTaps& keyEventTaps() override { return m_keyboard; }
    SyntheticKeys& syntheticKeys() override { return m_keyboard; }
    GlobalHotKeys& globalHotKeys() override { return m_hotKeys; }
    SystemShortcuts& systemShortcuts() override { return m_hotKeys; }
    SimKeyboard& keyboard() { return m_keyboard; }
    SimHotKeys& hotKeys() { return m_hotKeys; }
    // Other applications' fields: reading them and putting text in.
    SimAccessibility& accessibility() override { return m_accessibility; }
    // Overlays: stacking, global input.
    SimWindowOrder& windowOrder() override { return m_windowOrder; }
    SimInputMonitor& inputMonitor() override { return m_inputMonitor; }
    SimScreenCapture& screenCapture() override { return m_screenCapture; }
    SimWindowCapture& windowCapture() override { return m_windowCapture; }
    // Voice.
    SimAudioInput& audioInput() override { return m_audio; }
    SimSpeechRecognition& speechRecognition() override { return m_speech; }

    // The simulated services currently installed, or null when the real
    // ones are.
    static SimServices* current();

private:
    VirtualTime m_time;
    SimNetworkPath m_networkPath;
    SimDesktop m_desktop;
    SimPasteboards m_pasteboards;
    SimProcessSignals m_signals;
    SimLanguageRecognition m_languages;
    SimTextRecognition m_textRecognition;
    SimTranslation m_translation;
    SimPackageInstaller m_packages;
    // Keep-alive agent, single instance and software update.
    SimProcessTable m_processes{m_time};
    SimServiceManager m_services{m_processes};
    SimUpdateFramework m_updates;
    // Keyboard.
    SimKeyboard m_keyboard{m_desktop};
    SimHotKeys m_hotKeys;
    // Other applications' fields.
    SimAccessibility m_accessibility{m_desktop, m_pasteboards.clipboard()};
    // Overlays.
    SimWindowOrder m_windowOrder{m_desktop};
    SimInputMonitor m_inputMonitor;
    SimScreenCapture m_screenCapture{m_desktop};
    SimWindowCapture m_windowCapture{m_desktop};
    // Voice.
    SimAudioInput m_audio;
    SimSpeechRecognition m_speech;
};

} // namespace Platform::Sim
