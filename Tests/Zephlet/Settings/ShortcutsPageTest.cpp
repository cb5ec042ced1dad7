#include "Zephlet/Settings/ShortcutsPage.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

#include "Support/EventLoop.h"
#include "Support/InterfaceLanguage.h"
#include "Support/LogRecorder.h"
#include "Support/SimTest.h"
#include "Support/TaskProbe.h"
#include "Zephlet/Core/Defaults.h"
#include "Zephlet/Core/Prefs.h"
#include "Zephlet/Keys/HotKeyCenter.h"
#include "Zephlet/Keys/HotKeyConflict.h"
#include "Zephlet/Settings/HotKeyRecorder.h"
#include "Zephlet/Settings/VoiceAvailability.h"
#include "Zephlet/Tone/ToneHotKey.h"
#include "Zephlet/Views/DialogWindow.h"
#include "Zephlet/Views/PageWidgets.h"
#include "Zephlet/Voice/SpeechEngines.h"

namespace {

using Platform::SpeechModelStatus;

class ShortcutsPageTest : public SimTest {
protected:
    void SetUp() override {
        SimTest::SetUp();
        HotKeyCenter::shared().resetForTesting();
        HotKeyConflict::resetForTesting();
        ToneHotKey::failed().reset();
        prefs.setNativeLanguage(QStringLiteral("en"));
        sim().speechRecognition().setStatus(QStringLiteral("en_US"), {SpeechModelStatus::Kind::unsupported, {}});
    }
    void TearDown() override {
        delete window.data();
        HotKeyConflict::resetForTesting();
        ToneHotKey::failed().reset();
        HotKeyCenter::shared().resetForTesting();
        SimTest::TearDown();
    }

    SettingsDeps deps(bool online) {
        SettingsDeps d;
        d.online = [online] { return online; };
        d.watchReady = [this] { return prefs.watchEnabled(); };
        d.windowActive = [this] { return active; };
        d.applyWatchEnabled = [this] { ++watchApplied; };
        d.applyVoiceEnabled = [this] { ++voiceApplied; };
        // The simulated inventory, read at once.
        d.voiceCheck = [this](QString) -> Task<std::optional<QString>> {
            ++checks;
            const auto resolved = SpeechEngines::pick({QStringLiteral("en_US")}, QStringLiteral("en"),
                                                      sim().speechRecognition(), false);
            if (resolved.kind == SpeechEngines::Resolved::Kind::unsupported) co_return QStringLiteral("no model");
            co_return std::nullopt;
        };
        return d;
    }

    ShortcutsPage* open(bool online) {
        window = new DialogWindow;
        auto* layout = new QVBoxLayout(window);
        page = new ShortcutsPage(prefs, deps(online), window);
        layout->addWidget(page);
        window->show();
        QApplication::processEvents();
        return page;
    }

