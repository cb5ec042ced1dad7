// The paste box's session on the simulated desktop, in virtual time: a chat
// window that draws its own input box in the light profile's look, the real
// measurer, the box, placing and sending through the clipboard, and the
// quit hand-over.
#include <QApplication>
#include <QFile>
#include <QJsonObject>
#include <QThread>

#include <algorithm>
#include <iostream>

#include <unistd.h>
#include <QCoreApplication>
#include <QKeyEvent>

#include <gtest/gtest.h>

#include "Platform/Sim/SimChatWindow.h"
#include "Platform/Sim/SimKeyboard.h"
#include "Platform/Sim/SimPasteListener.h"
#include "Platform/Sim/SimPointer.h"
#include "Support/LogRecorder.h"
#include "Support/SimTest.h"
#include "Zephlet/App/AppDelegate.h"
#include "Zephlet/Core/Defaults.h"
#include "Zephlet/Core/LaunchArguments.h"
#include "Zephlet/Core/Prefs.h"
#include "Zephlet/Keys/HotKeyCenter.h"
#include "Zephlet/Online/OnlineTranslation.h"
#include "Zephlet/PasteBox/PasteBoxCalibration.h"
#include "Zephlet/PasteBox/PasteBoxPanel.h"
#include "Zephlet/PasteBox/PasteBoxSession.h"

namespace {

using Platform::Sim::SimChatWindow;
namespace KeyCode = Platform::KeyCode;

const QString kChat = QStringLiteral("com.tencent.xinWeChat");
constexpr qint32 kPid = 300;
const QRectF kFrame(100, 100, 600, 400);

Platform::Sim::ChatLook lookOf(const PasteBox::Profile& p) {
    auto c = [](PasteBox::RGB v) { return QColor(v.r, v.g, v.b); };
    Platform::Sim::ChatLook look;
    look.windowBackground = QColor(237, 237, 237);
    look.messageColour = QColor(120, 120, 120);
    look.boxBackground = c(p.background);
    look.border = c(*p.border);
    look.text = c(p.textColor);
    look.caret = c(p.caretColor);
    look.caretWidth = p.caretWidth;
    look.insetTop = p.textInsets.top;
    look.insetLeft = p.textInsets.left;
    look.insetBottom = p.textInsets.bottom;
    look.insetRight = p.textInsets.right;
    return look;
}

// Resident memory of this process, MiB (0 when /proc cannot tell).
double residentMiB() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly)) return 0;
    const QList<QByteArray> pages = statm.readAll().split(' ');
    return pages.size() > 1 ? pages[1].toDouble() * double(sysconf(_SC_PAGESIZE)) / 1048576 : 0;
}

Platform::KeyEvent returnKey() {
    Platform::KeyEvent key;
    key.keyCode = KeyCode::returnKey;
    key.characters = Platform::KeyText::from(QStringLiteral("\r"));
    return key;
}

class PasteBoxSessionTest : public SimTest {
protected:
    void SetUp() override {
        SimTest::SetUp();
        // The program-wide settings and online service bind to the standard
        // store at their first use and keep it for the rest of the process.
        // Bound here, before the store is swapped, they hold the process's
        // own store (kept and put back below), never the one this test frees.
        (void)OnlineTranslation::shared();
        m_saved = Defaults::setStandard(std::make_unique<Defaults>());
        prefs = std::make_unique<Prefs>(Defaults::standard());
        HotKeyCenter::shared().resetForTesting();
        LaunchArguments::setForTesting(QStringList{QStringLiteral("--paste-box")});
        auto& desktop = sim().desktop();
        desktop.setListsOwnWindows(false);
        desktop.setScreens({Platform::Screen{QRectF(0, 0, 1440, 900), QRectF(0, 0, 1440, 875), 1}});
        chat = std::make_unique<SimChatWindow>(sim(), kPid, kChat, kFrame, lookOf(*PasteBox::profile(kChat, false)));
        // Accessibility sees a field it cannot read: the window draws it.
        auto& ax = sim().accessibility();
        axWindow = ax.addWindow(kPid, kFrame);
        const auto& window = *axWindow;
        Platform::Sim::SimTextField drawn;
        drawn.frame = chat->inputBox();
        drawn.hidden = true;
        ax.focus(kPid, ax.addField(window, drawn));
        desktop.setFrontmost(kPid);
        chat->setInputFocused(true);
        // English typed, Spanish sent, on the device.
        prefs->setNativeLanguage(QStringLiteral("en"));
        prefs->setForeignLanguage(QStringLiteral("es"));
        sim().translation().setFallback([](const QString& text, const QString&, const QString&) {
            return text == QLatin1String("good morning") ? QStringLiteral("buenos días") : text;
        });
        sim().languages().setAnswer(QStringLiteral("good morning"), QStringLiteral("en"), 0.99);
    }
    void TearDown() override {
        delegate.reset();
        chat.reset();
        time().runPending();
        LaunchArguments::setForTesting(std::nullopt);
        HotKeyCenter::shared().resetForTesting();
        prefs.reset();
        Defaults::setStandard(std::move(m_saved));
        SimTest::TearDown();
    }

    void launch() {
        delegate.reset();
        time().runPending();
        AppDelegate::Hooks h;
        h.startupShouldContinue = [](bool) { return true; };
        h.treatSIGTERMAsQuit = [] {};
        h.migrateFromLoginItem = [] {};
        h.installEditMenu = [] {};
        h.makeStatusMenu = [](StatusMenu::Actions) -> std::unique_ptr<StatusMenu> { return nullptr; };
        h.onboardingStartIfNeeded = [] {};
        h.showOnboarding = [] {};
        h.startAnalytics = [] {};
        h.defaultOnForNewUser = [] {};
        h.resumeScreenTranslation = [] {};
        h.beginScreenTranslation = [] {};
        h.translateClipboardImage = [](Platform::Pasteboard&) {};
        h.takeReopenSettingsTab = [] { return std::optional<SettingsTab>(); };
        h.showSettings = [](std::optional<SettingsTab>) {};
        h.showOnlineChoice = [] {};
        h.ocrNeedsWarmUp = [] { return false; };
        h.ocrWarmUp = [] {};
        h.terminate = [] {};
        delegate = std::make_unique<AppDelegate>(h, prefs.get());
        delegate->applicationDidFinishLaunching();
        time().advance(1);
    }
    // Arms the box over the chat window and lets the measurement (off the
    // main thread) come back.
    void arm() {
        launch();
        delegate->setResident(true);
        (void)delegate->evaluate(Resident::Trigger::toggle);
        settle([&] { return log.count(QStringLiteral("pastebox_presented")) + log.count(QStringLiteral("pastebox_lost")) > 0; });
    }
    template <typename Done>
    void settle(Done done, double limit = 5) {
        for (double t = 0; t < limit && !done(); t += 0.01) {
            time().advance(0.01);
            QThread::msleep(1);
        }
    }
    PasteBoxSession& session() { return delegate->pasteSession(); }
    PasteBoxPanel& box() { return session().pasteBox(); }
    void type(const QString& text) { box().textView().insertPlainText(text); }
    // The first Return: the bar's model commits its translation, which
    // replaces the typed text.
    void translate() {
        EXPECT_TRUE(session().pasteReturn(returnKey()));
        settle([&] { return !std::holds_alternative<PasteBox::Flow::Typing>(stage()); }, 2);
        ASSERT_TRUE(std::holds_alternative<PasteBox::Flow::Translated>(stage())) << log.names().join(' ').toStdString();
    }
    const PasteBox::Flow::Stage& stage() { return session().paste().flow.stage; }

