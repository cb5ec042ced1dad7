#include <gtest/gtest.h>

#include <QPainter>

#include "Foundation/SerialQueue.h"
#include "Support/LogRecorder.h"
#include "Support/SimTest.h"
#include "Zephlet/Core/Defaults.h"
#include "Zephlet/Core/Prefs.h"
#include "Zephlet/Watch/NullWatch.h"
#include "Zephlet/Watch/WatchController.h"
#include "Zephlet/Watch/WatchPipeline.h"

// The watch session on virtual time, with recording stand-ins for the
// painter, the frame source, the tracker and the cover watcher.
namespace {

struct PaintLog final : NoPainting, CoverPainting {
    QStringList calls;
    std::optional<WatchedWindow> moved;
    void hideAll() override { calls << "hideAll"; }
    void move(const WatchedWindow& window) override {
        calls << "move";
        moved = window;
    }
    void stop() override { calls << "stop"; }
    void cover(const QList<QRectF>& rects, const WatchedWindow&) override {
        calls << QStringLiteral("cover %1").arg(rects.size());
    }
};

struct FramesLog final : NoFrames {
    int starts = 0;
    int stops = 0;
    void start(const WatchedWindow&) override { ++starts; }
    void stop() override { ++stops; }
};

struct TrackerLog final : WindowTracking {
    std::function<void(const QRectF&)> moved, ended;
    std::function<void()> hidden, gone;
    int starts = 0;
    int stops = 0;
    std::function<void(const QRectF&)>& onMoved() override { return moved; }
    std::function<void(const QRectF&)>& onMoveEnded() override { return ended; }
    std::function<void()>& onHidden() override { return hidden; }
    std::function<void()>& onGone() override { return gone; }
    void start(const WatchedWindow&) override { ++starts; }
    void stop() override { ++stops; }
};

struct CoversLog final : CoverWatching {
    std::function<void(const WindowCover&)> change;
    int moves = 0;
    std::function<void(const WindowCover&)>& onChange() override { return change; }
    void start(const WatchedWindow&) override {}
    void moved(const WatchedWindow&) override { ++moves; }
    void stop() override {}
};

const QRectF kFrame(100, 100, 400, 300);

// A readable picture (dark blocks on white) or a blank one.
Frame frameOf(bool readable, QList<QRectF> changed = {QRectF(0, 0, 400, 300)}) {
    Frame frame;
    frame.image = QImage(400, 300, QImage::Format_RGB32);
    frame.image.fill(Qt::white);
    if (readable) {
        QPainter p(&frame.image);
        for (int y = 40; y < 260; y += 30)
            p.fillRect(QRect(60, y, 280, 12), QColor(30, 30, 30));
    }
    frame.changed = std::move(changed);
    return frame;
}

class WatchControllerTest : public SimTest {
protected:
    void SetUp() override {
        SimTest::SetUp();
        prefs = std::make_unique<Prefs>(defaults);
        auto p = std::make_unique<PaintLog>();
        auto f = std::make_unique<FramesLog>();
        auto t = std::make_unique<TrackerLog>();
        auto c = std::make_unique<CoversLog>();
        paint = p.get();
        frames = f.get();
        tracker = t.get();
        covers = c.get();
        controller = std::make_unique<WatchController>(nullptr, std::move(p), std::move(f), prefs.get(), std::move(t),
                                                       std::move(c));
        // The message-area search of the pipeline runs on a worker of this
        // test, drained before the desktop goes.
        controller->pipeline().areaQueue = std::make_shared<SerialQueue>(QStringLiteral("test.watch.area"));
        controller->pick = [this](auto completion) {
            ++picks;
            pending = completion;
        };
        controller->closePicker = [this] { ++closes; };
        controller->notify = [this](const QString& text) { notices << text; };
        controller->describeApp = [](std::int32_t pid) {
            if (pid == 77) return std::pair<std::optional<QString>, QString>(QStringLiteral("gnome-control-center"), "Settings");
            return std::pair<std::optional<QString>, QString>(QStringLiteral("chat"), "Chat");
        };
        controller->securePid = [this] { return secure; };
        controller->badge = [this](std::optional<QRectF> r) { badgeShown = r.has_value(); };
        controller->badgeWording = [this](bool localOnly) { wordings.append(localOnly); };
        controller->outline = [this](std::optional<WatchedWindow> w) { outlined = w.has_value(); };
    }
    void TearDown() override {
        controller->pipeline().areaQueue->drain(10);
        time().runPending();
        controller.reset();
        SimTest::TearDown();
    }

