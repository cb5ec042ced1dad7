#include <gtest/gtest.h>

#include <QPainter>

#include "Foundation/SerialQueue.h"
#include "Support/LogRecorder.h"
#include "Support/SimTest.h"
#include "WatchPipelineSupport.h"
#include "Zephlet/Watch/WatchPipeline.h"

namespace {

// A page of white with dark blocks where text would be.
QImage pageWith(const QList<QRectF>& blocks, QSize size = QSize(400, 300), QColor ink = QColor(40, 40, 40)) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(250, 250, 250));
    QPainter p(&image);
    for (const QRectF& b : blocks) {
        // Lines of text: three strokes per block so pixels are textured.
        for (int i = 0; i < 3; ++i)
            p.fillRect(QRectF(b.x() + i * b.width() / 3 + 1, b.y() + 2, b.width() / 3 - 3, b.height() - 4), ink);
    }
    return image;
}

class WatchPipelineTest : public SimTest {
protected:
    void SetUp() override {
        SimTest::SetUp();
        pipeline = std::make_shared<WatchPipeline>(reader, painter);
        pipeline->areaQueue = std::make_shared<SerialQueue>(QStringLiteral("test.watch.area"));
        win.pid = 42;
        win.windowID = 7;
        win.frame = QRectF(100, 100, 400, 300);
    }
    void TearDown() override {
        pipeline->reset(std::nullopt);
        run(1);
        SimTest::TearDown();
    }

    // Moves virtual time in small steps, letting the area search's worker
    // hand its answers back.
    void run(double seconds) {
        const double end = time().monotonic() + seconds;
        while (time().monotonic() < end - 1e-9) {
            time().advance(std::min(0.01, end - time().monotonic()));
            pipeline->areaQueue->drain(10);
            time().runPending();
        }
    }
    Frame frame(const QImage& image, const QList<QRectF>& changed, double age = 0) {
        Frame f;
        f.image = image;
        f.scale = 1;
        f.changed = changed;
        f.at = Platform::clock().now().addMSecs(-qint64(age * 1000));
        return f;
    }
    void start(WatchSelection selection = WatchSelection::window()) {
        win.selection = selection;
        pipeline->reset(win);
    }
    int reads() const { return int(reader.calls.size()); }

    ScriptedReader reader;
    RecordingPainter painter;
    std::shared_ptr<WatchPipeline> pipeline;
    WatchedWindow win;
    LogRecorder log;
    const QImage blank = pageWith({});
};

TEST_F(WatchPipelineTest, WhenReadsStart) {
    start(WatchSelection::pane(QRectF(0, 0, 400, 300)));
    // A quiet window reads at once.
    pipeline->frameArrived(frame(blank, {QRectF(0, 0, 400, 300)}), win);
    ASSERT_EQ(reads(), 1);
    EXPECT_EQ(reader.calls[0].changed, QList<QRectF>{QRectF(0, 0, 400, 300)});
    EXPECT_EQ(log.last("watch_step")["step"], "read");
    run(0.5);
    EXPECT_FALSE(pipeline->readingNow);

    // Changes 0.2 s apart: the first is read at once (the window was quiet),
    // the next ones wait for quiet, but never more than 1.5 s. (Frames 0.3 s
    // old are read without settling, so no read runs while they wait.)
    const double burst = time().monotonic();
    for (int i = 0; i < 12; ++i) {
        pipeline->frameArrived(frame(blank, {QRectF(10, 10 + i, 50, 10)}, 0.3), win);
        run(0.2);
    }
    ASSERT_GE(reads(), 3);
    EXPECT_NEAR(reader.calls[1].startedAt, burst, 0.011);
    EXPECT_NEAR(reader.calls[2].startedAt, burst + 0.2 + 1.5, 0.011);
}

TEST_F(WatchPipelineTest, OneReadAtATimeAndTheClosingStepStartsTheNext) {
    start();
    reader.scripts = {{1.0, {}, {}}, {0.1, {}, {}}};
    pipeline->frameArrived(frame(blank, {QRectF(0, 0, 400, 300)}), win);
    run(0.5);
    pipeline->frameArrived(frame(blank, {QRectF(10, 10, 50, 10)}), win);
    run(0.45);
    EXPECT_EQ(reads(), 1);
    EXPECT_TRUE(pipeline->readingNow);
    run(0.1);
    ASSERT_EQ(reads(), 2);
    EXPECT_EQ(reader.calls[1].changed, QList<QRectF>{QRectF(10, 10, 50, 10)});
    EXPECT_NEAR(reader.calls[1].startedAt, 1.0, 0.011);
}

