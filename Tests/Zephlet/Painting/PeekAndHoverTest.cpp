/*
 * Drives the Option-key peek and the hover tip for truncated text through a simulated input
 * monitor and a simulated clock. The fixtures hook the callbacks up to string lists, so a test can
 * check which events came and in what order, not just the final state. Input is set first, pending
 * work is run, then the clock is moved to just before and just after a delay. The last tests need
 * no simulation: they check where a tip is placed and how long text is clipped.
 */
#include <cmath>

#include "Platform/KeyEvent.h"
#include "Support/SimTest.h"
#include "Zephlet/Painting/OptionPeek.h"
#include "Zephlet/Painting/TruncationHover.h"
#include "Zephlet/Painting/TruncationTip.h"

namespace {

using namespace Platform::KeyFlags;

class OptionPeekTest : public SimTest {
protected:
    void SetUp() override {
        SimTest::SetUp();
        // The callback is set before start(), so the list holds each change from the first one on.
        peek.onChange = [this](bool on) { changes.append(on ? QStringLiteral("on") : QStringLiteral("off")); };
        peek.start();
    }
    // With notify false the monitor's state changes but its listeners are not told, which is how a
    // lost key release is played.
    void modifiers(std::uint64_t flags, bool notify = true) {
        sim().inputMonitor().setModifiers(flags, notify);
        time().runPending();
    }

    OptionPeek peek;
    QStringList changes;
};

TEST_F(OptionPeekTest, OptionHeldAloneStartsThePeekAndReleasingEndsIt) {
    const struct {
        const char* name;
        std::uint64_t flags;
        bool peeks;
    } cases[] = {
        {"Option", option, true},
        {"Option with Caps Lock", option | capsLock, true},
        {"Option with Shift", option | shift, false},
        {"Option with Command", option | command, false},
        {"Shift", shift, false},
    };
    for (const auto& c : cases) {
        changes.clear();
        modifiers(c.flags);
        // The hold time is 0.3 s: 0.29 s is still too early for any row, and 0.02 s more, 0.31 s
        // in all, is past it.
        time().advance(0.29);
        EXPECT_FALSE(peek.peeking()) << c.name;
        time().advance(0.02);
        EXPECT_EQ(peek.peeking(), c.peeks) << c.name;
        modifiers(0);
        EXPECT_FALSE(peek.peeking()) << c.name;
        // A row that must not peek also expects an empty list, so a short on and off between the
        // two checks would fail it.
        const QStringList expected = c.peeks ? QStringList{"on", "off"} : QStringList{};
        EXPECT_EQ(changes, expected) << c.name;
    }
}

TEST_F(OptionPeekTest, TypingOrClickingWhileOptionIsDownStartsNoPeek) {
    const struct {
        const char* name;
        // Seconds since the last key press, left click and right click; INFINITY stands for one
        // that never happened. Input more recent than the 0.3 s hold stops the peek, so 0.1, 0.05
        // and 0.2 do and 5 does not.
        double key, left, right;
        bool peeks;
    } cases[] = {
        {"Option and a letter", 0.1, INFINITY, INFINITY, false},
        {"Option-click", INFINITY, 0.05, INFINITY, false},
        {"Option right-click", INFINITY, INFINITY, 0.2, false},
        {"a key long before", 5, INFINITY, INFINITY, true},
    };
    for (const auto& c : cases) {
        // Releases Option from the row before, so each row begins a new hold; the list is cleared
        // after that because the release may itself add an "off".
        modifiers(0);
        changes.clear();
        modifiers(option);
        sim().inputMonitor().setSecondsSince(c.key, c.left, c.right);
        time().advance(0.31);
        EXPECT_EQ(peek.peeking(), c.peeks) << c.name;
        // Held on, it does not start later either.
        time().advance(1);
        EXPECT_EQ(peek.peeking(), c.peeks) << c.name;
    }
}

TEST_F(OptionPeekTest, AddingShiftOrAMissedReleaseEndsThePeek) {
    modifiers(option);
    time().advance(0.3);
    ASSERT_TRUE(peek.peeking());
    modifiers(option | shift);
    EXPECT_FALSE(peek.peeking());

    modifiers(0);
    modifiers(option);
    time().advance(0.3);
    ASSERT_TRUE(peek.peeking());
    // The release never arrives; the watchdog sees it within 0.2 s.
    modifiers(0, false);
    // 0.19 s after the silent release the peek is still on; at 0.21 s the 0.2 s check has run and
    // ended it.
    time().advance(0.19);
    EXPECT_TRUE(peek.peeking());
    time().advance(0.02);
    EXPECT_FALSE(peek.peeking());
    // Stopped, nothing is heard any more.
    peek.stop();
    EXPECT_EQ(sim().inputMonitor().modifierListeners(), 0);
    modifiers(option);
    time().advance(1);
    EXPECT_FALSE(peek.peeking());
}

TEST_F(OptionPeekTest, OptionReleasedBeforeTheHoldStartsNothing) {
    modifiers(option);
    time().advance(0.2);
    modifiers(0);
    time().advance(0.5);
    EXPECT_TRUE(changes.isEmpty());
}

class TruncationHoverTest : public SimTest {
protected:
    void SetUp() override {
        SimTest::SetUp();
        // Two blocks with a gap between them: A covers y 0 to 20 and B y 40 to 60. The pair is the
        // block's key and its full text, and nullopt means there is nothing truncated under the
        // pointer.
        hover.lookup = [](const QPointF& p) -> std::optional<std::pair<QString, QString>> {
            if (QRectF(0, 0, 100, 20).contains(p)) return std::pair{QStringLiteral("A"), QStringLiteral("full A")};
            if (QRectF(0, 40, 100, 20).contains(p)) return std::pair{QStringLiteral("B"), QStringLiteral("full B")};
            return std::nullopt;
        };
        // Only x is recorded, which is enough to tell where the tip first showed from where the
        // pointer went later.
        hover.show = [this](const QString& text, const QPointF& p) { events.append(text + QStringLiteral(" @%1").arg(p.x())); };
        hover.hide = [this] { events.append(QStringLiteral("hide")); };
        hover.start();
    }
    void move(const QPointF& p) {
        sim().inputMonitor().move(p);
        time().runPending();
    }

