#include "Platform/Sim/SimChatWindow.h"
#include "Platform/Sim/SimPointer.h"

#include <gtest/gtest.h>

#include "Support/SimTest.h"
#include "Zephlet/Watch/MessageArea.h"
#include "Zephlet/Watch/ShiftEstimate.h"

namespace {

using Platform::KeyEvent;
using Platform::Sim::SimChatWindow;
namespace KeyCode = Platform::KeyCode;
namespace KeyFlags = Platform::KeyFlags;

const QRectF kFrame(100, 100, 600, 400);

KeyEvent key(std::uint16_t code, std::uint64_t flags = 0, const QString& chars = {}) {
    return Platform::Sim::SimKeyboard::keyDown(code, flags, chars);
}

class SimChatWindowTest : public SimTest {
protected:
    void SetUp() override {
        SimTest::SetUp();
        sim().desktop().setListsOwnWindows(false);
        sim().desktop().setScreens({Platform::Screen{QRectF(0, 0, 1440, 900), QRectF(0, 0, 1440, 875), 1}});
        chat = std::make_unique<SimChatWindow>(sim(), 7, QStringLiteral("chat.app"), kFrame);
        sim().desktop().setFrontmost(7);
    }
    void TearDown() override {
        chat.reset();
        SimTest::TearDown();
    }
    // The colour at a global point, read from a capture of the window.
    QColor at(QPointF p) {
        const auto shot = sim().screenCapture().compose(kFrame, sim().desktop().screens().first(), false);
        return shot.image.pixelColor(int(p.x() - kFrame.x()), int(kFrame.bottom() - p.y()));
    }
    void post(const KeyEvent& k) {
        sim().keyboard().post(k);
        time().runPending();
    }
    void focusInput() {
        Platform::Sim::SimPointer::of(sim().desktop()).click(chat->inputBox().center());
        time().runPending();
    }
    std::unique_ptr<SimChatWindow> chat;
};

TEST_F(SimChatWindowTest, DrawsTheBoxItsTextAndTheCaretInItsLook) {
    const auto& look = chat->look();
    EXPECT_EQ(chat->inputBox(), QRectF(110, 110, 580, 120));
    EXPECT_EQ(chat->textArea(), QRectF(120, 118, 560, 104));
    EXPECT_EQ(at(QPointF(110.5, 150)), *look.border);
    EXPECT_EQ(at(QPointF(400, 229.5)), *look.border);
    EXPECT_EQ(at(QPointF(121, 215)), look.boxBackground);
    EXPECT_EQ(at(QPointF(600, 480)), look.windowBackground);
    chat->setText(QStringLiteral("ab"));
    // The first character's block starts 3 points below the text area's top.
    EXPECT_EQ(at(QPointF(122, 222 - 3 - 5)), look.text);
    EXPECT_EQ(at(QPointF(127, 222 - 3 - 5)), look.boxBackground); // the gap after it
    EXPECT_NE(at(QPointF(137, 215)), look.caret);                 // no focus, no caret
    focusInput();
    EXPECT_EQ(at(QPointF(136.5, 215)), look.caret); // after two advances of 8
    // The window follows its frame.
    sim().desktop().moveWindow(chat->window(), kFrame.translated(40, 0));
    EXPECT_EQ(chat->inputBox(), QRectF(150, 110, 580, 120));
}

TEST_F(SimChatWindowTest, AClickFocusesTheInputAndBringsTheApplicationForward) {
    sim().desktop().setFrontmost(std::nullopt);
    focusInput();
    EXPECT_TRUE(chat->inputFocused());
    EXPECT_EQ(sim().desktop().frontmostApplication()->pid, 7);
    Platform::Sim::SimPointer::of(sim().desktop()).click(QPointF(300, 450)); // the message list
    time().runPending();
    EXPECT_FALSE(chat->inputFocused());
    focusInput();
    // A window in front of the box takes the click.
    sim().desktop().addWindow({0, 9, {}, {}, QRectF(300, 100, 100, 100)});
    Platform::Sim::SimPointer::of(sim().desktop()).click(QPointF(350, 150));
    time().runPending();
    EXPECT_FALSE(chat->inputFocused());
}

TEST_F(SimChatWindowTest, TypesPastesAndSends) {
    focusInput();
    auto& clipboard = sim().pasteboard().clipboard();
    clipboard.setContents({{Platform::kPlainTextType, QByteArray("hola")}});
    post(key(KeyCode::a, 0, QStringLiteral("¡")));
    post(key(KeyCode::v, KeyFlags::command, QStringLiteral("v")));
    EXPECT_EQ(chat->text(), QStringLiteral("¡")); // the fetch takes a moment
    time().advance(0.02);
    EXPECT_EQ(chat->text(), QStringLiteral("¡hola"));
    EXPECT_EQ(clipboard.fetchCountBy(7), 1);
    post(key(KeyCode::v, KeyFlags::control)); // Ctrl+V pastes too
    time().advance(0.02);
    post(key(KeyCode::deleteBackward));
    EXPECT_EQ(chat->text(), QStringLiteral("¡holahol"));
    time().advance(3);
    post(key(KeyCode::returnKey));
    EXPECT_EQ(chat->sent(), QStringList{QStringLiteral("¡holahol")});
    EXPECT_DOUBLE_EQ(chat->sentAt().value(0), 3.04);
    EXPECT_TRUE(chat->text().isEmpty());
    post(key(KeyCode::returnKey)); // nothing to send
    EXPECT_EQ(chat->sent().size(), 1);
}

TEST_F(SimChatWindowTest, KeysReachItOnlyInFrontAndFocused) {
    post(key(KeyCode::a, 0, QStringLiteral("a"))); // input not focused
    focusInput();
    sim().desktop().setFrontmost(3);
    post(key(KeyCode::a, 0, QStringLiteral("b"))); // another application in front
    post(key(KeyCode::a, KeyFlags::command, QStringLiteral("a"))); // a shortcut types nothing
    sim().desktop().setFrontmost(7);
    post(key(KeyCode::a, KeyFlags::command, QStringLiteral("a")));
    EXPECT_TRUE(chat->text().isEmpty());
}

TEST_F(SimChatWindowTest, FailureSwitches) {
    focusInput();
    sim().pasteboard().clipboard().setContents({{Platform::kPlainTextType, QByteArray("x")}});
    chat->setIgnoresPaste(true);
    post(key(KeyCode::v, KeyFlags::command));
    time().advance(1);
    EXPECT_EQ(chat->pastesFetched(), 0);
    chat->setIgnoresPaste(false);
    chat->setFetchDelay(0.5);
    post(key(KeyCode::v, KeyFlags::command));
    time().advance(0.49);
    EXPECT_EQ(chat->pastesFetched(), 0);
    sim().pasteboard().clipboard().setContents({{Platform::kPlainTextType, QByteArray("late")}});
    time().advance(0.02);
    EXPECT_EQ(chat->text(), QStringLiteral("late")); // what the clipboard holds when fetched
    chat->setKeepsOnReturn(true);
    post(key(KeyCode::returnKey));
    EXPECT_EQ(chat->sent(), QStringList{QStringLiteral("late")});
    EXPECT_EQ(chat->text(), QStringLiteral("late"));
    // A window closed while a fetch is pending fetches nothing.
    post(key(KeyCode::v, KeyFlags::command));
    chat.reset();
    time().advance(1);
    EXPECT_EQ(sim().pasteboard().clipboard().fetchCountBy(7), 1);
}

// The messenger look as the watch sees it: the picture reaches the window
// capture, its columns and bands are the list, the title, the conversation
// and the input band, and each message is a block the simulated recogniser
// reads beside a striped avatar; a scroll moves them.
TEST_F(SimChatWindowTest, MessengerLookShowsPanesAndReadableMessages) {
    chat->setLook(Platform::Sim::ChatLook::messenger());
    chat->addMessage(QStringLiteral("Good morning"));
    chat->addMessage(QStringLiteral("See you"));
    const QImage picture = sim().windowCapture().windowPicture(chat->window());
    ASSERT_EQ(picture.size(), kFrame.size().toSize());
    EXPECT_EQ(picture, chat->picture());

    const auto columns = MessageArea::panes(picture, 1);
    ASSERT_TRUE(columns);
    ASSERT_EQ(columns->size(), 2);
    EXPECT_EQ(columns->at(0).size(), 1); // the list
    // The title, the conversation, then the input band (split again by
    // the box's own edges).
    ASSERT_GE(columns->at(1).size(), 3);
    const QRectF conversation = chat->messageArea(kFrame.size());
    EXPECT_NEAR(columns->at(1).at(0).bottom(), conversation.top(), 2);
    EXPECT_NEAR(columns->at(1).at(1).top(), conversation.top(), 2);
    EXPECT_NEAR(columns->at(1).at(1).bottom(), conversation.bottom(), 2);
    EXPECT_NEAR(columns->at(1).at(1).left(), conversation.left(), 2);

    const auto result = sim().textRecognition().recognize(picture, {});
    ASSERT_FALSE(result.error);
    QStringList texts;
    for (const auto& o : result.observations)
        texts << o.candidates.value(0).text;
    EXPECT_EQ(texts, (QStringList{QStringLiteral("Good morning"), QStringLiteral("See you")}));

    // Textured rows beside the block: the avatar's rows differ.
    const QRectF first = chat->messageRect(0);
    const QPoint avatar(int(conversation.left() + 20), int(first.top()));
    EXPECT_NE(picture.pixel(avatar), picture.pixel(avatar + QPoint(0, 1)));

    chat->scrollMessages(12);
    EXPECT_EQ(chat->messageRect(0).top(), first.top() - 12);
    const QImage scrolled = sim().windowCapture().windowPicture(chat->window());
    EXPECT_EQ(scrolled.pixel(first.center().toPoint() - QPoint(0, 12)), picture.pixel(first.center().toPoint()));
    // The scroll estimate finds it, beside the list that stays.
    const auto profile = [](const QImage& image) {
        return RowProfile::of(BgraView{image.constBits(), image.width(), image.height(), image.bytesPerLine()});
    };
    const auto shift = ShiftEstimate::estimate(*profile(picture), *profile(scrolled));
    ASSERT_TRUE(shift);
    EXPECT_EQ(shift->dy, 12);
}

} // namespace