    // The chat window moves, as the window list and accessibility see it.
    void moveChat(const QRectF& frame) {
        sim().desktop().moveWindow(chat->window(), frame);
        sim().accessibility().setFrame(*axWindow, frame);
    }

    LogRecorder log;
    std::optional<Platform::AXElement> axWindow;
    std::unique_ptr<Prefs> prefs;
    std::unique_ptr<AppDelegate> delegate;
    std::unique_ptr<SimChatWindow> chat;

private:
    std::unique_ptr<Defaults> m_saved;
};

TEST_F(PasteBoxSessionTest, TypeTranslateAndSendKeepsTheUserClipboard) {
    sim().pasteboard().clipboard().setContents({{Platform::kPlainTextType, QByteArray("keep me")}});
    arm();
    ASSERT_EQ(log.count(QStringLiteral("pastebox_presented")), 1) << log.names().join(' ').toStdString();
    ASSERT_TRUE(session().paste().measured);
    const QRectF area = session().paste().measured->box.textArea;
    EXPECT_NEAR(area.left(), chat->textArea().left(), 1);
    EXPECT_NEAR(area.top(), chat->textArea().top(), 1);
    EXPECT_NEAR(area.width(), chat->textArea().width(), 1);
    EXPECT_NEAR(area.height(), chat->textArea().height(), 1);
    EXPECT_TRUE(box().isVisible());

    type(QStringLiteral("good morning"));
    EXPECT_TRUE(std::holds_alternative<PasteBox::Flow::Typing>(stage()));
    translate();
    EXPECT_EQ(log.count(QStringLiteral("pastebox_replaced")), 1);
    EXPECT_EQ(box().settledText(), QStringLiteral("buenos días"));
    ASSERT_TRUE(std::holds_alternative<PasteBox::Flow::Translated>(stage()));
    EXPECT_FALSE(delegate->model().singleNote.isEmpty()); // the note for 10 s

    EXPECT_TRUE(session().pasteReturn(returnKey()));
    settle([&] { return log.count(QStringLiteral("pastebox_sent")) + log.count(QStringLiteral("pastebox_send_failed")) > 0; });
    ASSERT_EQ(log.count(QStringLiteral("pastebox_sent")), 1) << log.names().join(' ').toStdString();
    const Log::Fields sent = log.last(QStringLiteral("pastebox_sent"));
    EXPECT_EQ(sent.value(QStringLiteral("why")), QStringLiteral("sent"));
    EXPECT_FALSE(sent.value(QStringLiteral("landed_ms")).isEmpty());
    EXPECT_NE(sent.value(QStringLiteral("cleared_ms")), QStringLiteral("-"));
    EXPECT_EQ(chat->sent(), QStringList{QStringLiteral("buenos días")});
    EXPECT_TRUE(box().settledText().isEmpty());
    EXPECT_TRUE(std::holds_alternative<PasteBox::Flow::Empty>(stage()));
    time().advance(2);
    EXPECT_EQ(sim().pasteboard().clipboard().contents().value(Platform::kPlainTextType), QByteArray("keep me"));
}