    TruncationHover hover;
    QStringList events;
};

TEST_F(TruncationHoverTest, TheTipShowsAfterRestingOnATruncatedBlock) {
    move({10, 10});
    time().advance(0.39);
    EXPECT_TRUE(events.isEmpty());
    time().advance(0.02);
    EXPECT_EQ(events, QStringList{"full A @10"});
    // Moving within the block keeps it where it first showed.
    move({50, 10});
    time().advance(1);
    EXPECT_EQ(events, QStringList{"full A @10"});
    // The next block: hidden, then shown 0.4 s later.
    move({20, 50});
    EXPECT_EQ(events.last(), QStringLiteral("hide"));
    time().advance(0.41);
    EXPECT_EQ(events.last(), QStringLiteral("full B @20"));
    // Leaving hides it.
    move({300, 300});
    EXPECT_EQ(events.last(), QStringLiteral("hide"));
    // Leaving before the delay shows nothing.
    events.clear();
    move({10, 10});
    time().advance(0.2);
    move({300, 300});
    time().advance(1);
    // The tip was never shown, yet leaving the block still calls hide, so a hide callback must
    // cope with having nothing to hide.
    EXPECT_EQ(events, QStringList{"hide"});
}

TEST_F(TruncationHoverTest, NoMonitorWhenNotOnScreen) {
    hover.stop();
    EXPECT_EQ(sim().inputMonitor().mouseListeners(), 0);
    // With this off, start() still counts as listening but adds no mouse listener to the monitor.
    hover.installsMonitor = false;
    hover.start();
    EXPECT_TRUE(hover.listening());
    EXPECT_EQ(sim().inputMonitor().mouseListeners(), 0);
}

TEST(TruncationTipTest, TipOriginKeepsTheTipOnScreen) {
    // The tip sits 12 points right of the pointer with its top 16 below it: for (300, 400) the
    // origin is 312 and 400 - 16 - 50 = 334. It stays 4 points from the sides, so at the right
    // edge x is 1000 - 200 - 4 = 796. At y 40 it would start at -26, so it goes 18 above the
    // pointer instead, to 58.
    const QRectF visible(0, 0, 1000, 800); // origin bottom left, y up
    const QSizeF size(200, 50);
    const struct {
        const char* name;
        QPointF mouse;
        QPointF origin;
    } cases[] = {
        {"right of and below the pointer", {300, 400}, {312, 334}},
        {"near the right edge", {950, 400}, {796, 334}},
        {"near the left edge", {-20, 400}, {4, 334}},
        {"near the bottom: above the pointer", {300, 40}, {312, 58}},
        {"near the top", {300, 790}, {312, 724}},
        {"above the pointer, capped at the top", {300, 10}, {312, 28}},
    };
    for (const auto& c : cases) EXPECT_EQ(TruncationHover::tipOrigin(c.mouse, size, visible), c.origin) << c.name;
    // Capped 4 points below the top when above the pointer.
    EXPECT_EQ(TruncationHover::tipOrigin({300, 40}, {200, 780}, visible).y(), 16);
}

TEST(TruncationTipTest, LongTextsAreCutAfterTwelveLines) {
    QFont font;
    font.setPixelSize(12);
    const QString longText = QString(QStringLiteral("word ")).repeated(2000);
    // The limits are a width of 360 and 12 lines. Text that fits comes back unchanged, without an
    // ellipsis.
    const QString cut = TruncationTip::clipped(longText, font, 360, 12);
    EXPECT_TRUE(cut.endsWith(QChar(u'\u2026')));
    EXPECT_LT(cut.size(), longText.size());
    EXPECT_EQ(TruncationTip::clipped(QStringLiteral("short"), font, 360, 12), QStringLiteral("short"));
}

} // namespace