    WindowPick pickOf(std::int32_t pid, bool sharable = true) {
        return WindowPick{WindowEntry{pid, 500, kFrame, sharable}, WatchSelection::window()};
    }
    // Picks a chat window and lets the first, readable frame arrive.
    void watch() {
        controller->toggle();
        pending(pickOf(42));
        ASSERT_EQ(controller->state(), WatchController::State::watching);
        frames->onFrame()(frameOf(true));
        notices.clear();
    }

    Defaults defaults;
    std::unique_ptr<Prefs> prefs;
    PaintLog* paint = nullptr;
    FramesLog* frames = nullptr;
    TrackerLog* tracker = nullptr;
    CoversLog* covers = nullptr;
    std::unique_ptr<WatchController> controller;
    std::function<void(std::optional<WindowPick>)> pending;
    int picks = 0;
    int closes = 0;
    QStringList notices;
    std::optional<std::int32_t> secure;
    bool badgeShown = false;
    QList<bool> wordings;
    bool outlined = false;
    LogRecorder log;
};

using State = WatchController::State;

TEST_F(WatchControllerTest, ToggleOpensClosesAndReopensThePicker) {
    controller->toggle();
    EXPECT_EQ(controller->state(), State::picking);
    EXPECT_TRUE(WatchController::pickerOpen);
    controller->toggle();
    EXPECT_EQ(controller->state(), State::idle);
    EXPECT_FALSE(WatchController::pickerOpen);
    EXPECT_EQ(closes, 1);
    controller->toggle();
    EXPECT_EQ(controller->state(), State::picking);
    EXPECT_EQ(picks, 2);
    EXPECT_EQ(log.count("watch_pick_cancel"), 1);
    EXPECT_EQ(log.count("watch_pick"), 2);
    pending(std::nullopt);
    EXPECT_EQ(controller->state(), State::idle);
    EXPECT_FALSE(WatchController::pickerOpen);
}

TEST_F(WatchControllerTest, APickerResultThatComesLateChangesNothing) {
    controller->toggle();
    auto first = pending;
    controller->toggle();
    first(pickOf(42));
    EXPECT_EQ(controller->state(), State::idle);
    // Nor does it answer a picker opened since.
    controller->toggle();
    first(pickOf(42));
    EXPECT_EQ(controller->state(), State::picking);
    EXPECT_EQ(frames->starts, 0);
}

TEST_F(WatchControllerTest, RefusedWindowsOpenThePickerAgain) {
    struct Case {
        const char* name;
        std::int32_t pid;
        std::optional<std::int32_t> secure;
        bool sharable;
        const char* event;
    } cases[] = {
        {"own window", 1000, std::nullopt, true, "watch_pick_rejected"},
        {"settings", 77, std::nullopt, true, "watch_pick_rejected"},
        {"password field's owner", 42, 42, true, "watch_pick_rejected"},
        {"not sharable", 42, std::nullopt, false, "watch_pick_unreadable"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        controller->toggle();
        const int before = picks;
        secure = c.secure;
        pending(pickOf(c.pid, c.sharable));
        EXPECT_EQ(controller->state(), State::picking);
        EXPECT_TRUE(WatchController::pickerOpen);
        EXPECT_EQ(picks, before + 1);
        EXPECT_EQ(log.entries.last().name, c.event);
        EXPECT_EQ(notices.size(), 1);
        notices.clear();
        controller->toggle();
    }
    EXPECT_EQ(frames->starts, 0);
}

TEST_F(WatchControllerTest, WithoutCaptureTheHotKeyRefusesBeforeAnyPick) {
    // Offscreen or on Wayland: no picker, the notice at once, nothing
    // recorded; the same again at the next press.
    sim().desktop().setCanCaptureScreen(false);
    for (int press = 1; press <= 2; ++press) {
        controller->toggle();
        EXPECT_EQ(controller->state(), State::idle);
        EXPECT_FALSE(WatchController::pickerOpen);
        EXPECT_EQ(picks, 0);
        ASSERT_EQ(notices.size(), press);
        EXPECT_TRUE(notices.last().contains("X11"));
        EXPECT_EQ(log.count("watch_no_permission"), press);
        EXPECT_EQ(log.count("watch_pick"), 0);
    }
    EXPECT_FALSE(defaults.contains("screenPermissionRequestedAt"));
    EXPECT_FALSE(defaults.contains("screenPermissionAsked"));
    EXPECT_EQ(frames->starts, 0);
}

TEST_F(WatchControllerTest, CaptureLostWhilePickingRefusesThePick) {
    controller->toggle();
    ASSERT_EQ(controller->state(), State::picking);
    sim().desktop().setCanCaptureScreen(false);
    pending(pickOf(42));
    EXPECT_EQ(controller->state(), State::idle);
    ASSERT_EQ(notices.size(), 1);
    EXPECT_TRUE(notices[0].contains("X11"));
    EXPECT_EQ(log.count("watch_no_permission"), 1);
    EXPECT_EQ(frames->starts, 0);
}

TEST_F(WatchControllerTest, AStartShowsTheHintOnceAndLogsTheSelection) {
    controller->toggle();
    WindowPick pick = pickOf(42);
    pick.selection = WatchSelection::pane(QRectF(0, 52.7, 640, 720));
    pending(pick);
    EXPECT_EQ(controller->state(), State::watching);
    EXPECT_EQ(log.last("watch_start").value("selection"), QString::fromUtf8("pane 0,52 640×720"));
    EXPECT_EQ(notices.size(), 1); // the hint
    EXPECT_TRUE(defaults.boolValue("watchHintShown").value_or(false));
    EXPECT_EQ(tracker->starts, 1);
    EXPECT_EQ(frames->starts, 1);
    EXPECT_TRUE(badgeShown && outlined);
    ASSERT_TRUE(controller->pipeline().window);
    EXPECT_EQ(controller->pipeline().window->appName, "Chat");
}

TEST_F(WatchControllerTest, DescribeTruncatesTowardZero) {
    EXPECT_EQ(WatchController::describe(WatchSelection::window()), "window");
    EXPECT_EQ(WatchController::describe(WatchSelection::free(QRectF(10.7, 20.2, 300.9, 100))),
              QString::fromUtf8("free 10,20 300×100"));
}

TEST_F(WatchControllerTest, TheLimitIsNoticedOncePerWatch) {
    watch();
    controller->watchLimitReached();
    // The badge says so at once, while nothing else changes.
    EXPECT_EQ(wordings, QList<bool>{true});
    controller->watchLimitReached();
    EXPECT_EQ(notices.size(), 1);
    EXPECT_EQ(log.count("watch_quota"), 1);
    EXPECT_TRUE(controller->badgeLocalOnly());
    EXPECT_EQ(wordings, QList<bool>{true});
    controller->stop("hotkey", true);
    controller->watchLimitReached();
    EXPECT_EQ(log.count("watch_quota"), 1);
    // The next watch starts with the usual wording.
    watch();
    EXPECT_FALSE(controller->badgeLocalOnly());
    EXPECT_EQ(wordings, (QList<bool>{true, false}));
}

TEST_F(WatchControllerTest, ABlankFirstFrameStopsQuietlyAndPutsTheHintBack) {
    controller->toggle();
    pending(pickOf(42));
    notices.clear();
    frames->onFrame()(frameOf(false));
    EXPECT_EQ(controller->state(), State::idle);
    EXPECT_EQ(log.last("watch_stop").value("why"), "unreadable");
    EXPECT_EQ(notices.size(), 1); // unreadable, no "stopped"
    EXPECT_FALSE(defaults.boolValue("watchHintShown").value_or(true));
    EXPECT_FALSE(controller->pipeline().window);
}

TEST_F(WatchControllerTest, ALargeBlankChangeIsNoticedAfterItsConfirmTime) {
    watch();
    frames->onFrame()(frameOf(false));
    time().advance(0.5);
    // A readable large change within the time cancels the notice.
    frames->onFrame()(frameOf(true));
    time().advance(1.0);
    EXPECT_TRUE(notices.isEmpty());
    // A small blank change neither arms nor cancels it.
    frames->onFrame()(frameOf(false, {QRectF(0, 0, 10, 10)}));
    time().advance(1.0);
    EXPECT_TRUE(notices.isEmpty());
    frames->onFrame()(frameOf(false));
    time().advance(0.5);
    frames->onFrame()(frameOf(false));
    time().advance(0.31);
    EXPECT_EQ(notices.size(), 1);
    EXPECT_EQ(log.count("watch_blank"), 1);
    frames->onFrame()(frameOf(false));
    time().advance(1.0);
    EXPECT_EQ(notices.size(), 1);
    EXPECT_EQ(controller->state(), State::watching);
}

TEST_F(WatchControllerTest, CaptureFailuresAreRetriedThreeTimesInARow) {
    watch();
    const int started = frames->starts;
    for (int i = 0; i < 3; ++i) {
        frames->onFailure()("failed");
        EXPECT_TRUE(controller->pipeline().broken);
        time().advance(0.99);
        EXPECT_EQ(frames->starts, started + i);
        time().advance(0.02);
        EXPECT_EQ(frames->starts, started + i + 1);
    }
    // A frame proves the capture works: the count starts again.
    frames->onFrame()(frameOf(true, {}));
    frames->onFailure()("failed");
    EXPECT_EQ(log.last("watch_capture_retry").value("try"), "1");
    time().advance(1.01);
    frames->onFailure()("failed");
    time().advance(1.01);
    frames->onFailure()("failed");
    time().advance(1.01);
    EXPECT_EQ(controller->state(), State::watching);
    frames->onFailure()("the stream's message");
    EXPECT_EQ(controller->state(), State::idle);
    EXPECT_EQ(log.last("watch_stop").value("why"), "frames_failed");
    EXPECT_EQ(notices.last(), "the stream's message");
}

TEST_F(WatchControllerTest, AFailureWhileHiddenRestartsTheCaptureOnReturn) {
    watch();
    tracker->hidden();
    EXPECT_EQ(controller->state(), State::hidden);
    const int started = frames->starts;
    frames->onFailure()("failed");
    time().advance(2.0);
    EXPECT_EQ(frames->starts, started);
    tracker->moved(kFrame);
    tracker->ended(kFrame);
    EXPECT_EQ(controller->state(), State::watching);
    EXPECT_EQ(frames->starts, started + 1);
}

TEST_F(WatchControllerTest, AResizeWhileScrollingHidesAndCancelsTheScrollEnd) {
    watch();
    sim().desktop().scrollWheel(kFrame.center());
    time().runPending();
    EXPECT_EQ(controller->state(), State::scrolling);
    EXPECT_TRUE(controller->pipeline().paused);
    tracker->moved(QRectF(100, 100, 500, 300));
    EXPECT_EQ(controller->state(), State::hidden);
    time().advance(1.0);
    EXPECT_EQ(controller->state(), State::hidden);
    // The stored frame stays until the move ends, then the capture restarts
    // at the new size.
    EXPECT_EQ(controller->window()->frame, kFrame);
    const int started = frames->starts;
    tracker->ended(QRectF(100, 100, 500, 300));
    EXPECT_EQ(controller->state(), State::watching);
    EXPECT_EQ(frames->starts, started + 1);
}

TEST_F(WatchControllerTest, ScrollingEndsAfterTheWheelIsQuiet) {
    watch();
    sim().desktop().scrollWheel(kFrame.center());
    time().advance(0.4);
    sim().desktop().scrollWheel(kFrame.center());
    time().advance(0.4);
    EXPECT_EQ(controller->state(), State::scrolling);
    time().advance(0.25);
    EXPECT_EQ(controller->state(), State::watching);
    EXPECT_FALSE(controller->pipeline().paused);
    // A wheel outside the window starts nothing.
    sim().desktop().scrollWheel(QPointF(10, 10));
    time().runPending();
    EXPECT_EQ(controller->state(), State::watching);
}

TEST_F(WatchControllerTest, AWheelOverACoveredPartStartsNoScrolling) {
    watch();
    // The top left 100 × 100 points of the window are covered.
    covers->change(WindowCover{WindowCover::Kind::partly, {QRectF(0, 0, 100, 100)}});
    EXPECT_EQ(paint->calls.last(), "cover 1");
    sim().desktop().scrollWheel(QPointF(kFrame.left() + 50, kFrame.bottom() - 50));
    time().runPending();
    EXPECT_EQ(controller->state(), State::watching);
    sim().desktop().scrollWheel(QPointF(kFrame.left() + 300, kFrame.bottom() - 50));
    time().runPending();
    EXPECT_EQ(controller->state(), State::scrolling);
}

TEST_F(WatchControllerTest, ACoverOfAllDuringAMoveStaysHiddenUntilClear) {
    watch();
    tracker->hidden();
    covers->change(WindowCover{WindowCover::Kind::full, {}});
    tracker->moved(QRectF(150, 100, 400, 300));
    tracker->ended(QRectF(150, 100, 400, 300));
    EXPECT_EQ(controller->state(), State::hidden);
    EXPECT_EQ(log.last("watch_cover").value("state"), "all");
    covers->change(WindowCover{});
    EXPECT_EQ(controller->state(), State::watching);
    EXPECT_EQ(controller->window()->frame, QRectF(150, 100, 400, 300));
    EXPECT_EQ(log.last("watch_cover").value("state"), "clear");
}

TEST_F(WatchControllerTest, APureMoveMovesThePipelinesWindowAndThePainting) {
    watch();
    const QRectF moved(300, 200, 400, 300);
    tracker->moved(moved);
    EXPECT_EQ(controller->state(), State::watching);
    ASSERT_TRUE(controller->pipeline().window);
    EXPECT_EQ(controller->pipeline().window->frame, moved);
    ASSERT_TRUE(paint->moved);
    EXPECT_EQ(paint->moved->frame, moved);
    EXPECT_EQ(covers->moves, 1);
    tracker->ended(moved);
    EXPECT_EQ(log.last("watch_moved").value("steps"), "1");
}

TEST_F(WatchControllerTest, AGoneWindowStopsWithTheNotice) {
    watch();
    tracker->gone();
    EXPECT_EQ(controller->state(), State::idle);
    EXPECT_EQ(log.last("watch_stop").value("why"), "gone");
    EXPECT_EQ(notices.size(), 1);
    EXPECT_EQ(frames->stops, 1);
    EXPECT_TRUE(paint->calls.contains("stop"));
    EXPECT_FALSE(badgeShown || outlined);
    // A stop when idle does nothing, not even the notice.
    controller->stop("hotkey", false);
    EXPECT_EQ(notices.size(), 1);
}

} // namespace
