#include <gtest/gtest.h>

#include <QKeyEvent>

#include "Support/SimTest.h"
#include "Zephlet/Keys/HotKeyCenter.h"
#include "Zephlet/Watch/WindowPicker.h"
#include "Zephlet/Watch/WindowPickerView.h"

// Choosing the window to watch, without widgets: which windows are
// offered, what lies under the pointer, clicks, drags, pane searches that
// come back late, and a picker that could not take the input.
namespace {

using Platform::WindowInfo;

const QRectF kChat(100, 100, 400, 300);
// A list column and a message column with a title and an input band.
const MessageArea::Columns kColumns = {
    {QRectF(0, 0, 100, 300)},
    {QRectF(100, 0, 300, 30), QRectF(100, 30, 300, 220), QRectF(100, 250, 300, 50)},
};

class WindowPickerTest : public SimTest {
protected:
    void SetUp() override {
        SimTest::SetUp();
        chat = addWindow(42, kChat);
        picker = std::make_unique<WindowPicker>();
        picker->capturePanes = [this](WindowEntry entry) { return panes(entry); };
        picker->onPick = [this](const WindowPick& pick) { picks << pick; };
        picker->onCancel = [this] { ++cancels; };
        picker->refreshViews = [this] { ++refreshes; };
        picker->openViews = [this] { return grab; };
        picker->notify = [this](const QString& text) { notices << text; };
    }
    void TearDown() override {
        picker.reset();
        // Searches still sleeping end (and find the picker gone).
        time().advance(1.0);
        SimTest::TearDown();
    }
    quint32 addWindow(qint32 pid, const QRectF& frame, int layer = 0, double alpha = 1, bool sharable = true) {
        WindowInfo info;
        info.ownerPid = pid;
        info.frame = frame;
        info.layer = layer;
        info.alpha = alpha;
        info.sharable = sharable;
        return sim().desktop().addWindow(info);
    }
    Task<std::optional<MessageArea::Columns>> panes(WindowEntry) {
        ++searches;
        co_await sleepFor(0.1);
        co_return kColumns;
    }

