#include <benchmark/benchmark.h>

#include <QApplication>
#include <QGuiApplication>
#include <QPixmap>
#include <QVBoxLayout>

#include <memory>
#include <optional>

#include "Platform/Linux/PocketSphinxRecognition.h"
#include "Platform/Linux/X11HotKeys.h"
#include "SimOnce.h"
#include "Zephlet/Core/DefaultHotKeys.h"
#include "Zephlet/Core/Defaults.h"
#include "Zephlet/Core/Prefs.h"
#include "Zephlet/Keys/HotKeyCenter.h"
#include "Zephlet/Settings/HotKeyRecorderModel.h"
#include "Zephlet/Settings/ShortcutsPage.h"
#include "Zephlet/Views/DialogWindow.h"
#include "Zephlet/Voice/SpeechEngines.h"

// The shortcuts tab's costs. Targets: a page redraw with the conflict
// look-up 5 ms; a recorder's start or stop, which lets go of the five hot
// keys and takes them again, 10 ms; the voice check on the machine's real
// model inventory 5 ms, loading no model.
namespace {

bool onX11() { return QGuiApplication::platformName() == QLatin1String("xcb"); }

// The five hot keys at their first default combinations.
void registerFive() {
    for (HotKeyID id : HotKeyIDs::all())
        HotKeyCenter::shared().registerHotKey(id, DefaultHotKeys::candidates(id).first(), [] {});
}

SettingsDeps quietDeps() {
    SettingsDeps deps;
    deps.online = [] { return true; };
    deps.watchReady = [] { return true; };
    deps.windowActive = [] { return true; };
    deps.applyWatchEnabled = [] {};
    deps.applyVoiceEnabled = [] {};
    deps.voiceCheck = [](QString) -> Task<std::optional<QString>> { co_return std::nullopt; };
    return deps;
}

// follow() redraws every row from the settings, conflict look-up included,
// and the page is then painted.
void BM_ShortcutsPageRedraw(benchmark::State& state) {
    installSimServicesOnce();
    HotKeyCenter::shared().resetForTesting();
    registerFive();
    Defaults defaults;
    Prefs prefs{defaults};
    DialogWindow window;
    auto* layout = new QVBoxLayout(&window);
    auto* page = new ShortcutsPage(prefs, quietDeps(), &window);
    layout->addWidget(page);
    window.show();
    QApplication::processEvents();
    QPixmap canvas(page->size() * page->devicePixelRatioF());
    for (auto _ : state) {
        page->follow();
        page->render(&canvas);
    }
    window.hide();
    HotKeyCenter::shared().resetForTesting();
}
BENCHMARK(BM_ShortcutsPageRedraw)->Unit(benchmark::kMillisecond);

// Start and stop of one recorder with the five hot keys registered: the
// centre's pause releases all five and the resume takes them again.
void BM_RecorderStartStop(benchmark::State& state) {
    installSimServicesOnce();
    HotKeyCenter::shared().resetForTesting();
    registerFive();
    Defaults defaults;
    Prefs prefs{defaults};
    HotKeyRecorderModel recorder(HotKeyID::watch, prefs);
    for (auto _ : state) {
        recorder.start();
        recorder.stop();
    }
    HotKeyCenter::shared().resetForTesting();
}
BENCHMARK(BM_RecorderStartStop)->Unit(benchmark::kMicrosecond);

// What the pause and resume cost on a real X server: five passive grabs
// let go and taken again (each grab covers the lock-key variants).
void BM_X11UngrabRegrabFive(benchmark::State& state) {
    if (!onX11()) {
        state.SkipWithError("needs an X11 display (QT_QPA_PLATFORM=xcb)");
        return;
    }
    Platform::Linux::X11HotKeys keys;
    QList<KeyCombo> combos;
    for (HotKeyID id : HotKeyIDs::all()) combos.append(DefaultHotKeys::candidates(id).first());
    QList<Platform::GlobalHotKeys::Registration> held;
    auto grabAll = [&] {
        held.clear();
        std::uint32_t n = 0;
        for (const KeyCombo& combo : combos)
            if (const auto r = keys.registerHotKey(combo.keyCode, combo.modifiers, 0x5A4C, ++n)) held.append(*r);
    };
    grabAll();
    if (held.size() != combos.size()) state.SkipWithError("another client holds one of the default hot keys");
    for (auto _ : state) {
        for (const auto r : held) keys.unregisterHotKey(r);
        grabAll();
    }
    for (const auto r : held) keys.unregisterHotKey(r);
    state.counters["grabs"] = double(combos.size());
}
BENCHMARK(BM_X11UngrabRegrabFive)->Unit(benchmark::kMillisecond);

// The check the page repeats every 5 s while voice cannot work: the real
// pocketsphinx inventory read for English and for a language it has no
// model for. It must never load a model.
void BM_VoiceCheckRealInventory(benchmark::State& state) {
    installSimServicesOnce();
    Platform::Linux::PocketSphinxRecognition recognition;
    const QStringList english{QStringLiteral("en_US"), QStringLiteral("en_GB")};
    const QStringList german{QStringLiteral("de_DE")};
    // The first status of a user's model runs its check process once.
    SpeechEngines::pick(english, QStringLiteral("en"), recognition, false);
    for (auto _ : state) {
        benchmark::DoNotOptimize(SpeechEngines::pick(english, QStringLiteral("en"), recognition, false));
        benchmark::DoNotOptimize(SpeechEngines::pick(german, QStringLiteral("de"), recognition, false));
    }
    state.counters["models_loaded"] = double(recognition.loads());
    if (recognition.loads() != 0) state.SkipWithError("the check loaded a model");
}
BENCHMARK(BM_VoiceCheckRealInventory)->Unit(benchmark::kMillisecond);

} // namespace