TEST_F(WatchPipelineTest, AResultIsUsedOnceItsFrameHasSettled) {
    start(WatchSelection::pane(QRectF(0, 0, 400, 300)));
    const Segment hello = segmentAt("hello", QRectF(20, 20, 100, 16));
    reader.scripts = {{0.1, {}, {hello}}};
    pipeline->frameArrived(frame(blank, {QRectF(0, 0, 400, 300)}, 0.05), win);
    run(0.24);
    EXPECT_TRUE(pipeline->shown.isEmpty());
    run(0.02);
    EXPECT_TRUE(pipeline->shown.contains(hello.id));
    EXPECT_TRUE(painter.calls.contains("paint " + hello.id));
    EXPECT_EQ(log.last("watch_read")["segments"], "1");
    EXPECT_FALSE(pipeline->bigRead);
}

TEST_F(WatchPipelineTest, AResetDuringAReadVoidsIt) {
    start();
    reader.scripts = {{1.0, {}, {segmentAt("late", QRectF(0, 0, 50, 10))}}};
    pipeline->frameArrived(frame(blank, {QRectF(0, 0, 400, 300)}), win);
    run(0.5);
    pipeline->reset(win);
    EXPECT_FALSE(pipeline->readingNow);
    EXPECT_TRUE(reader.calls[0].token.isCancelled());
    painter.calls.clear();
    pipeline->pendingChanged = {QRectF(0, 0, 10, 10)}; // the new session's own wait
    run(2);
    EXPECT_EQ(log.count("watch_read_void"), 1);
    EXPECT_EQ(log.last("watch_read_void")["why"], "stop");
    EXPECT_EQ(log.count("watch_read"), 0);
    EXPECT_EQ(reads(), 1);
    EXPECT_TRUE(painter.calls.filter("paint").isEmpty());
}

TEST_F(WatchPipelineTest, AResizeVoidsTheRunningReadOnlyBeyondAPoint) {
    struct Case {
        double grow;
        bool carried;
    };
    for (const Case c : {Case{1.5, true}, Case{1.0, false}}) {
        SCOPED_TRACE(c.grow);
        log.entries.clear();
        reader.calls.clear();
        start();
        reader.scripts = {{1.0, {}, {segmentAt("old", QRectF(20, 20, 60, 12))}}, {0.1, {}, {}}};
        // Pictures at 2 pixels a point.
        Frame first = frame(pageWith({}, QSize(800, 600)), {QRectF(0, 0, 400, 300)});
        first.scale = 2;
        pipeline->frameArrived(first, win);
        run(0.2);
        pipeline->resizeBegan();
        Frame next = frame(pageWith({}, QSize(int(800 + 2 * c.grow), 600)), {QRectF(0, 0, 400 + c.grow, 300)});
        next.scale = 2;
        pipeline->frameArrived(next, win);
        run(2);
        EXPECT_EQ(log.count("watch_resize_carry"), c.carried ? 1 : 0);
        EXPECT_EQ(log.count("watch_read_void"), c.carried ? 1 : 0);
        if (c.carried) {
            EXPECT_EQ(log.last("watch_read_void")["why"], "resize");
            // The carry asked for the whole window; the next read took it and
            // ended the big read.
            ASSERT_EQ(reads(), 2);
            EXPECT_EQ(reader.calls[1].changed.size(), 1);
            EXPECT_FALSE(pipeline->bigRead);
            EXPECT_FALSE(pipeline->readingNow);
        } else {
            // The read lands, and no read starts while the resize pends.
            EXPECT_EQ(log.count("watch_read"), 1);
            EXPECT_EQ(reads(), 1);
            EXPECT_TRUE(pipeline->resizePending);
        }
    }
}

TEST_F(WatchPipelineTest, PaneChangesAreClippedAtEightPoints) {
    start(WatchSelection::pane(QRectF(100, 50, 200, 200)));
    pipeline->frameArrived(frame(blank, {QRectF(0, 0, 50, 50), QRectF(290, 100, 50, 20), QRectF(60, 30, 35, 30)}),
                           win);
    ASSERT_EQ(reads(), 1);
    EXPECT_EQ(reader.calls[0].changed, (QList<QRectF>{QRectF(290, 100, 18, 20), QRectF(92, 42, 3, 18)}));
}

