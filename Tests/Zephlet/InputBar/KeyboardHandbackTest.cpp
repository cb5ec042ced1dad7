/*
 * Runs the hand-back of the keyboard from the bar's window to the application and compares its
 * timeline on a virtual clock. start() gives KeyboardHandback::run() three callbacks: one finds
 * the window, one asks the application to take the keyboard, one receives the Way it ended. The
 * fake window notes each call with its time, so a test can change key, hide the window or destroy
 * it between two moments and then read what followed.
 */
#include "Support/LogRecorder.h"
#include "Support/SimTest.h"
#include "Zephlet/InputBar/KeyboardHandback.h"

namespace {

using KeyboardHandback::Way;

// The bar's window as the hand-back sees it, with a clock of what happened.
class FakeSurface final : public KeyboardHandback::Surface {
public:
    explicit FakeSurface(Platform::Sim::VirtualTime& time) : m_time(time) {}
    bool key = true;
    bool shown = true;
    int outs = 0;
    QStringList steps; // "<ms> <what>"

    bool isKey() const override { return key; }
    int orderOutCount() const override { return outs; }
    void orderOutCounted() override {
        // The count only grows, so a hand-back can tell from it that someone else has hidden the
        // window in the meantime.
        ++outs;
        shown = false;
        note(QStringLiteral("out"));
    }
    void orderFrontWithoutKey() override {
        shown = true;
        note(QStringLiteral("front"));
    }
    void note(const QString& what) {
        // Times are those of the clock, not of the hand-back, so steps can be compared with fixed
        // numbers only when the run starts at 0.
        steps.append(QString::number(qRound(m_time.monotonic() * 1000)) + QLatin1Char(' ') + what);
    }

private:
    Platform::Sim::VirtualTime& m_time;
};

class KeyboardHandbackTest : public SimTest {
protected:
    void SetUp() override {
        SimTest::SetUp();
        surface = std::make_unique<FakeSurface>(time());
    }
    void start() {
        // The window is looked up through a function instead of being handed over once, so a run
        // that is under way gets null after the window is gone. The other two callbacks use
        // surface directly and must not be called then.
        KeyboardHandback::run([this]() -> KeyboardHandback::Surface* { return surface.get(); },
                              [this] {
                                  surface->note(QStringLiteral("ask"));
                                  // With 1 the keyboard is given up during the first ask; with 0
                                  // the test stops here and key stays true.
                                  if (appTakesAfterAsks > 0 && ++asks >= appTakesAfterAsks) surface->key = false;
                              },
                              [this](Way way) {
                                  surface->note(QStringLiteral("done ") + KeyboardHandback::name(way));
                                  ways.append(way);
                              });
    }
    std::unique_ptr<FakeSurface> surface;
    int appTakesAfterAsks = 0; // 0: the application never takes the keyboard
    int asks = 0;
    QList<Way> ways;
    LogRecorder log;
};

TEST_F(KeyboardHandbackTest, AnApplicationThatTakesTheKeyboardAtOnce) {
    appTakesAfterAsks = 1;
    start();
    time().advance(1);
    // The keyboard was already gone at 0, but this is noticed at the next look, 10 ms later.
    EXPECT_EQ(surface->steps, (QStringList{"0 ask", "10 done askApp"}));
    EXPECT_EQ(ways, QList<Way>{Way::askApp});
    EXPECT_EQ(log.last(QStringLiteral("keyboard_back")),
              (Log::Fields{{QStringLiteral("by"), QStringLiteral("askApp")}, {QStringLiteral("ms"), QStringLiteral("10")}}));
}

TEST_F(KeyboardHandbackTest, TheWholeTimelineWhenTheApplicationNeverReacts) {
    start();
    time().advance(1);
    // At 40 ms the window goes out and comes back in the same moment; at 60 it goes out again and
    // stays out until 80. The run ends there even though the window still has the keyboard.
    EXPECT_EQ(surface->steps, (QStringList{"0 ask", "40 out", "40 front", "60 out", "80 front", "80 done reorder"}));
    EXPECT_EQ(ways, QList<Way>{Way::reorder});
    EXPECT_EQ(log.count(QStringLiteral("keyboard_back")), 1);
    EXPECT_EQ(log.last(QStringLiteral("keyboard_back")).value(QStringLiteral("ms")), QStringLiteral("80"));
    EXPECT_TRUE(surface->shown);
}

TEST_F(KeyboardHandbackTest, TheQuickReorderGivesTheKeyboardBack) {
    start();
    // Between the quick reorder at 40 ms and the look at 50, which then finds the keyboard gone
    // and skips the late reorder.
    time().advance(0.045);
    surface->key = false; // the reorder at 40 ms did it
    time().advance(1);
    EXPECT_EQ(surface->steps, (QStringList{"0 ask", "40 out", "40 front", "50 done reorderNow"}));
    EXPECT_EQ(log.last(QStringLiteral("keyboard_back")).value(QStringLiteral("by")), QStringLiteral("reorderNow"));
}

TEST_F(KeyboardHandbackTest, OrderedOutBySomeoneElseEndsAsHidden) {
    start();
    time().advance(0.025);
    surface->orderOutCounted();
    time().advance(1);
    // The caller is told askApp, while the log names the real ending, hidden.
    EXPECT_EQ(surface->steps, (QStringList{"0 ask", "25 out", "30 done askApp"}));
    EXPECT_EQ(log.last(QStringLiteral("keyboard_back")),
              (Log::Fields{{QStringLiteral("by"), QStringLiteral("hidden")}, {QStringLiteral("ms"), QStringLiteral("30")}}));

    // During the late reorder, a hiding in between keeps the bar hidden.
    ways.clear();
    surface->key = true;
    surface->steps.clear();
    start();
    // Between the late reorder's own out at 60 ms and its front at 80. The extra count makes it
    // leave out the front, yet it still ends at 80 as reorder.
    time().advance(0.07);
    surface->orderOutCounted();
    time().advance(1);
    EXPECT_EQ(ways, QList<Way>{Way::reorder});
    EXPECT_FALSE(surface->shown);
    EXPECT_EQ(log.last(QStringLiteral("keyboard_back")).value(QStringLiteral("ms")), QStringLiteral("80"));
}

TEST_F(KeyboardHandbackTest, AWindowThatIsGoneEndsTheHandbackSilently) {
    start();
    // The next look finds no window, so neither the callback nor the log hears of an ending.
    time().advance(0.015);
    surface.reset();
    time().advance(1);
    EXPECT_TRUE(ways.isEmpty());
    EXPECT_EQ(log.count(QStringLiteral("keyboard_back")), 0);
}

} // namespace
