// The bar at a chat window Accessibility cannot see: its input box is
// measured from a capture of the window's lower half.
#include <QGuiApplication>

#include "BarFixture.h"
#include "Zephlet/PasteBox/ChatWindowPainter.h"
#include "Zephlet/Views/Appearance.h"

namespace {

constexpr qint32 kWeChat = 300;
const QRectF kWindow(100, 100, 600, 400);

class BarInputBoxTest : public BarTest {
protected:
    void SetUp() override {
        BarTest::SetUp();
        auto& desktop = sim().desktop();
        auto& ax = sim().accessibility();
        desktop.launch({kWeChat, QStringLiteral("com.tencent.xinWeChat"), QStringLiteral("WeChat")});
        const auto axWindow = ax.addWindow(kWeChat, kWindow);
        Platform::Sim::SimTextField drawn;
        drawn.frame = QRectF(110, 110, 580, 120);
        drawn.hidden = true;
        ax.focus(kWeChat, ax.addField(axWindow, drawn));
        desktop.setFrontmost(kWeChat);
        Platform::WindowInfo w;
        w.ownerPid = kWeChat;
        w.frame = kWindow;
        listed = desktop.addWindow(w);
    }
    // The coordinator, with the chat window drawn with or without its box.
    void makeAtChat(bool box) {
        const bool dark = Appearance::isDark(QGuiApplication::palette());
        const auto profile = *PasteBox::profile(QStringLiteral("com.tencent.xinWeChat"), dark);
        sim().screenCapture().setWindowPainter(listed, PasteBoxBitmaps::chatWindow(profile, box, PasteBoxBitmaps::Draft::none));
        BarCoordinator::Hooks hooks;
        hooks.hasPasteBoxProfile = [](const QString& id) { return id == QLatin1String("com.tencent.xinWeChat"); };
        make(std::move(hooks));
    }
    // Arms the bar at the chat window (the hot key) and lets the capture
    // come back.
    void arm(bool box) {
        makeAtChat(box);
        bar->setResident(true);
        (void)bar->evaluate(Resident::Trigger::toggle);
        time().advance(0.1);
    }
    quint32 listed = 0;
    LogRecorder log;
};

TEST_F(BarInputBoxTest, FindsTheOutlinedBoxInGlobalPoints) {
    arm(true);
    ASSERT_EQ(bar->target().focus, Filler::FocusKind::opaque);
    ASSERT_EQ(log.count(QStringLiteral("input_box")), 1);
    EXPECT_EQ(log.last(QStringLiteral("input_box")).value(QStringLiteral("found")), QStringLiteral("true"));
    EXPECT_EQ(log.last(QStringLiteral("input_box")).value(QStringLiteral("moved")), QStringLiteral("true"));
    // The outline 10 points in and above the bottom, at scale 2: its side
    // lines answer their inner column (half a point in), its top and bottom
    // lines their outer row.
    EXPECT_EQ(bar->target().inputBox, QRectF(110.5, 110, 579, 120));
    // The capture was of the window's lower half, without this program.
    ASSERT_FALSE(sim().screenCapture().requests().isEmpty());
    EXPECT_EQ(sim().screenCapture().requests().last().rect, QRectF(100, 100, 600, 200));
    EXPECT_FALSE(sim().screenCapture().requests().last().includingOurselves);
}

TEST_F(BarInputBoxTest, NoOutlineOrNoCaptureMeansNoBox) {
    sim().screenCapture().failOnce(Platform::CaptureFailure::failed);
    arm(true);
    EXPECT_EQ(log.last(QStringLiteral("input_box")).value(QStringLiteral("found")), QStringLiteral("false"));
    EXPECT_FALSE(bar->target().inputBox);
}

TEST_F(BarInputBoxTest, WithoutAnOutline) {
    arm(false);
    EXPECT_EQ(log.last(QStringLiteral("input_box")).value(QStringLiteral("found")), QStringLiteral("false"));
    EXPECT_EQ(log.last(QStringLiteral("input_box")).value(QStringLiteral("moved")), QStringLiteral("false"));
    EXPECT_FALSE(bar->target().inputBox);
}

// On a loaded machine the chat's first look can run out: the hot key arms
// the bar there with nothing readable, and the user's click comes while the
// application still rests. Once it answers, a click into the typing band
// counts (the bar moves to the chat's input, measured); one elsewhere does
// not, and the bar goes as for any opaque window nobody clicked into.
TEST_F(BarInputBoxTest, AClickWhileTheChatCannotBeReadCountsOnceItAnswers) {
    struct Case {
        const char* name;
        QPointF click;
        bool armedAtInput;
    };
    const Case cases[] = {
        {"in the typing band", QPointF(400, 150), true},
        {"left of it", QPointF(150, 150), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim().accessibility().setTimesOut(kWeChat, true);
        makeAtChat(true);
        bar->toggle();
        ASSERT_EQ(bar->target().focus, Filler::FocusKind::unknown);
        ASSERT_TRUE(bar->armed());
        ASSERT_FALSE(panel->visible); // armed, waiting for typing
        const int hiddenBefore = log.count(QStringLiteral("auto_hidden"));
        sim().desktop().click(c.click);
        time().advance(0.2); // the click's look: still unreadable
        EXPECT_EQ(bar->target().focus, Filler::FocusKind::unknown);
        sim().accessibility().setTimesOut(kWeChat, false);
        time().advance(0.4); // the next poll reads the window
        if (c.armedAtInput) {
            EXPECT_TRUE(bar->armed());
            EXPECT_EQ(bar->target().focus, Filler::FocusKind::opaque);
            EXPECT_EQ(log.count(QStringLiteral("auto_hidden")), hiddenBefore);
            EXPECT_EQ(log.last(QStringLiteral("input_box")).value(QStringLiteral("found")), QStringLiteral("true"));
        } else {
            EXPECT_FALSE(bar->armed());
            EXPECT_EQ(log.count(QStringLiteral("auto_hidden")), hiddenBefore + 1);
        }
        bar->hide();
        bar.reset();
    }
}

} // namespace
