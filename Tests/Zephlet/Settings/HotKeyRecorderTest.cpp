#include "Zephlet/Settings/HotKeyRecorder.h"

#include <QApplication>
#include <QKeyEvent>
#include <QVBoxLayout>

#include <functional>
#include <vector>

#include "Support/LogRecorder.h"
#include "Support/SimTest.h"
#include "Zephlet/Core/Defaults.h"
#include "Zephlet/Core/Prefs.h"
#include "Zephlet/Keys/HotKeyCenter.h"
#include "Zephlet/Settings/SettingsWindowController.h"
#include "Zephlet/Views/DialogWindow.h"
#include "Zephlet/Views/PageWidgets.h"

namespace {

class HotKeyRecorderTest : public SimTest {
public:
    void SetUp() override {
        SimTest::SetUp();
        HotKeyCenter::shared().resetForTesting();
        for (HotKeyID id : HotKeyIDs::all())
            if (id != HotKeyID::nextTone) HotKeyCenter::shared().registerHotKey(id, prefs.hotKey(id), [] {});
        window = new DialogWindow;
        auto* layout = new QVBoxLayout(window);
        recorder = new HotKeyRecorder(HotKeyID::voice, prefs, {}, {}, window);
        layout->addWidget(recorder);
        window->show();
        window->activateWindow();
        QApplication::processEvents();
    }
    void TearDown() override {
        delete window.data();
        HotKeyCenter::shared().resetForTesting();
        SimTest::TearDown();
    }

    void press(int key, Qt::KeyboardModifiers modifiers, const QString& text = {}) {
        QKeyEvent event(QEvent::KeyPress, key, modifiers, text);
        // As Qt delivers a typed key: to the focused widget, else the window.
        QWidget* to = QApplication::focusWidget() ? QApplication::focusWidget() : window.data();
        QApplication::sendEvent(to, &event);
        QApplication::processEvents();
    }
    Platform::Sim::SimServices& desktop() { return sim(); }
    bool registered(const KeyCombo& combo) { return sim().hotKeys().isRegistered(combo.keyCode, combo.modifiers); }