TEST_F(WatchPipelineTest, TheFirstReadThatFindsTheAreaHidesWhatLiesOutside) {
    // A chat: title band above 60, messages, an input band below 540.
    QImage chat(400, 600, QImage::Format_RGB32);
    chat.fill(QColor(250, 250, 250));
    {
        QPainter p(&chat);
        p.fillRect(QRectF(0, 60, 400, 1), QColor(120, 120, 120));
        p.fillRect(QRectF(0, 540, 400, 1), QColor(120, 120, 120));
    }
    win.frame = QRectF(0, 0, 400, 600);
    start();
    // Unsure text only: no area can be found from it.
    const Segment far = segmentAt("Title", QRectF(20, 48, 100, 10), false);  // centre 7 points above
    const Segment near = segmentAt("Status", QRectF(200, 50, 100, 10), false); // centre 5 points above
    const QList<Segment> messages = {segmentAt("one", QRectF(20, 100, 250, 16)),
                                     segmentAt("two", QRectF(120, 300, 250, 16))};
    reader.scripts = {{0.05, {}, {far, near}}, {0.05, {}, messages}};
    pipeline->frameArrived(frame(chat, {QRectF(0, 0, 400, 600)}), win);
    run(0.5);
    EXPECT_FALSE(pipeline->area);
    EXPECT_EQ(log.last("watch_area")["rect"], "-");
    painter.calls.clear();
    pipeline->frameArrived(frame(chat, {QRectF(0, 90, 400, 300)}), win);
    run(0.5);
    ASSERT_TRUE(pipeline->area);
    EXPECT_EQ(*pipeline->area, QRectF(0, 60, 400, 480));
    EXPECT_EQ(log.last("watch_area")["rect"], u"0,60 400×480"_qs);
    EXPECT_TRUE(painter.calls.contains("hide " + far.id));
    EXPECT_TRUE(pipeline->shown.contains(far.id)); // hidden from the overlay only
    EXPECT_TRUE(painter.hides().filter(near.id).isEmpty());
}

TEST_F(WatchPipelineTest, ACaretAtARecordedSpotKeepsItsSegment) {
    const QRectF where(50, 100, 200, 24);
    const QImage text = pageWith({where});
    const Segment s = segmentAt("typed", where);
    struct Case {
        int caretHeight;
        bool kept;
    };
    for (const Case c : {Case{16, true}, Case{6, false}}) {
        SCOPED_TRACE(c.caretHeight);
        reader.calls.clear();
        painter.calls.clear();
        start(WatchSelection::pane(QRectF(0, 0, 400, 300)));
        reader.scripts = {{0.05, {}, {s}}};
        pipeline->frameArrived(frame(text, {QRectF(0, 0, 400, 300)}), win);
        run(0.5);
        ASSERT_TRUE(pipeline->shown.contains(s.id));
        // A caret in the gap between two strokes.
        QImage withCaret = text;
        for (int y = 103; y < 103 + c.caretHeight; ++y)
            withCaret.setPixel(116, y, qRgb(0, 0, 0));
        Frame next = frame(withCaret, {QRectF(110, 100, 20, 24)});
        next.caretSpots = {QRectF(117, 103, 1, 16)};
        pipeline->frameArrived(next, win);
        EXPECT_EQ(pipeline->shown.contains(s.id), c.kept);
        EXPECT_EQ(painter.hides().contains("hide " + s.id), !c.kept);
        EXPECT_EQ(pipeline->pendingChanged.isEmpty() && reads() == 1, c.kept);
    }
}