// Over a draft the space the user typed first parts the draft from the
// translation, which comes trimmed: the chat holds "hello there buenos
// días", not "hello therebuenos días". Without a draft nothing is added.
TEST_F(PasteBoxSessionTest, TheSpaceTypedAfterADraftStaysBeforeTheTranslation) {
    const struct {
        const char* draft;
        const char* typed;
        const char* sent;
    } cases[] = {
        {"hello there", " good morning", "hello there buenos días"},
        {"hello there", "good morning", "hello therebuenos días"}, // as typed: no space
        {"", " good morning", "buenos días"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        chat->setText(QString::fromUtf8(c.draft));
        const qsizetype sentBefore = chat->sent().size();
        arm();
        ASSERT_TRUE(session().paste().measured) << log.names().join(' ').toStdString();
        EXPECT_EQ(session().paste().measured->box.empty, QString::fromUtf8(c.draft).isEmpty());
        type(QString::fromUtf8(c.typed));
        translate();
        EXPECT_TRUE(session().pasteReturn(returnKey()));
        settle([&] { return log.count(QStringLiteral("pastebox_sent")) + log.count(QStringLiteral("pastebox_send_failed")) > 0; });
        ASSERT_EQ(log.count(QStringLiteral("pastebox_sent")), 1) << log.names().join(' ').toStdString();
        ASSERT_EQ(chat->sent().size(), sentBefore + 1);
        EXPECT_EQ(chat->sent().last(), QString::fromUtf8(c.sent));
        session().endPasteSession(false);
        log.entries.clear();
    }
}

TEST_F(PasteBoxSessionTest, EscapeRestoresWithinTenSecondsAndPlacesLater) {
    for (const double after : {9.0, 11.0}) {
        SCOPED_TRACE(after);
        chat->setText(QString());
        arm();
        ASSERT_TRUE(session().paste().measured);
        type(QStringLiteral("good morning"));
        translate();
        time().advance(after);
        EXPECT_TRUE(session().pasteEscape(std::nullopt));
        if (after < 10) {
            EXPECT_EQ(box().settledText(), QStringLiteral("good morning"));
            EXPECT_EQ(log.count(QStringLiteral("pastebox_undo")), 1);
            EXPECT_TRUE(std::holds_alternative<PasteBox::Flow::Typing>(stage()));
        } else {
            settle([&] { return log.count(QStringLiteral("pastebox_handoff")) > 0; });
            const Log::Fields done = log.last(QStringLiteral("pastebox_handoff"));
            EXPECT_EQ(done.value(QStringLiteral("what")), QStringLiteral("escape"));
            EXPECT_EQ(done.value(QStringLiteral("placed")), QStringLiteral("yes")) << log.names().join(' ').toStdString();
            EXPECT_EQ(chat->text(), QStringLiteral("buenos días"));
            EXPECT_TRUE(chat->sent().isEmpty());
        }
        log.entries.clear();
    }
}

// The text stays in the box, in stage translated, whenever the send could
// not be seen through.
TEST_F(PasteBoxSessionTest, FailedSendsKeepTheText) {
    enum Fault { ignoresPaste, baselineLost, noMeasuredBox, hangs, switched };
    const struct {
        const char* name;
        Fault fault;
        QString logged;
    } cases[] = {
        {"the chat application ignores the paste", ignoresPaste, QStringLiteral("not_landed")},
        {"over a draft whose baseline cannot be captured", baselineLost, QStringLiteral("not_landed")},
        {"Return with no measured box", noMeasuredBox, QString()},
        // The capture answers after the 5 s watchdog: the late answer is
        // only logged.
        {"the capture hangs past the watchdog", hangs, QStringLiteral("watchdog")},
        {"another application comes in front meanwhile", switched, QStringLiteral("keyboard")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        chat->setIgnoresPaste(c.fault == ignoresPaste);
        chat->setText(c.fault == baselineLost ? QStringLiteral("draft ") : QString());
        arm();
        ASSERT_TRUE(session().paste().measured) << log.names().join(' ').toStdString();
        type(QStringLiteral("good morning"));
        translate();
        if (c.fault == noMeasuredBox) session().paste().measured.reset();
        if (c.fault == baselineLost) sim().screenCapture().failAlways(Platform::CaptureFailure::failed);
        if (c.fault == hangs) sim().screenCapture().setDelay(6);
        EXPECT_TRUE(session().pasteReturn(returnKey()));
        if (c.fault == switched) sim().desktop().setFrontmost(kPid + 1);
        settle([&] { return log.count(QStringLiteral("pastebox_send_failed")) > 0; }, 7);
        if (c.fault == hangs) {
            EXPECT_EQ(log.count(QStringLiteral("pastebox_watchdog")), 1);
            EXPECT_EQ(log.count(QStringLiteral("pastebox_late")), 0);
            settle([&] { return log.count(QStringLiteral("pastebox_late")) > 0; }, 3);
            EXPECT_EQ(log.count(QStringLiteral("pastebox_late")), 1);
            EXPECT_FALSE(delegate->bar().busy());
            sim().screenCapture().setDelay(0);
        }
        sim().desktop().setFrontmost(kPid);
        if (c.logged.isEmpty()) {
            EXPECT_EQ(log.count(QStringLiteral("pastebox_send_failed")), 0);
            EXPECT_FALSE(delegate->bar().busy());
        } else {
            EXPECT_EQ(log.last(QStringLiteral("pastebox_send_failed")).value(QStringLiteral("why")), c.logged);
        }
        sim().screenCapture().failAlways(std::nullopt);
        EXPECT_TRUE(chat->sent().isEmpty());
        EXPECT_EQ(box().settledText(), QStringLiteral("buenos días"));
        const auto* kept = std::get_if<PasteBox::Flow::Translated>(&stage());
        ASSERT_TRUE(kept);
        EXPECT_EQ(kept->source, QStringLiteral("good morning"));
        // Escape still works: within 10 s the typed text comes back.
        EXPECT_TRUE(session().pasteEscape(std::nullopt));
        EXPECT_EQ(box().settledText(), QStringLiteral("good morning"));
        session().endPasteSession(false);
        log.entries.clear();
    }
}

TEST_F(PasteBoxSessionTest, MentionInAnEmptyBoxGoesToTheChatAndDropsTheBox) {
    arm();
    ASSERT_TRUE(session().paste().measured);
    Platform::KeyEvent at;
    at.keyCode = 19;
    at.flags = Platform::KeyFlags::shift;
    at.characters = Platform::KeyText::from(QStringLiteral("@"));
    EXPECT_TRUE(session().pasteHandoffKey(at, PasteBox::Handoff::mention));
    time().advance(0.2);
    EXPECT_FALSE(session().paste().measured);
    EXPECT_FALSE(box().isVisible());
    EXPECT_EQ(chat->text(), QStringLiteral("@"));
    EXPECT_EQ(log.last(QStringLiteral("pastebox_handoff")).value(QStringLiteral("placed")), QStringLiteral("none"));
}

TEST_F(PasteBoxSessionTest, APlaceDoesNotClickAWindowThatMoved) {
    arm();
    ASSERT_TRUE(session().paste().measured);
    type(QStringLiteral("good morning"));
    box().releaseKeyboard({}); // the box is not key: the place clicks
    sim().desktop().moveWindow(chat->window(), kFrame.translated(50, 0));
    bool result = true;
    session().placePasteText(QStringLiteral("escape"), false, [&](bool placed) { result = placed; });
    time().advance(0.2);
    EXPECT_FALSE(result);
    EXPECT_EQ(log.last(QStringLiteral("pastebox_handoff")).value(QStringLiteral("why_failed")), QStringLiteral("moved"));
    EXPECT_TRUE(Platform::Sim::SimPointer::of(sim().desktop()).clicks().isEmpty());
    EXPECT_EQ(box().settledText(), QStringLiteral("good morning"));
    EXPECT_FALSE(delegate->bar().busy());
}

TEST_F(PasteBoxSessionTest, LeavingOffLogsHowThePlaceEnded) {
    for (const bool ignores : {false, true}) {
        SCOPED_TRACE(ignores);
        chat->setIgnoresPaste(ignores);
        chat->setText(QString());
        sim().pasteboard().clipboard().setContents({{Platform::kPlainTextType, QByteArray("mine")}});
        arm();
        ASSERT_TRUE(session().paste().measured);
        type(QStringLiteral("good morning"));
        session().leavePasteBox(QStringLiteral("off"));
        EXPECT_EQ(log.count(QStringLiteral("pastebox_left")), 0); // not before the place ended
        settle([&] { return log.count(QStringLiteral("pastebox_left")) > 0; }, 3);
        EXPECT_EQ(log.last(QStringLiteral("pastebox_left")).value(QStringLiteral("placed")), Log::flag(!ignores));
        // A text that did not land waits on the clipboard, and says so.
        EXPECT_EQ(log.count(QStringLiteral("pastebox_leftover_copied")), ignores ? 1 : 0);
        time().advance(6);
        EXPECT_EQ(sim().pasteboard().clipboard().contents().value(Platform::kPlainTextType),
                  ignores ? QByteArray("good morning") : QByteArray("mine"));
        log.entries.clear();
    }
}

TEST_F(PasteBoxSessionTest, QuitHandOver) {
    const Platform::PasteboardItems several{
        {{Platform::kPlainTextType, QByteArray("one")}, {QStringLiteral("text/html"), QByteArray("<b>one</b>")}},
        {{QStringLiteral("image/png"), QByteArray("\x89PNG")}}};
    // Pasted into the chat application, the user's clipboard back whole.
    sim().pasteboard().clipboard().setItems(several);
    arm();
    ASSERT_TRUE(session().paste().measured);
    type(QStringLiteral("good morning"));
    EXPECT_EQ(delegate->applicationShouldTerminate(), ApplicationDelegate::TerminateReply::terminateNow);
    time().advance(0.1);
    EXPECT_EQ(chat->text(), QStringLiteral("good morning"));
    EXPECT_EQ(sim().pasteboard().clipboard().items(), several);
    const Log::Fields handoff = log.last(QStringLiteral("pastebox_handoff"));
    EXPECT_EQ(handoff.value(QStringLiteral("what")), QStringLiteral("quit"));
    EXPECT_EQ(handoff.value(QStringLiteral("placed")), QStringLiteral("unchecked"));
    // The resident mode ending as the program goes places nothing twice.
    EXPECT_TRUE(box().settledText().isEmpty());
    session().leavePasteBox(QStringLiteral("off"));
    time().advance(2);
    EXPECT_EQ(chat->text(), QStringLiteral("good morning"));
    EXPECT_EQ(log.count(QStringLiteral("pastebox_leftover_copied")), 0);

    // Another application in front: the text goes to the clipboard instead.
    chat->setText(QString());
    log.entries.clear();
    arm();
    ASSERT_TRUE(session().paste().measured) << log.names().join(' ').toStdString();
    type(QStringLiteral("good morning"));
    sim().desktop().setFrontmost(std::nullopt);
    EXPECT_EQ(delegate->applicationShouldTerminate(), ApplicationDelegate::TerminateReply::terminateNow);
    EXPECT_TRUE(chat->text().isEmpty());
    EXPECT_EQ(log.count(QStringLiteral("pastebox_leftover_copied")), 1);
    EXPECT_EQ(sim().pasteboard().clipboard().contents().value(Platform::kPlainTextType), QByteArray("good morning"));
}

// A chat application slow to fetch the quit's paste still gets the text,
// and the user's clipboard comes back after it did.
TEST_F(PasteBoxSessionTest, TheQuitHandOverWaitsForASlowFetch) {
    sim().pasteboard().clipboard().setContents({{Platform::kPlainTextType, QByteArray("keep me")}});
    arm();
    ASSERT_TRUE(session().paste().measured);
    type(QStringLiteral("good morning"));
    chat->setFetchDelay(0.9);
    EXPECT_EQ(delegate->applicationShouldTerminate(), ApplicationDelegate::TerminateReply::terminateNow);
    EXPECT_EQ(chat->text(), QStringLiteral("good morning"));
    EXPECT_EQ(sim().pasteboard().clipboard().contents().value(Platform::kPlainTextType), QByteArray("keep me"));
}

// On a busy desktop the window system gives the chat window its keyboard
// back only a while after the box let it go. The quit's paste keystroke
// goes where the keyboard is: posted too early it lands in the box itself
// (which takes Ctrl+V for a shortcut of the chat application) and the chat
// input gets nothing. The hand-over waits for the keyboard, and copies the
// text when it never comes back.
TEST_F(PasteBoxSessionTest, TheQuitHandOverWaitsForTheKeyboardToComeBack) {
    struct Case {
        const char* name;
        double handBack; // seconds until the box's keyboard goes; < 0: never
        bool pasted;
        bool toolkitKnows = true; // the toolkit counts the box as holding the keyboard
    };
    const Case cases[] = {
        {"at once", 0, true},
        {"late", 0.4, true},
        {"never", -1, false},
        // The window system gives the box the keys while the toolkit has
        // not heard of it yet.
        {"the toolkit lags", 0.4, true, false},
    };
    // The paste keystroke reaches the box while the keyboard has not come
    // back, else the chat window.
    auto& desktop = sim().desktop();
    int intoBox = 0;
    Platform::Sim::setPasteKeystrokeListener(sim().accessibility(), [&](qint32 pid) {
        if (pid != kPid) return false;
        if (desktop.keyboardIsOwn().value_or(false)) {
            ++intoBox;
            QKeyEvent ctrlV(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier, QStringLiteral("\x16"));
            QCoreApplication::sendEvent(&box().textView(), &ctrlV);
            return true;
        }
        using Platform::Sim::SimKeyboard;
        chat->receive(SimKeyboard::keyDown(KeyCode::v, Platform::KeyFlags::control, QStringLiteral("v")));
        return true;
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim().pasteboard().clipboard().setContents({{Platform::kPlainTextType, QByteArray("keep me")}});
        intoBox = 0;
        chat->setText(QString());
        arm();
        ASSERT_TRUE(session().paste().measured) << log.names().join(' ').toStdString();
        if (c.toolkitKnows) QCoreApplication::processEvents(); // the box's activation
        ASSERT_EQ(box().hasKeyboard(), c.toolkitKnows);
        type(QStringLiteral("thank you"));
        // The window system keeps the keyboard in the box until it gets to
        // the hand-back.
        desktop.setKeyboardIsOwn(true);
        if (c.handBack >= 0) Platform::scheduler().after(c.handBack, [&desktop] { desktop.setKeyboardIsOwn(false); });
        EXPECT_EQ(delegate->applicationShouldTerminate(), ApplicationDelegate::TerminateReply::terminateNow);
        time().advance(2);
        EXPECT_EQ(intoBox, 0);
        EXPECT_EQ(log.count(QStringLiteral("pastebox_place_wait")) + log.count(QStringLiteral("pastebox_sent")), 0);
        EXPECT_EQ(chat->text(), c.pasted ? QStringLiteral("thank you") : QString());
        const Log::Fields handoff = log.last(QStringLiteral("pastebox_handoff"));
        EXPECT_EQ(handoff.value(QStringLiteral("what")), QStringLiteral("quit"));
        EXPECT_EQ(handoff.value(QStringLiteral("placed")),
                  c.pasted ? QStringLiteral("unchecked") : QStringLiteral("failed"));
        EXPECT_EQ(log.count(QStringLiteral("pastebox_handoff")), 1) << log.names().join(' ').toStdString();
        // Text that could not be placed waits on the clipboard.
        EXPECT_EQ(log.count(QStringLiteral("pastebox_leftover_copied")), c.pasted ? 0 : 1);
        EXPECT_EQ(sim().pasteboard().clipboard().contents().value(Platform::kPlainTextType),
                  c.pasted ? QByteArray("keep me") : QByteArray("thank you"));
        desktop.setKeyboardIsOwn(std::nullopt);
        log.entries.clear();
    }
}

TEST_F(PasteBoxSessionTest, NeverArmedQuitsAtOnce) {
    LaunchArguments::setForTesting(QStringList{});
    launch();
    delegate->setResident(true);
    (void)delegate->evaluate(Resident::Trigger::toggle);
    time().advance(1);
    EXPECT_EQ(delegate->applicationShouldTerminate(), ApplicationDelegate::TerminateReply::terminateNow);
    EXPECT_FALSE(session().pasteBoxMade());
}

TEST_F(PasteBoxSessionTest, OnlyTheLaterOfTwoMeasurementsCounts) {
    arm();
    ASSERT_TRUE(session().paste().measured);
    log.entries.clear();
    const Filler::Target target = delegate->bar().target();
    session().measurePasteBox(target, false, std::nullopt, false);
    session().measurePasteBox(target, false, std::nullopt, false);
    settle([&] { return log.count(QStringLiteral("pastebox_measured")) > 0; });
    time().advance(0.5);
    QThread::msleep(20);
    time().advance(0.5);
    EXPECT_EQ(log.count(QStringLiteral("pastebox_measured")), 1);
}

// The idle collapse asks the box, not the bar: a box with text, typed or
// translated, stays under the user however long they pause.
TEST_F(PasteBoxSessionTest, TheIdleCollapseLeavesABoxBeingTypedIn) {
    for (const bool translated : {false, true}) {
        SCOPED_TRACE(translated);
        chat->setText(QString());
        arm();
        ASSERT_TRUE(session().paste().measured);
        type(QStringLiteral("good morning"));
        if (translated) translate();
        time().advance(BarCoordinator::kIdleCollapse + 2);
        delegate->bar().collapseIfIdle();
        EXPECT_EQ(log.count(QStringLiteral("collapsed")), 0) << log.names().join(' ').toStdString();
        EXPECT_TRUE(box().isVisible());
        EXPECT_EQ(box().settledText(), translated ? QStringLiteral("buenos días") : QStringLiteral("good morning"));
        EXPECT_EQ(std::holds_alternative<PasteBox::Flow::Translated>(stage()), translated);
        session().endPasteSession(false);
        log.entries.clear();
    }
}

// Typing while the box is shown but not key moves the keyboard into the
// box; when it never becomes key, every waiting key goes to the chat
// application, in order, as typed.
TEST_F(PasteBoxSessionTest, TypingMovesTheKeyboardIntoTheBoxOrBackToTheChat) {
    using Platform::Sim::SimKeyboard;
    for (const bool refuses : {false, true}) {
        SCOPED_TRACE(refuses);
        chat->setText(QString());
        arm();
        ASSERT_TRUE(session().paste().measured);
        type(QStringLiteral("good "));
        box().releaseKeyboard({});
        time().advance(0.1);
        ASSERT_FALSE(box().hasKeyboard());
        ASSERT_TRUE(box().isVisible());
        box().allowsKey = !refuses; // another window keeps the keyboard
        sim().keyboard().type(SimKeyboard::keyDown(4, 0, QStringLiteral("h")));
        sim().keyboard().type(SimKeyboard::keyDown(34, 0, QStringLiteral("i")));
        // The window system's activation arrives through the event loop.
        for (int i = 0; i < 30; ++i) {
            QCoreApplication::processEvents();
            time().advance(0.01);
        }
        EXPECT_FALSE(delegate->bar().takingKeyboard());
        if (refuses) {
            EXPECT_EQ(log.last(QStringLiteral("keyboard_take_failed")).value(QStringLiteral("keys")), QStringLiteral("2"));
            EXPECT_EQ(chat->text(), QStringLiteral("hi"));
            EXPECT_FALSE(box().isVisible());
            EXPECT_EQ(box().settledText(), QStringLiteral("good ")); // kept for the next reveal
        } else {
            const Log::Fields taken = log.last(QStringLiteral("keyboard_taken"));
            EXPECT_EQ(taken.value(QStringLiteral("into")), QStringLiteral("pastebox")) << log.names().join(' ').toStdString();
            EXPECT_EQ(box().settledText(), QStringLiteral("good hi"));
            EXPECT_TRUE(chat->text().isEmpty());
            EXPECT_TRUE(box().hasKeyboard());
        }
        session().endPasteSession(false);
        log.entries.clear();
    }
}

// The first key after the box took the keyboard is reported once per key
// period, with the time since the take and how the keyboard types.
TEST_F(PasteBoxSessionTest, TheFirstKeyIsReportedOncePerKeyPeriod) {
    arm();
    QCoreApplication::processEvents(); // the activation comes through the event loop
    ASSERT_TRUE(box().hasKeyboard());
    time().advance(0.25);
    for (const char* letter : {"g", "o"}) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_G, Qt::NoModifier, QString::fromLatin1(letter));
        QCoreApplication::sendEvent(&box().textView(), &press);
        time().advance(0.01);
    }
    EXPECT_EQ(box().settledText(), QStringLiteral("go"));
    ASSERT_EQ(log.count(QStringLiteral("pastebox_first_key")), 1);
    const Log::Fields first = log.last(QStringLiteral("pastebox_first_key"));
    EXPECT_GE(first.value(QStringLiteral("since_take_ms")).toInt(), 250);
    EXPECT_EQ(first.value(QStringLiteral("lag_ms")), QStringLiteral("0")); // no time passes in the handling here
    EXPECT_EQ(first.value(QStringLiteral("composing")), QStringLiteral("false"));
    EXPECT_EQ(first.value(QStringLiteral("ime")), QStringLiteral("layout"));
}

// Over a draft the box is see-through; without a compositing manager that
// would be black, so it paints the input's pixels captured beneath it.
TEST_F(PasteBoxSessionTest, OverADraftWithoutACompositorTheBoxShowsTheCapturedInput) {
    for (const bool compositing : {true, false}) {
        SCOPED_TRACE(compositing);
        sim().windowOrder().setCompositing(compositing);
        chat->setText(QStringLiteral("draft "));
        arm();
        ASSERT_TRUE(session().paste().measured) << log.names().join(' ').toStdString();
        ASSERT_FALSE(box().opaque());
        settle([&] { return box().hasBackdrop(); }, 1);
        EXPECT_EQ(box().needsBackdrop(), !compositing);
        EXPECT_EQ(box().hasBackdrop(), !compositing);
        EXPECT_EQ(box().testAttribute(Qt::WA_TranslucentBackground), compositing);
        if (!compositing) {
            // The draft stays visible: its ink is in the box's own picture.
            const QImage shown = box().grab().toImage();
            const PasteBox::RGB bg = session().paste().measured->box.background;
            int ink = 0;
            for (int y = 0; y < shown.height(); ++y)
                for (int x = 0; x < shown.width(); ++x)
                    if (shown.pixelColor(x, y) != QColor(bg.r, bg.g, bg.b)) ++ink;
            EXPECT_GT(ink, 0);
            EXPECT_EQ(shown.pixelColor(0, 0), QColor(bg.r, bg.g, bg.b));
        }
        session().endPasteSession(false);
        log.entries.clear();
    }
    sim().windowOrder().setCompositing(true);
}

// Scripted runs of the session around a place and a measurement, each
// with what the log and the chat window must show.
TEST_F(PasteBoxSessionTest, SessionScenarios) {
    using Platform::Sim::SimKeyboard;
    const struct {
        const char* name;
        std::function<void()> run;
    } cases[] = {
        {"a box over a draft is measured again after 2.0 s while nothing was typed",
         [this] {
             this->chat->setText(QStringLiteral("draft "));
             this->arm();
             ASSERT_TRUE(this->session().paste().measured);
             EXPECT_FALSE(this->session().paste().measured->box.empty);
             const int first = this->log.count(QStringLiteral("pastebox_measured"));
             // The recheck counts from the measurement, which a loaded
             // machine may log a while (of virtual time) before the box shows.
             const double measuredAt = this->log.lastAt(QStringLiteral("pastebox_measured")).value_or(0);
             this->time().advance(std::max(0.0, measuredAt + 1.9 - this->time().monotonic()));
             EXPECT_EQ(this->log.count(QStringLiteral("pastebox_measured")), first);
             this->settle([&] { return this->log.count(QStringLiteral("pastebox_measured")) > first; }, 1);
             EXPECT_EQ(this->log.count(QStringLiteral("pastebox_measured")), first + 1);
             // With text typed, the recheck leaves the box alone.
             this->type(QStringLiteral("good"));
             this->time().advance(2.5);
             QThread::msleep(20);
             this->time().advance(0.5);
             EXPECT_EQ(this->log.count(QStringLiteral("pastebox_measured")), first + 1);
         }},
        {"a mouse-up within 1 s of a place does not measure again",
         [this] {
             this->arm();
             ASSERT_TRUE(this->session().paste().measured);
             this->type(QStringLiteral("good morning"));
             bool placed = false;
             this->session().placePasteText(QStringLiteral("escape"), false, [&](bool ok) { placed = ok; });
             this->settle([&] { return this->log.count(QStringLiteral("pastebox_handoff")) > 0; });
             ASSERT_TRUE(placed) << this->log.names().join(' ').toStdString();
             this->time().advance(0.5);
             this->session().paste().tracker->onRemeasure(PasteBox::Remeasure::mouseUp);
             EXPECT_EQ(this->log.count(QStringLiteral("pastebox_remeasure")), 0);
             this->time().advance(0.6);
             this->session().paste().tracker->onRemeasure(PasteBox::Remeasure::mouseUp);
             EXPECT_EQ(this->log.last(QStringLiteral("pastebox_remeasure")).value(QStringLiteral("why")),
                       QStringLiteral("mouseUp"));
         }},
        {"another window of the chat application over the input hides the box",
         [this] {
             this->arm();
             ASSERT_TRUE(this->session().paste().measured);
             Platform::WindowInfo over;
             over.ownerPid = kPid;
             over.frame = this->chat->textArea().adjusted(-20, -20, 20, 20);
             const quint32 number = this->sim().desktop().addWindow(over);
             this->session().measurePasteBox(this->delegate->bar().target(), false, std::nullopt, false);
             this->settle([&] { return this->log.count(QStringLiteral("pastebox_lost")) > 0; });
             EXPECT_EQ(this->log.last(QStringLiteral("pastebox_lost")).value(QStringLiteral("why")), QStringLiteral("covered"));
             EXPECT_FALSE(this->box().isVisible());
             EXPECT_FALSE(this->session().paste().measured);
             this->sim().desktop().removeWindow(number);
         }},
        {"Ctrl+V with an image places the translation, then the key 0.5 s later",
         [this] {
             this->sim().pasteboard().clipboard().setItems({{{QStringLiteral("image/png"), QByteArray("\x89PNG")}}});
             this->arm();
             ASSERT_TRUE(this->session().paste().measured);
             QCoreApplication::processEvents(); // the box's activation
             ASSERT_TRUE(this->box().hasKeyboard());
             this->type(QStringLiteral("good morning"));
             const Platform::KeyEvent paste = SimKeyboard::keyDown(9, Platform::KeyFlags::command, QStringLiteral("v"));
             EXPECT_TRUE(this->session().pasteHandoffKey(paste, PasteBox::Handoff::pasteMedia));
             this->settle([&] { return this->log.count(QStringLiteral("pastebox_handoff")) > 0; });
             const Log::Fields done = this->log.last(QStringLiteral("pastebox_handoff"));
             ASSERT_EQ(done.value(QStringLiteral("placed")), QStringLiteral("yes")) << this->log.names().join(' ').toStdString();
             EXPECT_EQ(done.value(QStringLiteral("what")), QStringLiteral("pasteMedia"));
             EXPECT_EQ(this->chat->text(), QStringLiteral("buenos días"));
             auto replays = [&] {
                 int n = 0;
                 for (const Platform::KeyEvent& k : this->sim().keyboard().posted())
                     if (k.keyCode == 9 && k.flags == paste.flags && k.characters == paste.characters) ++n;
                 return n;
             };
             const int before = replays();
             this->time().advance(0.4);
             EXPECT_EQ(replays(), before);
             this->time().advance(0.15);
             EXPECT_EQ(replays(), before + 2); // down and up, as typed
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        chat->setText(QString());
        c.run();
        if (delegate) session().endPasteSession(false);
        log.entries.clear();
    }
}

// The box is made once: a hundred full sends (typed, translated, sent,
// measured again for the next) leave as many windows and objects as the
// first few did. Resident memory is printed, not judged: the sanitizer
// keeps freed memory aside for a while (ASAN_OPTIONS=quarantine_size_mb=0
// leaves that out of the figure).
TEST_F(PasteBoxSessionTest, AHundredSendsMakeNoNewWindowsOrObjects) {
    arm();
    ASSERT_TRUE(session().paste().measured);
    int sent = 0;
    const auto sendOne = [&] {
        settle([&] { return session().paste().measured.has_value() && box().isVisible(); }, 5);
        ASSERT_TRUE(session().paste().measured) << log.names().join(' ').toStdString();
        type(QStringLiteral("good morning"));
        translate();
        EXPECT_TRUE(session().pasteReturn(returnKey()));
        settle([&] { return log.count(QStringLiteral("pastebox_sent")) + log.count(QStringLiteral("pastebox_send_failed")) > 0; });
        ASSERT_EQ(log.count(QStringLiteral("pastebox_sent")), 1) << log.names().join(' ').toStdString();
        ++sent;
        log.entries.clear();
    };
    const auto census = [&] {
        QCoreApplication::processEvents(); // deferred deletions
        return std::pair{QApplication::allWidgets().size(),
                         delegate->findChildren<QObject*>().size() + session().findChildren<QObject*>().size()};
    };
    for (int i = 0; i < 5; ++i) sendOne();
    const auto before = census();
    const double rssBefore = residentMiB();
    for (int i = 0; i < 100 && !HasFatalFailure(); ++i) sendOne();
    ASSERT_EQ(sent, 105);
    EXPECT_EQ(chat->sent().size(), 105);
    const auto after = census();
    EXPECT_EQ(after.first, before.first) << "widgets";
    EXPECT_EQ(after.second, before.second) << "the delegate's and the session's objects";
    RecordProperty("rss_before_mib", QString::number(rssBefore, 'f', 1).toStdString());
    RecordProperty("rss_after_mib", QString::number(residentMiB(), 'f', 1).toStdString());
    std::cout << "100 sends: resident " << rssBefore << " MiB before, " << residentMiB() << " MiB after\n";
}

// The chat window moving while a place or a send is under way: the
// measured text area no longer shows the chat's input, so nothing there
// can tell whether the text landed. The place fails "moved", a send posts
// no Return, and the text stays in the box.
TEST_F(PasteBoxSessionTest, TheChatWindowMovingDuringAPlaceOrASendKeepsTheText) {
    enum When { beforeThePaste, whileLanding };
    const struct {
        const char* name;
        bool send;
        bool boxKey; // a place from a key box hands the keyboard back, else it clicks
        When when;
    } cases[] = {
        {"a place that clicked, moved before the paste", false, false, beforeThePaste},
        {"a place from the key box, moved before the paste", false, true, beforeThePaste},
        {"a place, moved while the landing is checked", false, true, whileLanding},
        {"a send, moved before the paste", true, true, beforeThePaste},
        {"a send, moved while the landing is checked", true, true, whileLanding},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        chat->setText(QString());
        moveChat(kFrame);
        chat->setInputFocused(true);
        const qsizetype clicks = Platform::Sim::SimPointer::of(sim().desktop()).clicks().size();
        sim().pasteboard().clipboard().setContents({{Platform::kPlainTextType, QByteArray("keep me")}});
        arm();
        ASSERT_TRUE(session().paste().measured) << log.names().join(' ').toStdString();
        QCoreApplication::processEvents(); // the box's activation
        type(QStringLiteral("good morning"));
        QString kept = QStringLiteral("good morning");
        if (c.send) {
            translate();
            kept = QStringLiteral("buenos días");
        }
        if (!c.boxKey) box().releaseKeyboard({});
        // The chat fetches late enough that the move falls inside the wait.
        chat->setFetchDelay(c.when == whileLanding ? 0.3 : 0);
        std::optional<bool> placed;
        if (c.send)
            EXPECT_TRUE(session().pasteReturn(returnKey()));
        else
            session().placePasteText(QStringLiteral("escape"), false, [&](bool ok) { placed = ok; });
        ASSERT_TRUE(delegate->bar().busy());
        if (c.when == whileLanding)
            settle([&] { return sim().pasteboard().clipboard().contents().value(Platform::kPlainTextType) != "keep me"; }, 1);
        moveChat(kFrame.translated(0, 300));
        settle([&] { return !delegate->bar().busy(); }, 7);
        ASSERT_FALSE(delegate->bar().busy()) << log.names().join(' ').toStdString();
        if (c.send) {
            EXPECT_EQ(log.last(QStringLiteral("pastebox_send_failed")).value(QStringLiteral("why")), QStringLiteral("not_landed"))
                << log.names().join(' ').toStdString();
            EXPECT_TRUE(std::holds_alternative<PasteBox::Flow::Translated>(stage()));
        } else {
            EXPECT_EQ(placed, std::optional<bool>(false));
            EXPECT_EQ(log.last(QStringLiteral("pastebox_handoff")).value(QStringLiteral("why_failed")), QStringLiteral("moved"))
                << log.names().join(' ').toStdString();
        }
        EXPECT_EQ(box().settledText(), kept);
        EXPECT_TRUE(chat->sent().isEmpty()); // no Return after a landing nobody saw
        EXPECT_EQ(Platform::Sim::SimPointer::of(sim().desktop()).clicks().size() - clicks, c.boxKey ? 0 : 1);
        time().advance(6);
        // Pasted only into the chat's own input, and only when it was
        // already on its way as the window moved.
        EXPECT_EQ(chat->text(), c.when == whileLanding ? kept : QString());
        EXPECT_TRUE(chat->sent().isEmpty());
        EXPECT_EQ(sim().pasteboard().clipboard().contents().value(Platform::kPlainTextType), QByteArray("keep me"));
        // The box follows: measured again over the input at its new place.
        settle([&] {
            return session().paste().measured &&
                   std::abs(session().paste().measured->box.textArea.top() - chat->textArea().top()) < 1;
        }, 5);
        ASSERT_TRUE(session().paste().measured) << log.names().join(' ').toStdString();
        EXPECT_NEAR(session().paste().measured->box.textArea.top(), chat->textArea().top(), 1);
        EXPECT_TRUE(box().isVisible());
        EXPECT_EQ(box().settledText(), kept);
        chat->setFetchDelay(0);
        session().endPasteSession(false);
        log.entries.clear();
    }
}

// A calibration the chat application no longer matches (learned from
// another look, or from an older version that this desktop cannot tell
// apart) names a caret and text colour the chat does not draw; its real
// caret then reads as typed text, and no send would ever see the input
// clear. One send may pay for it; the record is then learned afresh and
// every later send is seen landing and clearing. No message is lost or
// sent twice, and the user's clipboard comes back each time.
// The chat window moves while its box holds the keyboard: the box goes
// down until it is measured at the new place. Keys typed meanwhile wait
// and go into the box when it comes back, never to the input bar or lost.
// Keys typed while the box follows a move of its window go into it, also
// while this program is in front as the box comes back (the box kept the
// keyboard out of sight meanwhile).
TEST_F(PasteBoxSessionTest, KeysTypedWhileTheBoxFollowsAMoveGoIntoTheBox) {
    using Platform::Sim::SimKeyboard;
    for (const bool chatInFront : {true, false}) {
        SCOPED_TRACE(chatInFront ? "the chat in front" : "this program in front");
        chat->setText(QString());
        moveChat(kFrame);
        arm();
        ASSERT_TRUE(session().paste().measured) << log.names().join(' ').toStdString();
        QCoreApplication::processEvents(); // the box's activation
        ASSERT_TRUE(box().hasKeyboard());
        type(QStringLiteral("good "));
        moveChat(kFrame.translated(80, -40));
        settle([&] { return log.count(QStringLiteral("pastebox_move_began")) > 0; }, 2);
        ASSERT_EQ(log.count(QStringLiteral("pastebox_move_began")), 1) << log.names().join(' ').toStdString();
        ASSERT_FALSE(box().shown());
        sim().keyboard().type(SimKeyboard::keyDown(4, 0, QStringLiteral("h")));
        sim().keyboard().type(SimKeyboard::keyDown(34, 0, QStringLiteral("i")));
        if (!chatInFront) sim().desktop().setFrontmost(Platform::workspace().currentProcessID());
        for (int i = 0; i < 300 && !(box().isVisible() && box().hasKeyboard() && !delegate->bar().takingKeyboard());
             ++i) {
            QCoreApplication::processEvents();
            time().advance(0.01);
            QThread::msleep(1);
        }
        EXPECT_TRUE(box().shown()) << log.names().join(' ').toStdString();
        EXPECT_TRUE(box().hasKeyboard());
        EXPECT_EQ(box().settledText(), QStringLiteral("good hi")) << log.names().join(' ').toStdString();
        EXPECT_TRUE(chat->text().isEmpty());
        EXPECT_EQ(log.count(QStringLiteral("revealed")), 0);
        EXPECT_EQ(log.last(QStringLiteral("keyboard_taken")).value(QStringLiteral("into")), QStringLiteral("pastebox"));
        session().endPasteSession(false);
        sim().desktop().setFrontmost(kPid);
        log.entries.clear();
    }
}

TEST_F(PasteBoxSessionTest, AStaleCalibrationIsLearnedAfresh) {
    const QString key = PasteBox::calibrationKey(kChat, QString(), false);
    const PasteBox::Profile light = *PasteBox::profile(kChat, false);
    const struct {
        const char* name;
        PasteBox::Calibration stored;
        bool stale;
    } cases[] = {
        {"a caret of another colour and width", {PasteBox::RGB{0, 122, 255}, 3.0, std::nullopt}, true},
        {"text of another colour", {std::nullopt, std::nullopt, PasteBox::RGB{200, 30, 30}}, true},
        {"caret and text as the dark look draws them", {PasteBox::RGB{99, 156, 104}, 1.0, PasteBox::RGB{224, 224, 228}}, true},
        {"the light look's own colours", {light.caretColor, light.caretWidth, light.textColor}, false},
    };
    auto stored = [&] {
        return PasteBox::calibrationIn(
            Defaults::standard().value(QLatin1String(PasteBox::kCalibrationStoreKey)).value_or(QJsonValue()), key);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Defaults::standard().set(QLatin1String(PasteBox::kCalibrationStoreKey), QJsonObject{{key, c.stored.toJson()}});
        QStringList outcomes;
        for (int round = 0; round < 3; ++round) {
            SCOPED_TRACE(round);
            sim().pasteboard().clipboard().setContents({{Platform::kPlainTextType, QByteArray("keep me")}});
            chat->setText(QString());
            const qsizetype sentBefore = chat->sent().size();
            arm();
            ASSERT_TRUE(session().paste().measured) << log.names().join(' ').toStdString();
            type(QStringLiteral("good morning"));
            translate();
            EXPECT_TRUE(session().pasteReturn(returnKey()));
            settle([&] { return log.count(QStringLiteral("pastebox_sent")) + log.count(QStringLiteral("pastebox_send_failed")) > 0; }, 7);
            ASSERT_FALSE(delegate->bar().busy()) << log.names().join(' ').toStdString();
            outcomes << (log.count(QStringLiteral("pastebox_sent"))
                             ? QStringLiteral("sent")
                             : log.last(QStringLiteral("pastebox_send_failed")).value(QStringLiteral("why")));
            // Each message goes out whole, once, and the box is ready for the next.
            ASSERT_EQ(chat->sent().size() - sentBefore, 1) << log.names().join(' ').toStdString();
            EXPECT_EQ(chat->sent().last(), QStringLiteral("buenos días"));
            EXPECT_TRUE(box().settledText().isEmpty());
            time().advance(3);
            EXPECT_EQ(sim().pasteboard().clipboard().contents().value(Platform::kPlainTextType), QByteArray("keep me"));
            session().endPasteSession(false);
            log.entries.clear();
        }
        // At most the first send is blind to the cleared input.
        EXPECT_EQ(outcomes.mid(1), (QStringList{QStringLiteral("sent"), QStringLiteral("sent")})) << outcomes.join(' ').toStdString();
        if (!c.stale) {
            EXPECT_EQ(outcomes.first(), QStringLiteral("sent"));
        }
        // The caret kept now is the one the light look draws. A stale text
        // colour that cost a send is gone; one under which the input still
        // reads empty waits for a draft to teach the real one.
        const auto now = stored();
        ASSERT_TRUE(now);
        EXPECT_EQ(now->caretColor, std::optional(light.caretColor));
        if (c.stale && c.stored.textColor && outcomes.first() != QLatin1String("sent")) {
            EXPECT_NE(now->textColor, c.stored.textColor);
        } else if (!c.stale) {
            EXPECT_EQ(*now, c.stored);
        }
    }
}

// Outside input the box must survive: a huge text, a text of blanks, keys
// typed while a send is busy.
TEST_F(PasteBoxSessionTest, BadInput) {
    using Platform::Sim::SimKeyboard;
    {
        SCOPED_TRACE("100,000 characters are sent whole");
        arm();
        ASSERT_TRUE(session().paste().measured);
        const QString huge = QString(QStringLiteral("hola ")).repeated(20000);
        box().setText(huge);
        session().paste().flow.stage = PasteBox::Flow::Translated{QStringLiteral("hello"), Platform::clock().now()};
        EXPECT_TRUE(session().pasteReturn(returnKey()));
        settle([&] { return log.count(QStringLiteral("pastebox_sent")) + log.count(QStringLiteral("pastebox_send_failed")) > 0; });
        ASSERT_EQ(log.count(QStringLiteral("pastebox_sent")), 1) << log.names().join(' ').toStdString();
        ASSERT_EQ(chat->sent().size(), 1);
        EXPECT_EQ(chat->sent().first().size(), huge.size());
        session().endPasteSession(false);
        log.entries.clear();
    }
    {
        SCOPED_TRACE("a box of blanks leaves nothing behind and says nothing");
        const QByteArray mine("mine");
        sim().pasteboard().clipboard().setContents({{Platform::kPlainTextType, mine}});
        arm();
        type(QStringLiteral("   \t  "));
        session().endPasteSession(true);
        EXPECT_EQ(log.count(QStringLiteral("pastebox_leftover_copied")), 0);
        EXPECT_EQ(sim().pasteboard().clipboard().contents().value(Platform::kPlainTextType), mine);
        log.entries.clear();
    }
    {
        SCOPED_TRACE("a chat application that never fetches: the text stays, the user's clipboard comes back");
        chat->setText(QString());
        sim().pasteboard().clipboard().setContents({{Platform::kPlainTextType, QByteArray("keep me")}});
        arm();
        ASSERT_TRUE(session().paste().measured);
        type(QStringLiteral("good morning"));
        translate();
        chat->setFetchDelay(1000);
        const qsizetype sentBefore = chat->sent().size();
        EXPECT_TRUE(session().pasteReturn(returnKey()));
        settle([&] { return log.count(QStringLiteral("pastebox_send_failed")) > 0; }, 7);
        EXPECT_EQ(log.last(QStringLiteral("pastebox_send_failed")).value(QStringLiteral("why")), QStringLiteral("not_landed"));
        EXPECT_EQ(box().settledText(), QStringLiteral("buenos días"));
        EXPECT_EQ(chat->sent().size(), sentBefore);
        time().advance(30);
        EXPECT_EQ(sim().pasteboard().clipboard().contents().value(Platform::kPlainTextType), QByteArray("keep me"));
        chat->setFetchDelay(0);
        session().endPasteSession(false);
        log.entries.clear();
    }
    {
        SCOPED_TRACE("the user copies during a send: the restore leaves the new copy");
        chat->setText(QString());
        sim().pasteboard().clipboard().setContents({{Platform::kPlainTextType, QByteArray("keep me")}});
        arm();
        ASSERT_TRUE(session().paste().measured);
        type(QStringLiteral("good morning"));
        translate();
        chat->setFetchDelay(0.3);
        const qsizetype sentBefore = chat->sent().size();
        EXPECT_TRUE(session().pasteReturn(returnKey()));
        settle([&] { return sim().pasteboard().clipboard().contents().value(Platform::kPlainTextType) == "buenos días"; }, 1);
        sim().pasteboard().clipboard().setContents({{Platform::kPlainTextType, QByteArray("new copy")}});
        settle([&] { return log.count(QStringLiteral("pastebox_sent")) + log.count(QStringLiteral("pastebox_send_failed")) > 0; }, 7);
        time().advance(5);
        EXPECT_EQ(sim().pasteboard().clipboard().contents().value(Platform::kPlainTextType), QByteArray("new copy"));
        // Whatever the chat got, the text is never lost: sent, or still in the box.
        EXPECT_TRUE(chat->sent().size() > sentBefore || box().settledText() == QStringLiteral("buenos días"));
        chat->setFetchDelay(0);
        session().endPasteSession(false);
        log.entries.clear();
    }
    {
        SCOPED_TRACE("a key typed while a send is busy reaches the box after it");
        chat->setText(QString());
        arm();
        ASSERT_TRUE(session().paste().measured);
        type(QStringLiteral("good morning"));
        translate();
        EXPECT_TRUE(session().pasteReturn(returnKey()));
        ASSERT_TRUE(delegate->bar().busy());
        sim().keyboard().type(SimKeyboard::keyDown(4, 0, QStringLiteral("h")));
        EXPECT_TRUE(chat->text().isEmpty()); // held, not passed on
        for (int i = 0; i < 300 && log.count(QStringLiteral("pastebox_sent")) == 0; ++i) {
            QCoreApplication::processEvents();
            time().advance(0.01);
            QThread::msleep(1);
        }
        ASSERT_EQ(log.count(QStringLiteral("pastebox_sent")), 1) << log.names().join(' ').toStdString();
        for (int i = 0; i < 50; ++i) {
            QCoreApplication::processEvents();
            time().advance(0.01);
        }
        ASSERT_FALSE(chat->sent().isEmpty());
        EXPECT_EQ(chat->sent().last(), QStringLiteral("buenos días"));
        EXPECT_TRUE(chat->text().isEmpty()) << log.names().join(' ').toStdString();
        EXPECT_EQ(box().settledText(), QStringLiteral("h"));
        session().endPasteSession(false);
        log.entries.clear();
    }
    {
        SCOPED_TRACE("the display is lost during a send: the text stays, and quitting copies it");
        chat->setText(QString());
        sim().pasteboard().clipboard().setContents({{Platform::kPlainTextType, QByteArray("keep me")}});
        arm();
        ASSERT_TRUE(session().paste().measured);
        type(QStringLiteral("good morning"));
        translate();
        sim().screenCapture().failAlways(Platform::CaptureFailure::failed);
        EXPECT_TRUE(session().pasteReturn(returnKey()));
        sim().desktop().setDisplayLost(true);
        settle([&] { return log.count(QStringLiteral("pastebox_send_failed")) > 0; }, 7);
        EXPECT_FALSE(delegate->bar().busy());
        EXPECT_EQ(box().settledText(), QStringLiteral("buenos días"));
        const QString before = chat->text();
        EXPECT_EQ(delegate->applicationShouldTerminate(), ApplicationDelegate::TerminateReply::terminateNow);
        EXPECT_EQ(chat->text(), before); // nothing pasted into a display that is gone
        EXPECT_EQ(log.count(QStringLiteral("pastebox_leftover_copied")), 1);
        EXPECT_EQ(sim().pasteboard().clipboard().contents().value(Platform::kPlainTextType), QByteArray("buenos días"));
        sim().desktop().setDisplayLost(false);
        sim().screenCapture().failAlways(std::nullopt);
        log.entries.clear();
    }
    {
        SCOPED_TRACE("the chat window closes during a send: the text is kept");
        chat->setText(QString());
        arm();
        ASSERT_TRUE(session().paste().measured);
        type(QStringLiteral("good morning"));
        translate();
        chat->setFetchDelay(0.5);
        EXPECT_TRUE(session().pasteReturn(returnKey()));
        sim().desktop().closeWindow(chat->window());
        sim().desktop().setFrontmost(std::nullopt);
        settle([&] { return !delegate->bar().busy(); }, 7);
        EXPECT_FALSE(delegate->bar().busy());
        EXPECT_EQ(log.count(QStringLiteral("pastebox_sent")), 0);
        EXPECT_EQ(box().settledText(), QStringLiteral("buenos días"));
    }
}

} // namespace
