/*
 * Checks SimScript in two halves: one test feeds faulty JSON to parse() and compares the message,
 * the other parses a good script and plays it on the fixture's simulated services. Playback moves
 * only as far as run() takes the clock. The script's one-second waits put its actions at half
 * seconds, so the test looks at the desktop midway between two actions.
 */
#include "Platform/Sim/SimScript.h"

#include <gtest/gtest.h>

#include "Platform/Sim/SimServices.h"
#include "Support/SimTest.h"

// The scripted user's window steps: what a script may name, and what each
// step does to the simulated desktop on virtual time.
namespace {

using Platform::Sim::SimScript;

class SimScriptTest : public SimTest {
protected:
    // Moves virtual time in small steps.
    void run(double seconds) {
        // run(1) makes ten ticks of 0.1; anything under a tenth is cut off. Running pending work
        // after each tick gives what that tick queued a turn before the clock moves on.
        for (int i = 0; i < int(seconds * 10); ++i) {
            time().advance(0.1);
            time().runPending();
        }
    }
};

// parse() gets no simulator, so a script is judged before anything can touch the desktop.
TEST_F(SimScriptTest, ABadStepIsNamedAndNothingStarts) {
    const QByteArray windows = R"("windows": {"chat": {"frame": [100, 100, 400, 300]}})";
    struct Case {
        QByteArray json;
        QString error;
    };
    // Steps are counted from 1 in the messages: a valid wait followed by a faulty click is
    // reported as step 2.
    const QList<Case> cases = {
        {"{" + windows + R"(, "steps": [{"wait": 1}, {"click": "mail", "at": [1, 2]}]})",
         R"(step 2 ("click"): no window named "mail")"},
        {R"({"steps": [{"close": "chat"}]})", R"(step 1 ("close"): no window named "chat")"},
        {"{" + windows + R"(, "steps": [{"message": "chat"}]})", R"(step 1 ("message"): no "text")"},
        {"{" + windows + R"(, "steps": [{"click": "chat"}]})", R"(step 1 ("click"): "at" is no [x, y])"},
        {"{" + windows + R"(, "steps": [{"wait": 1}, {"dance": "chat"}]})", "step 2: unknown step"},
        {R"({"windows": {"chat": {"frame": [1, 2]}}, "steps": []})", R"(window "chat": "frame" is no [x, y, w, h])"},
    };
    for (const Case& c : cases) {
        QString error;
        EXPECT_FALSE(SimScript::parse(c.json, &error)) << c.json.toStdString();
        EXPECT_EQ(error, c.error) << c.json.toStdString();
    }
}

TEST_F(SimScriptTest, WindowStepsActOnTheNamedChatWindow) {
    QString error;
    auto script = SimScript::parse(R"({
        "windows": {"chat": {"frame": [100, 100, 400, 300]}},
        "steps": [{"wait": 0.5}, {"hotKey": 3}, {"message": "chat", "text": "Hello there"}, {"wait": 1},
                  {"scroll": "chat", "by": 10}, {"wait": 1}, {"move": "chat", "by": [30, 20]}, {"wait": 1},
                  {"minimise": "chat"}, {"wait": 1}, {"restore": "chat"}, {"wait": 1}, {"close": "chat"}]})",
                                   &error);
    ASSERT_TRUE(script) << error.toStdString();
    QList<std::uint32_t> pressed;
    // Only the pressed phase is noted, so a release would not add a second 3.
    sim().hotKeys().setHandler([&](std::uint32_t, std::uint32_t id, Platform::GlobalHotKeys::Phase phase) {
        if (phase == Platform::GlobalHotKeys::Phase::pressed) pressed << id;
    });
    ASSERT_TRUE(sim().hotKeys().registerHotKey(3, 0x100, 1, 3));
    QList<QPointF> wheel;
    auto turns = sim().desktop().onScrollWheel([&](QPointF p) { wheel << p; });
    script->start(sim());
    time().runPending();
    // The script's name "chat" means nothing to the desktop, so the window is found by its
    // starting frame. Later checks use its number, since the move step changes the frame.
    std::optional<Platform::WindowInfo> chat;
    for (const Platform::WindowInfo& w : sim().desktop().otherWindows())
        if (w.frame == QRectF(100, 100, 400, 300)) chat = w;
    ASSERT_TRUE(chat);
    const std::uint32_t number = chat->number;
    // Actions fall at 0.5 (hot key and message), 1.5 (scroll), 2.5 (move), 3.5 (minimise), 4.5
    // (restore) and 5.5 (close); the checks come at 1, 2, 3 and so on.
    run(1);
    EXPECT_EQ(pressed, QList<std::uint32_t>{3});
    const QImage first = sim().windowCapture().windowPicture(number);
    ASSERT_FALSE(first.isNull());
    const auto read = sim().textRecognition().recognize(first, {});
    ASSERT_EQ(read.observations.size(), 1);
    EXPECT_EQ(read.observations.first().candidates.value(0).text, QStringLiteral("Hello there"));
    run(1);
    // The wheel turns at the window's centre: 100 + 400 / 2 and 100 + 300 / 2.
    EXPECT_EQ(wheel, QList<QPointF>{QPointF(300, 250)});
    EXPECT_NE(sim().windowCapture().windowPicture(number), first);
    run(1);
    EXPECT_EQ(sim().desktop().window(number)->frame, QRectF(130, 80, 400, 300)); // y down on screen
    run(1);
    // Minimising shows as a missing frame in presence(), closing as exists turning false.
    EXPECT_FALSE(sim().desktop().presence(number)->frame);
    run(1);
    EXPECT_TRUE(sim().desktop().presence(number)->frame);
    run(1);
    EXPECT_FALSE(sim().desktop().presence(number)->exists);
}

} // namespace