TEST_F(WatchPipelineTest, EightComparedSegmentsAreLogged) {
    for (int count : {7, 8}) {
        SCOPED_TRACE(count);
        log.entries.clear();
        painter.calls.clear();
        QList<Segment> many;
        QList<QRectF> blocks;
        for (int i = 0; i < count; ++i) {
            blocks.append(QRectF(20, 10 + 30 * i, 200, 20));
            many.append(segmentAt(QString("line %1").arg(i), blocks.last()));
        }
        const QImage text = pageWith(blocks);
        start(WatchSelection::pane(QRectF(0, 0, 400, 300)));
        reader.scripts = {{0.05, {}, many}};
        pipeline->frameArrived(frame(text, {QRectF(0, 0, 400, 300)}), win);
        run(0.5);
        ASSERT_EQ(pipeline->shown.size(), count);
        // Repainted with the same pixels: all proved unchanged, nothing read.
        pipeline->frameArrived(frame(text.copy(), {QRectF(0, 0, 300, 300)}), win);
        EXPECT_EQ(pipeline->shown.size(), count);
        EXPECT_TRUE(painter.hides().isEmpty());
        EXPECT_EQ(log.count("watch_same"), count > 7 ? 1 : 0);
        if (count > 7) {
            EXPECT_EQ(log.last("watch_same")["same"], "8");
        }
    }
}

TEST_F(WatchPipelineTest, FramesOfAnotherSizeAreNotComparedAndReadWhole) {
    const QRectF where(50, 100, 200, 24);
    const Segment s = segmentAt("same", where);
    start();
    reader.scripts = {{0.05, {}, {s}}};
    pipeline->frameArrived(frame(pageWith({where}), {QRectF(0, 0, 400, 300)}), win);
    run(0.5);
    ASSERT_TRUE(pipeline->shown.contains(s.id));
    pipeline->frameArrived(frame(pageWith({where}, QSize(400, 310)), {QRectF(0, 0, 400, 310)}), win);
    EXPECT_FALSE(pipeline->shown.contains(s.id));
    ASSERT_EQ(reads(), 2);
    EXPECT_TRUE(reader.calls[1].changed.contains(QRectF(0, 0, 400, 310)));
}

TEST_F(WatchPipelineTest, AReaderThatFailsEndsItsReadAndTheNextStarts) {
    start(WatchSelection::pane(QRectF(0, 0, 400, 300)));
    reader.scripts = {{0.2, {}, {}, true}, {0.05, {}, {segmentAt("ok", QRectF(10, 10, 40, 12))}}};
    pipeline->frameArrived(frame(blank, {QRectF(0, 0, 400, 300)}), win);
    run(0.1);
    pipeline->frameArrived(frame(blank, {QRectF(10, 10, 40, 12)}), win);
    run(0.5);
    EXPECT_EQ(log.count("watch_read_failed"), 1);
    EXPECT_EQ(log.last("watch_read_failed")["error"], "reader broke");
    ASSERT_EQ(reads(), 2);
    EXPECT_FALSE(pipeline->readingNow);
    EXPECT_EQ(pipeline->shown.size(), 1);
}

// A chat's list grows: its scroll bar's thumb, beside the message area,
// changes first, and the list scrolls a moment later. The thumb holds
// nothing that is painted, so it is not read, and the new line that the
// scroll brings is read at once, not behind a read of the whole list.
TEST_F(WatchPipelineTest, AChangeBesideTheMessageAreaIsNotRead) {
    const QRectF list(0, 0, 382, 300);
    const QRectF thumb(380, 130, 20, 40);
    const Segment line = segmentAt("a line reaching the edge", QRectF(200, 140, 182, 16));
    struct Case {
        const char* name;
        bool guessed;        // the area is only a guess from early results
        bool lineReachesIt;  // known text reaches into the change
        bool read;
    };
    for (const Case c : {Case{"beside the area", false, false, false}, Case{"area only guessed", true, false, true},
                         Case{"text reaches into it", false, true, true}}) {
        SCOPED_TRACE(c.name);
        reader.calls.clear();
        start();
        reader.scripts = {{0.05, {}, c.lineReachesIt ? QList<Segment>{line} : QList<Segment>{}}};
        pipeline->frameArrived(frame(pageWith({line.frame}), {QRectF(0, 0, 400, 300)}), win);
        run(0.5);
        pipeline->area = list;
        pipeline->areaGuessed = c.guessed;
        // The known line redrawn shorter: it is not proved unchanged.
        pipeline->frameArrived(frame(pageWith({QRectF(200, 140, 120, 16), thumb}), {thumb}), win);
        EXPECT_EQ(reads(), c.read ? 2 : 1);
        if (c.read) continue;
        EXPECT_TRUE(pipeline->pendingChanged.isEmpty());
        // The scroll comes: its new line is read at once.
        run(0.25);
        const QRectF strip(0, 276, 400, 24);
        Frame scrolled = frame(pageWith({line.frame.translated(0, -24)}), {strip});
        scrolled.shift = FrameShift{24, 0, 300, 0, 400, {}, {}};
        pipeline->frameArrived(scrolled, win);
        ASSERT_EQ(reads(), 2);
        EXPECT_EQ(reader.calls[1].changed, QList<QRectF>{strip});
    }
}

