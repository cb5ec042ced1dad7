#include "Support/LogRecorder.h"
#include "Support/SimTest.h"
#include "Zephlet/App/AppDelegate.h"
#include "Zephlet/Core/Defaults.h"
#include "Zephlet/Core/LaunchArguments.h"
#include "Zephlet/Core/Prefs.h"
#include "Zephlet/InputBar/InputPanel.h"
#include "Support/HotKeyPress.h"
#include "Zephlet/Keys/HotKeyCenter.h"
#include "Zephlet/PasteBox/PasteBoxPanel.h"
#include "Zephlet/PasteBox/PasteBoxSession.h"
#include "Zephlet/Voice/VoiceController.h"
#include "Zephlet/Watch/WatchController.h"

namespace {

using Phase = VoiceController::Phase;

std::shared_ptr<VoiceController::Session> sessionIn(Phase phase) {
    auto session = std::make_shared<VoiceController::Session>();
    session->phase = phase;
    return session;
}

// A launched delegate whose calls into other parts do nothing, with the
// system accepting hot keys.
class SwitchesTest : public SimTest {
protected:
    void SetUp() override {
        SimTest::SetUp();
        m_savedDefaults = Defaults::setStandard(std::make_unique<Defaults>());
        prefs = std::make_unique<Prefs>(Defaults::standard());
        HotKeyCenter::shared().resetForTesting();
        LaunchArguments::setForTesting(QStringList{});
        AppDelegate::Hooks h;
        h.startupShouldContinue = [](bool) { return true; };
        h.treatSIGTERMAsQuit = h.migrateFromLoginItem = h.installEditMenu = [] {};
        h.makeStatusMenu = [](StatusMenu::Actions) { return std::unique_ptr<StatusMenu>(); };
        h.onboardingStartIfNeeded = h.showOnboarding = h.startAnalytics = h.defaultOnForNewUser = [] {};
        h.resumeScreenTranslation = h.beginScreenTranslation = h.showOnlineChoice = [] {};
        h.translateClipboardImage = [](Platform::Pasteboard&) {};
        h.takeReopenSettingsTab = [] { return std::optional<SettingsTab>(); };
        h.showSettings = [](std::optional<SettingsTab>) {};
        h.ocrNeedsWarmUp = [] { return false; };
        h.ocrWarmUp = h.terminate = [] {};
        delegate = std::make_unique<AppDelegate>(h, prefs.get());
        delegate->applicationDidFinishLaunching();
        time().runPending();
    }
    void TearDown() override {
        delegate.reset();
        time().runPending();
        LaunchArguments::setForTesting(std::nullopt);
        HotKeyCenter::shared().resetForTesting();
        prefs.reset();
        Defaults::setStandard(std::move(m_savedDefaults));
        SimTest::TearDown();
    }
    QString line(const LogRecorder& log, int i) const {
        const LogRecorder::Entry& e = log.entries.at(i);
        QString out = e.name;
        for (auto it = e.fields.constBegin(); it != e.fields.constEnd(); ++it)
            out += ' ' + it.key() + '=' + it.value();
        return out;
    }

