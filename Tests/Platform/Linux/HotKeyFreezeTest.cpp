#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Linux/HotKeyFreeze.h"

namespace {

using Platform::Linux::HotKeyFreeze;

// Stand-ins for two X connections: only their addresses are used.
xcb_connection_t* const qtConnection = reinterpret_cast<xcb_connection_t*>(0x1000);
xcb_connection_t* const otherConnection = reinterpret_cast<xcb_connection_t*>(0x2000);
constexpr std::uint8_t hotKey = 28; // T on a PC keyboard
constexpr std::uint8_t otherHotKey = 40;

struct Sent {
    xcb_connection_t* connection;
    std::uint32_t time;
    double at;
};

// The freeze on virtual time, its guard's thread played by `tick`, which
// looks every 10 ms as the thread wakes at its deadlines.
struct Freeze {
    double now = 0;
    std::vector<Sent> sent;
    HotKeyFreeze freeze{[this](xcb_connection_t* c, std::uint32_t t) { sent.push_back({c, t, now}); },
                        [this] { return now; }};
    int ownerA = 0, ownerB = 0;

    Freeze() { freeze.watch(&ownerA, qtConnection, {hotKey}); }
    void runUntil(double until) {
        while (now < until - 1e-9) {
            now += 0.01;
            freeze.expire();
        }
    }
    // When the keyboard frozen by the press at `time` on `c` was first let go.
    std::optional<double> letGoAt(std::uint32_t time, xcb_connection_t* c = qtConnection) const {
        for (const Sent& s : sent)
            if (s.connection == c && s.time == time) return s.at;
        return std::nullopt;
    }
};

TEST(HotKeyFreeze, AFrozenKeyboardGoesWhenTheWorkIsDoneAndNeverAfterTheGuardsDeadline) {
    constexpr std::uint32_t press = 5000;
    struct Case {
        const char* name;
        std::function<void(Freeze&)> story;
        double letGoAt;
    };
    const Case cases[] = {
        // The main thread is stalled and never reads the press.
        {"unheard", [](Freeze& f) { f.freeze.sawPress(hotKey, press); }, HotKeyFreeze::kLongestUnheard},
        // It holds the keyboard, and the work it posted never runs.
        {"workNeverRuns",
         [](Freeze& f) {
             f.freeze.sawPress(hotKey, press);
             f.runUntil(0.1);
             EXPECT_TRUE(f.freeze.hold(&f.ownerA, qtConnection, press));
         },
         HotKeyFreeze::kLongestWork},
        // The guard never saw the raw press: the hold has a deadline of its own.
        {"pressUnseen", [](Freeze& f) { f.freeze.hold(&f.ownerA, qtConnection, press); }, HotKeyFreeze::kLongestWork},
        {"workRuns",
         [](Freeze& f) {
             f.freeze.sawPress(hotKey, press);
             f.freeze.hold(&f.ownerA, qtConnection, press);
             f.runUntil(0.2);
             f.freeze.actionRan(press);
         },
         0.2},
        // The work switches the tap on and the tap's grabs are in place after it.
        {"tapReadyLast",
         [](Freeze& f) {
             f.freeze.hold(&f.ownerA, qtConnection, press);
             f.freeze.tapSwitchingOn();
             f.runUntil(0.1);
             f.freeze.actionRan(press);
             f.runUntil(0.3);
             f.freeze.tapReady(f.freeze.tapAwaited());
         },
         0.3},
        // The tap's grabs are in place while the work still runs: the tap
        // holds the keys from there.
        {"tapReadyFirst",
         [](Freeze& f) {
             f.freeze.hold(&f.ownerA, qtConnection, press);
             f.freeze.tapSwitchingOn();
             f.runUntil(0.1);
             f.freeze.tapReady(f.freeze.tapAwaited());
             f.runUntil(0.3);
             f.freeze.actionRan(press);
         },
         0.1},
        // The tap is switched on and never reports its grabs.
        {"tapNeverReady",
         [](Freeze& f) {
             f.freeze.sawPress(hotKey, press);
             f.freeze.hold(&f.ownerA, qtConnection, press);
             f.freeze.tapSwitchingOn();
             f.freeze.actionRan(press);
         },
         HotKeyFreeze::kLongestWork},
        // The object that grabbed the hot key goes while the keyboard is frozen.
        {"ownerDestroyed",
         [](Freeze& f) {
             f.freeze.sawPress(hotKey, press);
             f.freeze.hold(&f.ownerA, qtConnection, press);
             f.runUntil(0.05);
             f.freeze.forget(&f.ownerA);
         },
         0.05},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Freeze f;
        c.story(f);
        f.runUntil(3);
        const std::optional<double> at = f.letGoAt(press);
        ASSERT_TRUE(at.has_value());
        EXPECT_NEAR(*at, c.letGoAt, 0.011);
        // Every letting go names its press: one that arrives late never
        // lets go of a freeze that began after it.
        for (const Sent& s : f.sent) {
            EXPECT_EQ(s.time, press);
            EXPECT_EQ(s.connection, qtConnection);
        }
        EXPECT_EQ(f.freeze.tapAwaited(), 0u);
    }
}

// The program's own key came through the grab and was let go at once, just
// after the guard saw the user's next hot key: that letting go, and any
// other, leaves the deadline of the next press standing.
TEST(HotKeyFreeze, LettingGoOfOnePressLeavesTheNextOnesDeadline) {
    Freeze f;
    f.freeze.sawPress(hotKey, 100); // the program's own key
    f.freeze.sawPress(hotKey, 130); // the user's, read by nobody yet
    f.runUntil(0.02);
    f.freeze.letGo(qtConnection, 100);
    f.runUntil(3);
    ASSERT_TRUE(f.letGoAt(130).has_value());
    EXPECT_NEAR(*f.letGoAt(130), HotKeyFreeze::kLongestUnheard, 0.011);
}

// Several objects grab hot keys, on one connection or on two: each press is
// let go on the connection whose grab it froze, whichever object came last.
TEST(HotKeyFreeze, EachGrabbingConnectionIsLetGoOfItsOwnPresses) {
    Freeze f;
    f.freeze.watch(&f.ownerB, otherConnection, {otherHotKey});
    f.freeze.sawPress(hotKey, 200);
    f.freeze.sawPress(otherHotKey, 210);
    f.freeze.sawPress(99, 220); // no hot key's: nothing froze
    f.runUntil(3);
    ASSERT_EQ(f.sent.size(), 2u);
    EXPECT_TRUE(f.letGoAt(200, qtConnection).has_value());
    EXPECT_TRUE(f.letGoAt(210, otherConnection).has_value());
    EXPECT_FALSE(f.letGoAt(210, qtConnection).has_value());
    // A key both grab freezes each one's: both are let go.
    f.freeze.watch(&f.ownerB, otherConnection, {otherHotKey, hotKey});
    f.freeze.sawPress(hotKey, 300);
    f.runUntil(6);
    EXPECT_TRUE(f.letGoAt(300, qtConnection).has_value());
    EXPECT_TRUE(f.letGoAt(300, otherConnection).has_value());
    // An object that went watches nothing any more.
    f.freeze.forget(&f.ownerB);
    f.freeze.sawPress(otherHotKey, 400);
    f.runUntil(9);
    EXPECT_FALSE(f.letGoAt(400, otherConnection).has_value());
}

// Two hot keys in a row, each switching the tap on: the tap's report for
// the grabs it made for the first does not let go of the second.
TEST(HotKeyFreeze, TheTapsReportLetsGoOnlyOfTheHoldsThatWaitedForIt) {
    Freeze f;
    f.freeze.hold(&f.ownerA, qtConnection, 500);
    f.freeze.tapSwitchingOn();
    const std::uint64_t first = f.freeze.tapAwaited();
    f.freeze.hold(&f.ownerA, qtConnection, 600);
    f.freeze.tapSwitchingOn();
    f.runUntil(0.1);
    f.freeze.tapReady(first);
    EXPECT_NEAR(f.letGoAt(500).value_or(-1), 0.1, 1e-9);
    EXPECT_FALSE(f.letGoAt(600).has_value());
    f.runUntil(0.2);
    f.freeze.tapReady(f.freeze.tapAwaited());
    EXPECT_NEAR(f.letGoAt(600).value_or(-1), 0.2, 1e-9);
}

// The application is going (its connection closes) or the guard lost its
// connection to the server.
TEST(HotKeyFreeze, AClosedConnectionGetsNothingAndALostGuardLetsEverythingGo) {
    {
        Freeze f;
        f.freeze.sawPress(hotKey, 700);
        f.freeze.hold(&f.ownerA, qtConnection, 700);
        f.freeze.forgetConnection(qtConnection);
        f.runUntil(3);
        EXPECT_TRUE(f.sent.empty());
    }
    Freeze f;
    f.freeze.sawPress(hotKey, 800);
    f.freeze.hold(&f.ownerA, qtConnection, 810);
    f.runUntil(0.05);
    f.freeze.guardLost();
    EXPECT_NEAR(f.letGoAt(800).value_or(-1), 0.05, 1e-9);
    EXPECT_NEAR(f.letGoAt(810).value_or(-1), 0.05, 1e-9);
    // Nothing would bound a new hold: the keyboard goes at once instead.
    EXPECT_FALSE(f.freeze.hold(&f.ownerA, qtConnection, 900));
    EXPECT_FALSE(f.freeze.guarded());
}

} // namespace