// A failed read gives its region back: the segments intake hid for it
// come back with the next round's read, also in a still window where no
// new change would bring it, and after a scroll that moved the region.
TEST_F(WatchPipelineTest, AFailedReadsRegionIsReadOnTheNextRound) {
    const QRectF where(20, 100, 200, 20);
    const Segment hello = segmentAt("hello", where);
    const QImage before = pageWith({where});
    const QImage after = pageWith({QRectF(20, 100, 120, 20)}); // the text shorter
    struct Case {
        const char* name;
        double scrollBy; // a scroll step while the failing read runs
    };
    for (const Case c : {Case{"still", 0}, Case{"scrolled", 24}}) {
        SCOPED_TRACE(c.name);
        reader.calls.clear();
        painter.calls.clear();
        start(WatchSelection::pane(QRectF(0, 0, 400, 300)));
        const Segment back = WatchPipeline::moved(hello, where.translated(0, -c.scrollBy));
        reader.scripts = {{0.05, {}, {hello}}, {0.3, {}, {}, true}, {0.05, {}, {back}}};
        pipeline->frameArrived(frame(before, {QRectF(0, 0, 400, 300)}), win);
        run(0.5);
        ASSERT_TRUE(pipeline->shown.contains(hello.id));
        // The text is redrawn: intake hides it and its read fails.
        pipeline->frameArrived(frame(after, {where}), win);
        EXPECT_FALSE(pipeline->shown.contains(hello.id));
        ASSERT_EQ(reads(), 2);
        if (c.scrollBy > 0) {
            run(0.1);
            Frame scrolled = frame(after, {QRectF(0, 300 - c.scrollBy, 400, c.scrollBy)});
            scrolled.shift = FrameShift{c.scrollBy, 0, 300, 0, 400, {}, {}};
            pipeline->frameArrived(scrolled, win);
        }
        run(0.5);
        EXPECT_EQ(log.count("watch_read_failed"), 1);
        run(1.0);
        ASSERT_EQ(reads(), 3);
        EXPECT_TRUE(reader.calls[2].changed.contains(where.translated(0, -c.scrollBy)));
        run(0.5);
        EXPECT_TRUE(pipeline->shown.contains(back.id));
        EXPECT_TRUE(painter.calls.contains("paint " + back.id));
        log.entries.clear();
    }
}

// A reader that keeps failing is tried again after a pause each time, not
// back to back.
TEST_F(WatchPipelineTest, AReaderThatKeepsFailingIsTriedAgainAfterAPause) {
    start(WatchSelection::pane(QRectF(0, 0, 400, 300)));
    for (int i = 0; i < 10; ++i)
        reader.scripts.append({0.1, {}, {}, true});
    pipeline->frameArrived(frame(blank, {QRectF(0, 0, 400, 300)}), win);
    run(3.5);
    ASSERT_EQ(reads(), 4);
    for (int i = 1; i < reads(); ++i)
        EXPECT_NEAR(reader.calls[i].startedAt - reader.calls[i - 1].startedAt, 0.1 + pipeline->failureWait, 0.011);
}

TEST_F(WatchPipelineTest, WhileTrackIsLostResultsAreStrandedOnePerFrame) {
    start(WatchSelection::pane(QRectF(0, 0, 400, 300)));
    const Segment a = segmentAt("a", QRectF(10, 10, 40, 12));
    const Segment b = segmentAt("b", QRectF(10, 40, 40, 12));
    reader.scripts = {{1.0, {{0.4, {a}}}, {a, b}}};
    pipeline->frameArrived(frame(blank, {QRectF(0, 0, 400, 300)}), win);
    run(0.2);
    pipeline->pause();
    pipeline->frameArrived(frame(blank, {QRectF(0, 0, 100, 100)}), win);
    EXPECT_TRUE(pipeline->lostTrack);
    EXPECT_TRUE(pipeline->readLost);
    run(0.3);
    ASSERT_EQ(pipeline->stranded.size(), 1);
    run(1);
    ASSERT_EQ(pipeline->stranded.size(), 1);
    EXPECT_EQ(pipeline->stranded[0].segments.size(), 2);
    EXPECT_TRUE(pipeline->shown.isEmpty());
    // Resuming reads the region again from scratch.
    pipeline->resume(win, false);
    EXPECT_EQ(log.last("watch_step")["round"], "lost");
    EXPECT_TRUE(pipeline->stranded.isEmpty());
    EXPECT_EQ(log.last("watch_relocate")["of"], "2");
    EXPECT_EQ(reads(), 2);
}