    std::unique_ptr<Prefs> prefs;
    std::unique_ptr<AppDelegate> delegate;

private:
    std::unique_ptr<Defaults> m_savedDefaults;
};

TEST_F(SwitchesTest, WatchSwitchFollowsTheSetting) {
    LogRecorder log;
    HotKeyCenter& keys = HotKeyCenter::shared();
    ASSERT_TRUE(keys.isRegistered(HotKeyID::watch)); // registered at launch
    EXPECT_FALSE(delegate->watchMade());

    // Off while nothing is watched still makes the controller and stops it.
    prefs->setWatchEnabled(false);
    delegate->applyWatchEnabled();
    EXPECT_FALSE(keys.isRegistered(HotKeyID::watch));
    EXPECT_TRUE(delegate->watchMade());
    EXPECT_EQ(delegate->watch().state(), WatchController::State::idle);

    prefs->setWatchEnabled(true);
    delegate->applyWatchEnabled();
    EXPECT_TRUE(keys.isRegistered(HotKeyID::watch));
    EXPECT_EQ(keys.combo(HotKeyID::watch), prefs->watchHotKey());

    // A combination another hot key holds leaves the feature on without a key.
    prefs->setWatchHotKey(prefs->inputBarHotKey());
    delegate->applyWatchEnabled();
    EXPECT_FALSE(keys.isRegistered(HotKeyID::watch));

    ASSERT_EQ(log.entries.size(), 3);
    EXPECT_EQ(line(log, 0), "watch_enabled hotkey=false on=false");
    EXPECT_EQ(line(log, 1), "watch_enabled hotkey=true on=true");
    EXPECT_EQ(line(log, 2), "watch_enabled hotkey=false on=true");
}

TEST_F(SwitchesTest, VoiceOffDuringDictationCancelsItBeforeLogging) {
    LogRecorder log;
    ASSERT_TRUE(HotKeyCenter::shared().isRegistered(HotKeyID::voice));
    VoiceController& voice = delegate->voice();
    voice.session = sessionIn(Phase::listening);
    const int generation = voice.generation;

    prefs->setVoiceEnabled(false);
    delegate->applyVoiceEnabled();
    EXPECT_FALSE(HotKeyCenter::shared().isRegistered(HotKeyID::voice));
    EXPECT_FALSE(voice.session);
    EXPECT_EQ(voice.generation, generation + 1);

    // Off with no dictation: only the switch is logged.
    delegate->applyVoiceEnabled();
    EXPECT_EQ(voice.generation, generation + 2);

    prefs->setVoiceEnabled(true);
    delegate->applyVoiceEnabled();
    EXPECT_EQ(log.names(), (QStringList{"voice_cancelled", "voice_enabled", "voice_enabled", "voice_enabled"}));
    EXPECT_EQ(line(log, 1), "voice_enabled hotkey=false on=false");
    EXPECT_EQ(line(log, 3), "voice_enabled hotkey=true on=true");
}

TEST_F(SwitchesTest, VoiceKeyPressAndReleaseByPhase) {
    VoiceController& voice = delegate->voice();
    // A press while a dictation is current only marks the key held.
    const auto starting = sessionIn(Phase::starting);
    voice.session = starting;
    ASSERT_TRUE(pressHotKey(HotKeyID::voice));
    EXPECT_TRUE(voice.held);
    EXPECT_EQ(voice.session, starting);

    // Released before the recogniser started: the session ends once it has.
    ASSERT_TRUE(releaseHotKey(HotKeyID::voice));
    EXPECT_FALSE(voice.held);
    ASSERT_TRUE(voice.session);
    EXPECT_TRUE(voice.session->releasedEarly);

    voice.session = sessionIn(Phase::finishing);
    releaseHotKey(HotKeyID::voice);
    ASSERT_TRUE(voice.session);
    EXPECT_FALSE(voice.session->releasedEarly);

    voice.session = sessionIn(Phase::listening);
    releaseHotKey(HotKeyID::voice);
    EXPECT_FALSE(voice.session); // finished

    // A release after the delegate is gone does nothing.
    delegate.reset();
    EXPECT_TRUE(releaseHotKey(HotKeyID::voice));
}

TEST_F(SwitchesTest, BarForVoiceTurnsResidentModeOnAndStaysOutOfThePasteBox) {
    EXPECT_FALSE(delegate->resident());
    // Resident mode comes on and the armed bar is revealed for dictation.
    EXPECT_TRUE(delegate->barForVoice());
    EXPECT_TRUE(delegate->resident());
    EXPECT_TRUE(delegate->panel()->isVisible());
    delegate->panel()->hide();

    delegate->panel()->show();
    EXPECT_TRUE(delegate->barForVoice());
    EXPECT_TRUE(delegate->resident());

    delegate->model().singleLayer = true;
    EXPECT_FALSE(delegate->barForVoice());
    delegate->model().singleLayer = false;

    PasteBox::Box box;
    box.textArea = QRectF(10, 10, 300, 40);
    delegate->pasteSession().paste().measured = PasteBoxState::Measured{box, *PasteBox::profile(QStringLiteral("com.tencent.xinWeChat"), true)};
    EXPECT_FALSE(delegate->barForVoice());
    delegate->panel()->hide();
}

TEST_F(SwitchesTest, ControllersAreMadeOnceOnFirstUse) {
    EXPECT_FALSE(delegate->voiceMade());
    VoiceController* voice = &delegate->voice();
    EXPECT_EQ(&delegate->voice(), voice);
    WatchController* watch = &delegate->watch();
    EXPECT_EQ(&delegate->watch(), watch);
    PasteBoxPanel* box = &delegate->pasteSession().pasteBox();
    EXPECT_EQ(&delegate->pasteSession().pasteBox(), box);
}

} // namespace
