/*
 * Forwards service requests to one simulated desktop that it owns, except text recognition, which
 * goes to the engine passed in. Language recognition and translation also come from the simulation
 * until useLanguages() supplies others. The simulation behind the getters is the one sim()
 * returns, so what a test sets up there is what callers of the forwarded services meet.
 */
#pragma once

#include <memory>

#include "Platform/Sim/SimServices.h"

namespace Platform::Sim {

// The simulated desktop, virtual time included, with a real text
// recogniser in place of the simulated one: for runs that replay captured
// pictures through the real reader without waiting on the wall clock.
class SimWithRecognition final : public Services {
public:
    // The engine must not be null, since textRecognition() dereferences it without a check.
    explicit SimWithRecognition(std::unique_ptr<TextRecognitionEngine> engine) : m_engine(std::move(engine)) {}

    Clock& clock() override { return m_sim.clock(); }
    Scheduler& scheduler() override { return m_sim.scheduler(); }
    NetworkPath& networkPath() override { return m_sim.networkPath(); }
    LanguageRecognition& languageRecognition() override {
        // Chosen anew at each call, so a replacement takes effect for callers that ask again,
        // while a reference obtained earlier still means the former object.
        return m_languages ? *m_languages : m_sim.languageRecognition();
    }
    TextRecognitionEngine& textRecognition() override { return *m_engine; }
    Screens& screens() override { return m_sim.screens(); }
    Pasteboards& pasteboards() override { return m_sim.pasteboards(); }
    Permissions& permissions() override { return m_sim.permissions(); }
    InputSources& inputSources() override { return m_sim.inputSources(); }
    Workspace& workspace() override { return m_sim.workspace(); }
    WindowList& windowList() override { return m_sim.windowList(); }
    ProcessSignals& processSignals() override { return m_sim.processSignals(); }
    OnDeviceTranslation& translation() override { return m_translation ? *m_translation : m_sim.translation(); }
    ProcessTable& processTable() override { return m_sim.processTable(); }
    ServiceManager& serviceManager() override { return m_sim.serviceManager(); }
    UpdateFramework* updateFramework() override { return m_sim.updateFramework(); }
    KeyEventTaps& keyEventTaps() override { return m_sim.keyEventTaps(); }
    SyntheticKeys& syntheticKeys() override { return m_sim.syntheticKeys(); }
    GlobalHotKeys& globalHotKeys() override { return m_sim.globalHotKeys(); }
    SystemShortcuts& systemShortcuts() override { return m_sim.systemShortcuts(); }
    Accessibility& accessibility() override { return m_sim.accessibility(); }
    PackageInstaller& packageInstaller() override { return m_sim.packageInstaller(); }
    WindowOrder& windowOrder() override { return m_sim.windowOrder(); }
    InputMonitor& inputMonitor() override { return m_sim.inputMonitor(); }
    ScreenCapture& screenCapture() override { return m_sim.screenCapture(); }

    // Real language recognition and on-device translation in place of the
    // simulated ones, for replays that translate.
    void useLanguages(std::unique_ptr<LanguageRecognition> recognition, std::unique_ptr<OnDeviceTranslation> translation) {
        // Either argument may be null, which leaves or puts the simulated service back for that
        // one alone. An object set by an earlier call is destroyed here, so references to it must
        // no longer be in use.
        m_languages = std::move(recognition);
        m_translation = std::move(translation);
    }
    AudioInput& audioInput() override { return m_sim.audioInput(); }
    SpeechRecognition& speechRecognition() override { return m_sim.speechRecognition(); }

    SimServices& sim() { return m_sim; }
    VirtualTime& time() { return m_sim.time(); }

private:
    // Declared first and therefore destroyed last: the engine, the recogniser and the translation
    // go while the simulated desktop still exists.
    SimServices m_sim;
    std::unique_ptr<TextRecognitionEngine> m_engine;
    std::unique_ptr<LanguageRecognition> m_languages;
    std::unique_ptr<OnDeviceTranslation> m_translation;
};

} // namespace Platform::Sim