TEST_F(WatchPipelineTest, RoundsLogEachStepOnce) {
    start(WatchSelection::pane(QRectF(0, 0, 400, 300)));
    pipeline->frameArrived(frame(blank, {QRectF(0, 0, 400, 300)}), win);
    run(0.5);
    pipeline->frameArrived(frame(blank, {QRectF(0, 0, 40, 30)}), win);
    run(0.5);
    QStringList steps;
    for (const auto& e : log.entries)
        if (e.name == "watch_step") steps.append(e.fields["round"] + ":" + e.fields["step"]);
    EXPECT_EQ(steps, (QStringList{"start:begin", "start:frame", "start:read", "start:done"}));
    pipeline->pause();
    pipeline->resume(win, true); // the same size: no resize
    EXPECT_EQ(log.last("watch_step")["round"], "resume");
    EXPECT_FALSE(pipeline->resizePending);
}

TEST_F(WatchPipelineTest, AfterSevenMissesNothingMoreIsLocated) {
    // Segments 40 x 40 points under a change that covers everything: each
    // in-place one gained three stray pixels (too many for the same-pixels
    // test, few enough for locating to find it where it was: a miss); one
    // moved 200 points down.
    const auto drawn = [](int inPlace, bool after) {
        QImage image(400, 600, QImage::Format_RGB32);
        image.fill(QColor(250, 250, 250));
        QPainter p(&image);
        for (int k = 0; k < inPlace; ++k) {
            const int y = 20 + 50 * k;
            p.fillRect(QRect(25, y + 10, 30, 20), QColor(60, 60, 60));
            if (after)
                for (int x : {24, 34, 44})
                    image.setPixel(x, y + 4, qRgb(150, 150, 150));
        }
        const int y = after ? 220 : 20;
        p.fillRect(QRect(205, y + 6, 30, 8), QColor(20, 20, 20));
        p.fillRect(QRect(205, y + 26, 30, 8), QColor(20, 20, 20));
        return image;
    };
    for (int inPlace : {7, 8}) {
        SCOPED_TRACE(inPlace);
        start(WatchSelection::pane(QRectF(0, 0, 400, 600)));
        QList<Segment> read;
        for (int k = 0; k < inPlace; ++k)
            read.append(segmentAt(QString("line %1").arg(k), QRectF(20, 20 + 50 * k, 40, 40)));
        const Segment movedOne = segmentAt("moved", QRectF(200, 20, 40, 40));
        read.append(movedOne);
        pipeline->pendingFrame = frame(drawn(inPlace, true), {});
        pipeline->pendingChanged = {QRectF(0, 0, 400, 600)};
        pipeline->dropDiffs.clear();
        pipeline->foundElsewhere = 0;
        const auto carryOne = pipeline->current(frame(drawn(inPlace, false), {}));
        for (int k = 0; k < inPlace; ++k)
            EXPECT_FALSE(carryOne(read[k])) << k;
        const auto found = carryOne(movedOne);
        if (inPlace == 7) {
            ASSERT_TRUE(found);
            EXPECT_EQ(found->frame, QRectF(200, 220, 40, 40));
            EXPECT_EQ(pipeline->foundElsewhere, 1);
        } else {
            EXPECT_FALSE(found);
            EXPECT_EQ(pipeline->foundElsewhere, 0);
        }
        ASSERT_FALSE(pipeline->dropDiffs.isEmpty());
        EXPECT_EQ(pipeline->dropDiffs.first().big, 3);
        EXPECT_EQ(pipeline->dropDiffs.size(), inPlace == 7 ? 7 : 9);
    }
}