    Defaults defaults;
    Prefs prefs{defaults};
    QPointer<DialogWindow> window;
    QPointer<HotKeyRecorder> recorder;
};

TEST_F(HotKeyRecorderTest, EveryWayOutResumesTheHotKeysAndKeepsTheStoredCombinationRegistered) {
    const KeyCombo ctrlAltB{11, 0x1800, QStringLiteral("B")};
    struct Case {
        const char* name;
        std::function<void(HotKeyRecorderTest&)> leave;
        KeyCombo stored; // the voice key afterwards
        QString message;
        bool logged = false; // "hotkey_changed"
    };
    const KeyCombo before = prefs.voiceHotKey();
    const std::vector<Case> cases = {
        {"a second click", [](HotKeyRecorderTest& t) { t.recorder->button()->click(); }, before, {}},
        {"Escape", [](HotKeyRecorderTest& t) { t.press(Qt::Key_Escape, Qt::NoModifier, "\x1b"); }, before, {}},
        {"accepted", [](HotKeyRecorderTest& t) { t.press(Qt::Key_B, Qt::ControlModifier | Qt::AltModifier, "\x02"); },
         ctrlAltB, {}, true},
        {"refused: the input bar's combination",
         [](HotKeyRecorderTest& t) {
             const KeyCombo bar = t.prefs.inputBarHotKey();
             ASSERT_EQ(bar.keyCode, 49u) << "the input bar's default is Ctrl+Alt+Space";
             t.press(Qt::Key_Space, Qt::ControlModifier | Qt::AltModifier, " ");
         },
         before, HotKeyRecorderModel::takenText()},
        {"refused: another program holds it",
         [](HotKeyRecorderTest& t) {
             t.desktop().hotKeys().holdElsewhere(11, 0x1800);
             t.press(Qt::Key_B, Qt::ControlModifier | Qt::AltModifier, "\x02");
             t.desktop().hotKeys().holdElsewhere(11, 0x1800, false);
         },
         before, HotKeyRecorderModel::takenText()},
        {"application deactivated",
         [](HotKeyRecorderTest&) { Q_EMIT qApp->applicationStateChanged(Qt::ApplicationInactive); }, before, {}},
        {"window closed", [](HotKeyRecorderTest& t) { t.window->close(); }, before, {}},
        {"tab about to change",
         [](HotKeyRecorderTest&) { Q_EMIT SettingsWindowController::shared().settingsTabWillChange(); }, before, {}},
        {"recorder destroyed", [](HotKeyRecorderTest& t) { delete t.recorder.data(); }, before, {}},
        {"Ctrl+W goes to the window, which closes",
         [](HotKeyRecorderTest& t) { t.press(Qt::Key_W, Qt::ControlModifier, "\x17"); }, before, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        prefs.setVoiceHotKey(before);
        SetUp();
        LogRecorder log;
        recorder->button()->click();
        ASSERT_TRUE(recorder->model().recording());
        ASSERT_EQ(HotKeyCenter::shared().pauseCount(), 1);
        EXPECT_FALSE(registered(prefs.inputBarHotKey())) << "paused: nothing is grabbed";

        c.leave(*this);
        QApplication::processEvents();

        EXPECT_EQ(HotKeyCenter::shared().pauseCount(), 0);
        EXPECT_EQ(prefs.voiceHotKey(), c.stored);
        EXPECT_TRUE(registered(c.stored));
        EXPECT_TRUE(registered(prefs.inputBarHotKey()));
        EXPECT_EQ(log.count("hotkey_changed"), c.logged ? 1 : 0);
        if (c.logged) {
            EXPECT_EQ(log.last("hotkey_changed").value("id"), "4");
        }
        if (c.stored != before) {
            EXPECT_FALSE(registered(before)) << "the old combination is let go";
        }
        if (recorder) {
            EXPECT_FALSE(recorder->model().recording());
            EXPECT_EQ(recorder->model().message(), c.message);
            EXPECT_EQ(recorder->warning()->isVisibleTo(window), !c.message.isEmpty());
        }
        if (c.name == std::string("Ctrl+W goes to the window, which closes")) {
            EXPECT_FALSE(window->isVisible());
        }
    }
}

TEST_F(HotKeyRecorderTest, ARefusalStaysUntilTheNextStart) {
    recorder->button()->click();
    const KeyCombo bar = prefs.inputBarHotKey();
    press(Qt::Key_Space, Qt::ControlModifier | Qt::AltModifier, " ");
    ASSERT_EQ(prefs.voiceHotKey() == bar, false);
    EXPECT_EQ(recorder->model().message(), HotKeyRecorderModel::takenText());
    EXPECT_FALSE(recorder->model().recording());
    // Keys after the refusal are no longer the recorder's.
    press(Qt::Key_Escape, Qt::NoModifier, "\x1b");
    EXPECT_EQ(recorder->model().message(), HotKeyRecorderModel::takenText());
    recorder->button()->click();
    EXPECT_TRUE(recorder->model().message().isEmpty());
    EXPECT_TRUE(recorder->warning()->isHidden());
    recorder->button()->click();
}

TEST_F(HotKeyRecorderTest, KeysWithoutAModifierOrACodeKeepRecordingWithTheMessage) {
    recorder->button()->click();
    for (const auto& [key, modifiers, text] : std::vector<std::tuple<int, Qt::KeyboardModifiers, QString>>{
             {Qt::Key_A, Qt::ShiftModifier, "A"},
             {Qt::Key_Return, Qt::ControlModifier, "\r"},
             // A key the program has no code for never becomes code 0.
             {Qt::Key_F24, Qt::ControlModifier | Qt::AltModifier, QString()},
         }) {
        press(key, modifiers, text);
        EXPECT_TRUE(recorder->model().recording());
        EXPECT_EQ(recorder->model().message(), HotKeyRecorderModel::needsModifierText());
        EXPECT_EQ(HotKeyCenter::shared().pauseCount(), 1);
    }
    EXPECT_NE(prefs.voiceHotKey().keyCode, 0u);
    press(Qt::Key_Escape, Qt::NoModifier, "\x1b");
    EXPECT_EQ(HotKeyCenter::shared().pauseCount(), 0);
}

TEST_F(HotKeyRecorderTest, ItsOwnCombinationIsAcceptedUnchanged) {
    const KeyCombo own = prefs.voiceHotKey();
    ASSERT_EQ(own, (KeyCombo{9, 0x1800, QStringLiteral("V")}));
    LogRecorder log;
    recorder->button()->click();
    // Paused, the hot key itself no longer fires: the press reaches the
    // recorder as an ordinary key.
    EXPECT_FALSE(sim().hotKeys().press(own.keyCode, own.modifiers));
    press(Qt::Key_V, Qt::ControlModifier | Qt::AltModifier, "\x16");
    EXPECT_EQ(prefs.voiceHotKey(), own);
    EXPECT_TRUE(recorder->model().message().isEmpty());
    EXPECT_EQ(log.count("hotkey_changed"), 1);
    EXPECT_TRUE(registered(own));
}

TEST_F(HotKeyRecorderTest, CapsReadLeftToRightInARightToLeftWindow) {
    window->setLayoutDirection(Qt::RightToLeft);
    prefs.setVoiceHotKey({11, 0x1200, QStringLiteral("B")});
    QApplication::processEvents();
    const QList<KeyCapView*> caps = recorder->caps();
    ASSERT_EQ(caps.size(), 3);
    QStringList names;
    QList<int> lefts;
    for (KeyCapView* cap : caps) {
        names.append(cap->cap().name);
        lefts.append(cap->mapTo(window, QPoint(0, 0)).x());
    }
    EXPECT_EQ(names, QStringList({"Ctrl", "Shift", "B"}));
    EXPECT_LT(lefts[0], lefts[1]);
    EXPECT_LT(lefts[1], lefts[2]);
}

TEST_F(HotKeyRecorderTest, APreviewDrawsRecordingWithoutPausing) {
    auto* preview = new HotKeyRecorder(HotKeyID::inputBar, prefs, {}, {true, {}}, window);
    EXPECT_TRUE(preview->model().recording());
    EXPECT_EQ(HotKeyCenter::shared().pauseCount(), 0);
    preview->button()->click(); // stops: nothing to resume
    EXPECT_EQ(HotKeyCenter::shared().pauseCount(), 0);
    HotKeyCenter::shared().pause();
    delete preview;
    EXPECT_EQ(HotKeyCenter::shared().pauseCount(), 1) << "a recorder never resumes a pause it did not take";
    HotKeyCenter::shared().resume();
}

} // namespace