    quint32 chat = 0;
    std::unique_ptr<WindowPicker> picker;
    QList<WindowPick> picks;
    int cancels = 0;
    int refreshes = 0;
    int searches = 0;
    bool grab = true;
    QStringList notices;
};

TEST_F(WindowPickerTest, OnlyOrdinaryVisibleWindowsOfSomeSizeAreOffered) {
    const quint32 thin = addWindow(43, QRectF(0, 0, 60, 200));
    const quint32 small = addWindow(43, QRectF(0, 0, 61, 61));
    const quint32 clear = addWindow(43, QRectF(0, 0, 300, 300), 0, 0);
    const quint32 menu = addWindow(43, QRectF(0, 0, 300, 300), 3);
    QList<quint32> offered;
    for (const WindowEntry& e : WindowEntries::onScreen())
        offered << e.windowID;
    EXPECT_TRUE(offered.contains(small));
    EXPECT_TRUE(offered.contains(chat));
    EXPECT_FALSE(offered.contains(thin));
    EXPECT_FALSE(offered.contains(clear));
    EXPECT_FALSE(offered.contains(menu));
}

TEST_F(WindowPickerTest, OwnWindowsAreTransparentToThePointer) {
    addWindow(1000, QRectF(150, 150, 200, 200));
    picker->show();
    const auto choice = picker->choice(QPointF(200, 200));
    ASSERT_TRUE(choice);
    EXPECT_EQ(choice->entry.windowID, chat);
}

TEST_F(WindowPickerTest, ThePaneSearchChangesTheOutlineWithoutAMouseMove) {
    picker->show();
    const QPointF inMessages(kChat.left() + 250, kChat.bottom() - 100);
    EXPECT_EQ(picker->hover(inMessages), kChat);
    EXPECT_EQ(searches, 1);
    picker->hover(inMessages);
    EXPECT_EQ(searches, 1); // one search per window
    const int before = refreshes;
    time().advance(0.2);
    EXPECT_EQ(refreshes, before + 1);
    // The message pane without its title and input bands, in global points.
    EXPECT_EQ(picker->hover(inMessages), QRectF(200, 150, 300, 220));
    picker->click(inMessages);
    time().runPending();
    ASSERT_EQ(picks.size(), 1);
    EXPECT_EQ(picks[0].selection, WatchSelection::pane(QRectF(100, 30, 300, 220)));
    EXPECT_FALSE(picker->isOpen());
}

TEST_F(WindowPickerTest, APaneSearchThatEndsAfterClosingChangesNothing) {
    picker->show();
    picker->hover(kChat.center());
    picker->close();
    const int before = refreshes;
    time().advance(0.2);
    EXPECT_FALSE(picker->panesKnown(chat));
    EXPECT_EQ(refreshes, before);
}

TEST_F(WindowPickerTest, AShortDragIsAClickAndALongOneAFreeRegion) {
    picker->show();
    picker->release(QPointF(200, 200), QPointF(207, 207));
    time().runPending();
    ASSERT_EQ(picks.size(), 1);
    EXPECT_EQ(picks[0].selection, WatchSelection::window());

    // From the desktop, with the band's centre over the window.
    picker->show();
    picker->release(QPointF(50, 50), QPointF(250, 250));
    time().runPending();
    ASSERT_EQ(picks.size(), 2);
    EXPECT_EQ(picks[1].entry.windowID, chat);
    EXPECT_EQ(picks[1].selection.kind(), WatchSelection::Kind::free);
    // Clipped to the window, in its own points (origin top left).
    EXPECT_EQ(picks[1].selection.rect(), QRectF(0, 150, 150, 150));
}

TEST_F(WindowPickerTest, AnUnsharableWindowIsOfferedWholeWithItsCard) {
    addWindow(44, QRectF(600, 100, 300, 300), 0, 1, false);
    picker->show();
    EXPECT_EQ(picker->hover(QPointF(700, 200)), QRectF(600, 100, 300, 300));
    EXPECT_TRUE(picker->note().has_value());
    EXPECT_EQ(searches, 0);
    picker->hover(kChat.center());
    EXPECT_FALSE(picker->note().has_value());
}

TEST_F(WindowPickerTest, WithNoWindowsAClickDoesNothingAndEscCancels) {
    sim().desktop().setWindowListReadable(false);
    picker->show();
    EXPECT_TRUE(picker->entries().isEmpty());
    picker->click(kChat.center());
    time().runPending();
    EXPECT_TRUE(picker->isOpen());
    EXPECT_TRUE(picks.isEmpty());
    picker->cancel();
    time().runPending();
    EXPECT_EQ(cancels, 1);
    EXPECT_FALSE(picker->isOpen());
}

TEST_F(WindowPickerTest, ARefusedGrabCancelsWithANotice) {
    grab = false;
    picker->show();
    EXPECT_FALSE(picker->isOpen());
    time().runPending();
    EXPECT_EQ(cancels, 1);
    EXPECT_EQ(notices.size(), 1);
}

// Another application's open menu holds the pointer: the view's grab is
// refused (so the picker cancels with its notice); once it lets go, the
// grab works.
TEST_F(WindowPickerTest, APointerHeldByAnotherApplicationRefusesTheViewsGrab) {
    WindowPickerView view(*picker, Platform::screens().screens().first(), true);
    view.show();
    sim().inputMonitor().setPointerHeldElsewhere(true);
    EXPECT_FALSE(view.grab());
    sim().inputMonitor().setPointerHeldElsewhere(false);
    EXPECT_TRUE(view.grab());
    view.release();
}

// The picker holds the keyboard, so the desktop never sees the watch hot
// key; the view matches it itself and closes the picker, while other keys
// (the same letter with other modifiers, a held key's repeats) do nothing.
TEST_F(WindowPickerTest, TheWatchHotKeyInThePickerClosesIt) {
    HotKeyCenter::shared().resetForTesting();
    ASSERT_TRUE(HotKeyCenter::shared().registerHotKey(
        HotKeyID::watch, KeyCombo{3, KeyModifiers::control | KeyModifiers::option, QStringLiteral("F")}, [] {}));
    struct Case {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QString text;
        bool repeat;
        bool closes;
    };
    const QList<Case> cases = {
        {"watch hot key", Qt::Key_F, Qt::ControlModifier | Qt::AltModifier, QStringLiteral("f"), false, true},
        {"its repeat", Qt::Key_F, Qt::ControlModifier | Qt::AltModifier, QStringLiteral("f"), true, false},
        {"Ctrl+F (Find)", Qt::Key_F, Qt::ControlModifier, QStringLiteral("f"), false, false},
        {"Ctrl+Alt+Shift+F", Qt::Key_F, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier,
         QStringLiteral("F"), false, false},
        {"F alone", Qt::Key_F, Qt::NoModifier, QStringLiteral("f"), false, false},
        {"Escape", Qt::Key_Escape, Qt::NoModifier, QString(), false, true},
    };
    const Platform::Screen screen = Platform::screens().screens().first();
    for (const Case& c : cases) {
        picker->show();
        time().runPending();
        WindowPickerView view(*picker, screen, false);
        const int before = cancels;
        QKeyEvent press(QEvent::KeyPress, c.key, c.modifiers, c.text, c.repeat);
        QCoreApplication::sendEvent(&view, &press);
        time().runPending();
        EXPECT_EQ(cancels - before, c.closes ? 1 : 0) << c.name;
        EXPECT_EQ(picker->isOpen(), !c.closes) << c.name;
        picker->close();
    }
    HotKeyCenter::shared().resetForTesting();
    // With no watch hot key set, the same keys only close on Escape.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_F, Qt::ControlModifier | Qt::AltModifier, QStringLiteral("f"));
    EXPECT_FALSE(WindowPickerView::isWatchHotKey(press));
}

} // namespace