TEST_F(WatchPipelineTest, TypedTextReplacesItsPrefixAndKeepsItsFirstSeenTime) {
    start(WatchSelection::pane(QRectF(0, 0, 400, 300)));
    const Segment typing = segmentAt("Hel", QRectF(10, 10, 30, 12));
    const Segment typed = segmentAt("Hello", QRectF(10, 10, 50, 12));
    const Segment elsewhere = segmentAt("Hel", QRectF(10, 200, 30, 12));
    const QDateTime first = Platform::clock().now();
    pipeline->add({typing, elsewhere}, first);
    pipeline->paintedIDs.insert(typing.id);
    run(1);
    pipeline->add({typed}, Platform::clock().now());
    EXPECT_FALSE(pipeline->shown.contains(typing.id));
    EXPECT_TRUE(pipeline->shown.contains(elsewhere.id)); // the same text at another place stays
    EXPECT_EQ(pipeline->seenAt.value(typed.id), first);
    EXPECT_TRUE(pipeline->paintedIDs.contains(typed.id));
    EXPECT_FALSE(pipeline->paintedIDs.contains(typing.id));
    EXPECT_TRUE(painter.calls.contains("hide " + typing.id));
    // The same id again keeps its time.
    pipeline->add({typed}, Platform::clock().now());
    EXPECT_EQ(pipeline->seenAt.value(typed.id), first);
}

TEST_F(WatchPipelineTest, RecordsStayWithinWhatIsShownOverAnHour) {
    start(WatchSelection::pane(QRectF(0, 0, 400, 300)));
    // A message every 2 s in one of ten rows, each new one replacing the
    // row's old one.
    QList<QImage> pictures; // picture k shows row k's message
    for (int k = 0; k < 10; ++k)
        pictures.append(pageWith({QRectF(10, 10 + 25 * k, 300, 16)}));
    for (int n = 0; n < 1800; ++n) {
        const QRectF row(10, 10 + 25 * (n % 10), 300, 16);
        reader.scripts = {{0.05, {}, {segmentAt(QString("message %1").arg(n), row)}}};
        pipeline->frameArrived(frame(pictures[n % 10], {row}), win);
        time().advance(2); // a pane: no area search to wait for
        for (const QString& id : pipeline->shown.keys())
            pipeline->paintedIDs.insert(id); // as painting marks them
    }
    EXPECT_EQ(reads(), 1800);
    EXPECT_LE(pipeline->shown.size(), 10);
    for (const QString& id : pipeline->seenAt.keys())
        EXPECT_TRUE(pipeline->shown.contains(id)) << id.toStdString();
    EXPECT_LE(pipeline->paintedIDs.size(), 10);
}

// Every frame of an hour of chat is a new picture: the pipeline keeps only
// the few it still needs (the frame waiting to be read, the one a read or
// the rooms work on, the grays of a resize), never a growing number.
TEST_F(WatchPipelineTest, HeldPicturesStayBoundedOverAnHour) {
    start(WatchSelection::pane(QRectF(0, 0, 400, 300)));
    const auto held = [this] {
        QSet<qint64> frames;
        const auto hold = [&frames](const std::optional<Frame>& f) {
            if (f && !f->image.isNull()) frames.insert(f->image.cacheKey());
        };
        hold(pipeline->pendingFrame);
        hold(pipeline->lostFrom);
        hold(pipeline->beforeResize);
        hold(pipeline->roomFrame);
        for (const WatchPipeline::Stranded& s : std::as_const(pipeline->stranded))
            hold(s.frame);
        return frames.size();
    };
    qsizetype mostFrames = 0, mostGrays = 0;
    for (int n = 0; n < 1800; ++n) {
        const QRectF row(10, 10 + 25 * (n % 10), 300, 16);
        // A new picture each time, as a stream delivers them.
        const QImage picture = pageWith({row}, QSize(400, 300), QColor(40 + n % 50, 40, 40));
        reader.scripts = {{0.05, {}, {segmentAt(QString("message %1").arg(n), row)}}};
        pipeline->frameArrived(frame(picture, {row}), win);
        for (int step = 0; step < 4; ++step) {
            time().advance(0.5);
            time().runPending();
            mostFrames = std::max(mostFrames, held());
            mostGrays = std::max(mostGrays, pipeline->grays.size());
        }
    }
    EXPECT_EQ(reads(), 1800);
    EXPECT_LE(mostFrames, 4);
    EXPECT_LE(mostGrays, 3);
}

} // namespace