    InterfaceLanguage chinese{QStringLiteral("zh-Hans")};
    Defaults defaults;
    Prefs prefs{defaults};
    QPointer<DialogWindow> window;
    ShortcutsPage* page = nullptr;
    bool active = true;
    int checks = 0;
    int watchApplied = 0;
    int voiceApplied = 0;
};

TEST_F(ShortcutsPageTest, WithoutAProviderThereIsNoToneSection) {
    EXPECT_EQ(open(false)->sectionCount(), 3);
    EXPECT_EQ(page->toneSwitch(), nullptr);
    EXPECT_EQ(page->recorder(HotKeyID::nextTone), nullptr);
    delete window.data();
    EXPECT_EQ(open(true)->sectionCount(), 4);
    ASSERT_NE(page->recorder(HotKeyID::nextTone), nullptr);
    // Switching the tone key off hides its rows; on shows them again.
    page->toneSwitch()->click();
    EXPECT_FALSE(prefs.toneHotKeyEnabled());
    EXPECT_TRUE(page->toneRows()->isHidden());
    page->toneSwitch()->click();
    EXPECT_FALSE(page->toneRows()->isHidden());
}

TEST_F(ShortcutsPageTest, AToneKeyEqualToTheScreenKeyShowsTheClashNotAConflict) {
    HotKeyConflict::lookup = [](const KeyCombo&) { return std::optional(HotKeyConflict::system()); };
    prefs.setToneHotKey(prefs.screenHotKey());
    open(true);
    WarningText* note = page->note(HotKeyID::nextTone);
    EXPECT_FALSE(note->isHidden());
    EXPECT_EQ(note->text(), "和 Zephlet 的另一个快捷键相同，这个没生效，请改一个");
    // A combination the desktop refused comes next.
    prefs.setToneHotKey({17, 0x1200, QStringLiteral("T")});
    ToneHotKey::failed() = KeyCombo{17, 0x1200, QStringLiteral("t")};
    page->follow();
    EXPECT_EQ(note->text(), "这组键被别的软件占用了，没生效，请改一个");
    ToneHotKey::failed().reset();
    page->follow();
    EXPECT_EQ(note->text(), HotKeyConflict::system().message());
}

TEST_F(ShortcutsPageTest, AConflictShowsUnderItsRowIndentedOnSubRows) {
    const KeyCombo screen = prefs.screenHotKey();
    const KeyCombo voice = prefs.voiceHotKey();
    sim().hotKeys().setSystemShortcuts(std::vector<Platform::SystemShortcut>{});
    HotKeyConflict::lookup = [screen, voice](const KeyCombo& combo) -> std::optional<HotKeyConflict> {
        if (combo == screen || combo == voice) return HotKeyConflict::system();
        return std::nullopt;
    };
    open(false);
    EXPECT_TRUE(page->note(HotKeyID::inputBar)->isHidden());
    WarningText* main = page->note(HotKeyID::screenTranslate);
    WarningText* sub = page->note(HotKeyID::voice);
    sim().speechRecognition().setStatus(QStringLiteral("en_US"), {SpeechModelStatus::Kind::installed, {}});
    page->windowBecameActive();
    QApplication::processEvents();
    ASSERT_FALSE(main->isHidden());
    ASSERT_FALSE(sub->isHidden());
    EXPECT_EQ(main->text(), HotKeyConflict::system().message());
    EXPECT_EQ(main->contentsMargins().left(), 0);
    EXPECT_EQ(sub->contentsMargins().left(), 16);
    // Looked up again on every redraw.
    prefs.setScreenHotKey({1, 0x1a00, QStringLiteral("S")});
    EXPECT_TRUE(main->isHidden());
}

TEST_F(ShortcutsPageTest, VoiceCheckRepeatsOnlyWhileTheWindowIsActiveAndAtMost120Times) {
    LogRecorder log;
    open(false);
    VoiceAvailability& voice = page->voiceAvailability();
    ASSERT_TRUE(voice.unavailable());
    EXPECT_FALSE(page->voiceSwitch()->isChecked());
    EXPECT_FALSE(page->voiceSwitch()->isEnabled());
    EXPECT_EQ(page->voiceReason()->text(), "no model");
    EXPECT_TRUE(page->voiceRow()->isHidden());
    EXPECT_TRUE(prefs.voiceEnabled()) << "the stored choice stays";

    const int first = checks;
    time().advance(5);
    EXPECT_EQ(checks, first + 1);
    // In the background: the round ends after its current wait.
    active = false;
    time().advance(5);
    const int background = checks;
    time().advance(60);
    EXPECT_EQ(checks, background);
    EXPECT_FALSE(voice.running());

    // Active again: a new round, which stops at its 120th check.
    active = true;
    page->windowBecameActive();
    time().advance(5 * 200);
    EXPECT_EQ(voice.attempts(), VoiceAvailability::kMaxAttempts);
    const int capped = checks;
    time().advance(60);
    EXPECT_EQ(checks, capped);

    // The model arrives; the next activation finds it.
    sim().speechRecognition().setStatus(QStringLiteral("en_US"), {SpeechModelStatus::Kind::installed, {}});
    page->windowBecameActive();
    EXPECT_FALSE(voice.unavailable());
    EXPECT_TRUE(page->voiceSwitch()->isEnabled());
    EXPECT_TRUE(page->voiceSwitch()->isChecked());
    EXPECT_FALSE(page->voiceRow()->isHidden());
    page->windowBecameActive();
    time().advance(30);
    EXPECT_EQ(log.count("voice_available_again"), 1);
    EXPECT_EQ(voiceApplied, 0) << "nothing the user changed";
}

TEST_F(ShortcutsPageTest, TheModelArrivingDuringARoundIsSeenAtTheNextCheck) {
    LogRecorder log;
    open(false);
    ASSERT_TRUE(page->voiceAvailability().unavailable());
    sim().speechRecognition().setStatus(QStringLiteral("en_US"), {SpeechModelStatus::Kind::installed, {}});
    time().advance(5);
    EXPECT_FALSE(page->voiceAvailability().unavailable());
    EXPECT_EQ(log.count("voice_available_again"), 1);
    const int settled = checks;
    time().advance(60);
    EXPECT_EQ(checks, settled) << "an available answer ends the round";
}

TEST_F(ShortcutsPageTest, SwitchesCallTheDelegateOnlyOnAChange) {
    sim().speechRecognition().setStatus(QStringLiteral("en_US"), {SpeechModelStatus::Kind::installed, {}});
    open(false);
    EXPECT_EQ(watchApplied, 0);
    EXPECT_EQ(voiceApplied, 0);
    page->watchSwitch()->click();
    EXPECT_FALSE(prefs.watchEnabled());
    EXPECT_EQ(watchApplied, 1);
    EXPECT_TRUE(page->watchRow()->isHidden());
    page->voiceSwitch()->click();
    EXPECT_FALSE(prefs.voiceEnabled());
    EXPECT_EQ(voiceApplied, 1);
    EXPECT_TRUE(page->voiceRow()->isHidden());
    // A change from elsewhere only redraws.
    prefs.setWatchEnabled(true);
    EXPECT_TRUE(page->watchSwitch()->isChecked());
    EXPECT_EQ(watchApplied, 1);
}

TEST_F(ShortcutsPageTest, TheToneRecorderTakesOnlyAFreeRegistrableCombination) {
    open(true);
    HotKeyRecorder* tone = page->recorder(HotKeyID::nextTone);
    tone->button()->click();
    QKeyEvent taken(QEvent::KeyPress, Qt::Key_S, Qt::ControlModifier | Qt::AltModifier, "\x13");
    QApplication::sendEvent(tone->button(), &taken);
    EXPECT_EQ(tone->model().message(), HotKeyRecorderModel::takenText());
    EXPECT_NE(prefs.toneHotKey(), prefs.screenHotKey());
    tone->button()->click();
    QKeyEvent free(QEvent::KeyPress, Qt::Key_N, Qt::ControlModifier | Qt::AltModifier, "\x0e");
    QApplication::sendEvent(tone->button(), &free);
    EXPECT_EQ(prefs.toneHotKey(), (KeyCombo{45, 0x1800, QStringLiteral("N")}));
    EXPECT_FALSE(HotKeyCenter::shared().combo(HotKeyID::nextTone)) << "registering it is the delegate's";
    EXPECT_EQ(HotKeyCenter::shared().pauseCount(), 0);
}

TEST_F(ShortcutsPageTest, TheProgramsVoiceCheckGivesTheReasonAndLogsItOncePerLanguage) {
    Platform::Sim::SimServices* sim = &this->sim();
    LogRecorder log;
    for (int round = 0; round < 3; ++round) {
        auto p = probe(SettingsDeps::checkVoice(QStringLiteral("ja")));
        ASSERT_TRUE(runUntil([&] { return p->done; }));
        ASSERT_TRUE(p->value && *p->value);
    }
    EXPECT_EQ(log.count("voice_unavailable_intel"), 1);
    EXPECT_EQ(log.last("voice_unavailable_intel").value("language"), "ja");
    sim->speechRecognition().setStatus(QStringLiteral("en_US"), {SpeechModelStatus::Kind::installed, {}});
    auto ready = probe(SettingsDeps::checkVoice(QStringLiteral("en")));
    ASSERT_TRUE(runUntil([&] { return ready->done; }));
    ASSERT_TRUE(ready->value);
    EXPECT_FALSE(*ready->value);
    EXPECT_EQ(sim->speechRecognition().loads(), 0) << "a check loads no model";
}

} // namespace
