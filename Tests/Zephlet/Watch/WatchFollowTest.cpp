/*
 * Drives a WatchPipeline by hand, mostly by filling its maps of shown segments and cached
 * translations, calling follow, carry or relocate, and then reading the maps back. A scripted
 * reader and a recording painter stand at its two ends, so a test can tell content that was merely
 * moved from content that was asked for again. Segment ids depend on position, so a moved segment
 * is looked up under a new id and its painted state has to go along. Time is simulated and
 * advances only when a test says so. Tests that loop over rows call reset first, since the
 * pipeline is shared between the rows.
 */
#include <gtest/gtest.h>

#include <QPainter>

#include "Foundation/SerialQueue.h"
#include "Support/LogRecorder.h"
#include "Support/SimTest.h"
#include "WatchPipelineSupport.h"
#include "Zephlet/Watch/WatchPipeline.h"

// Scroll following, resize carry and relocation: what is known is moved
// with the content instead of being read again.
namespace {

// White with textured dark blocks where text would be.
QImage pageWith(const QList<QRectF>& blocks, QSize size = QSize(400, 300)) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(250, 250, 250));
    QPainter p(&image);
    // Each block becomes three dark bars with 3 point gaps, inset by 2 points above and below. A
    // block 150 wide gives bars 47 wide starting at 1, 51 and 101, so there are edges inside it
    // and not just around it.
    for (const QRectF& b : blocks)
        for (int i = 0; i < 3; ++i)
            p.fillRect(QRectF(b.x() + i * b.width() / 3 + 1, b.y() + 2, b.width() / 3 - 3, b.height() - 4),
                       QColor(40, 40, 40));
    return image;
}

// A positive dy means the content moved up: a segment at y 200 with dy 8 ends at 192. Top and
// bottom bound the region that scrolled, and the width of 400 matches the window of the fixture.
FrameShift shiftBy(double dy, double top = 0, double bottom = 300) {
    FrameShift s;
    s.dy = dy;
    s.top = top;
    s.bottom = bottom;
    s.left = 0;
    s.right = 400;
    return s;
}

class WatchFollowTest : public SimTest {
protected:
    void SetUp() override {
        SimTest::SetUp();
        pipeline = std::make_shared<WatchPipeline>(reader, painter);
        pipeline->areaQueue = std::make_shared<SerialQueue>(QStringLiteral("test.watch.area"));
        win.pid = 42;
        win.windowID = 7;
        win.frame = QRectF(100, 100, 400, 300);
        pipeline->reset(win);
    }
    // The pipeline lets go of its window first, then the clock runs on two seconds while the
    // simulated platform still exists. The base class must come last, because time() belongs to
    // it.
    void TearDown() override {
        pipeline->reset(std::nullopt);
        time().advance(2);
        SimTest::TearDown();
    }
    // A shown segment with a cached translation.
    Segment translated(const QString& text, const QRectF& frame) {
        // Three maps have to agree for a segment to count as translated: shown is keyed by id,
        // while cache and recognizedAt are keyed by the translation key. The "T:" prefix is what
        // tests later look for in the painter's record.
        const Segment s = segmentAt(text, frame);
        pipeline->syncCacheLanguage();
        pipeline->shown.insert(s.id, s);
        pipeline->cache.insert(s.translationKey(), "T:" + text);
        pipeline->recognizedAt.insert(s.translationKey(), Platform::clock().now());
        return s;
    }
    // The time is taken from the simulated clock, so frames made without advancing it in between
    // carry the same moment.
    Frame frame(const QImage& image, const QList<QRectF>& changed = {}) {
        Frame f;
        f.image = image;
        f.changed = changed;
        f.at = Platform::clock().now();
        return f;
    }

    // Reader and painter are declared before the pipeline that is built on them, so they are
    // destroyed after it.
    ScriptedReader reader;
    RecordingPainter painter;
    std::shared_ptr<WatchPipeline> pipeline;
    WatchedWindow win;
    LogRecorder log;
};

TEST_F(WatchFollowTest, SegmentsLeaveSixPointsPastTheUpperEdge) {
    struct Row {
        double top;
        bool stays;
    };
    // With the region starting at 100 and dy 20, the limit is 100 - 6 = 94. A top of 114 lands
    // exactly on 94 and stays; 113.9 lands on 93.9 and goes.
    for (const Row& row : {Row{114, true}, Row{113.9, false}}) {
        SCOPED_TRACE(row.top);
        pipeline->reset(win);
        const Segment s = segmentAt("a line of text that scrolls", QRectF(10, row.top, 200, 10));
        pipeline->shown.insert(s.id, s);
        pipeline->follow(shiftBy(20, 100));
        // An assertion that stops the test, because first() below needs a segment to be there.
        ASSERT_EQ(pipeline->shown.size(), row.stays ? 1 : 0);
        if (row.stays) {
            EXPECT_DOUBLE_EQ(pipeline->shown.first().frame.top(), row.top - 20);
        }
        // Without a translation it is not parked.
        EXPECT_TRUE(pipeline->parked.isEmpty());
    }
}

TEST_F(WatchFollowTest, PaintedIdsFollowTheirSegments) {
    const Segment s = translated("a painted line of text here", QRectF(10, 200, 200, 10));
    const Segment other = translated("another line which stays put", QRectF(10, 100, 200, 10));
    pipeline->paintedIDs = {s.id};
    // The region begins at 150, so the line at 100 lies above it and keeps both its place and its
    // id. The line at 200 moves by 8 points, which is one step of the id grid: 200 / 8 = 25
    // becomes 192 / 8 = 24.
    FrameShift shift = shiftBy(8, 150);
    pipeline->follow(shift);
    const Segment m = WatchPipeline::moved(s, QRectF(10, 192, 200, 10));
    ASSERT_NE(m.id, s.id);
    EXPECT_TRUE(pipeline->shown.contains(m.id));
    EXPECT_TRUE(pipeline->shown.contains(other.id));
    EXPECT_TRUE(pipeline->paintedIDs.contains(m.id));
    EXPECT_FALSE(pipeline->paintedIDs.contains(s.id));
    // The old id is hidden and the text painted again under the new one; without the hide, the
    // painter would hold the same line twice.
    EXPECT_EQ(painter.hides(), QStringList{"hide " + s.id});
    EXPECT_EQ(painter.painted().value(m.id), "T:" + s.text);
}

TEST_F(WatchFollowTest, ParkedSegmentsComeBackWithinThirtySeconds) {
    struct Row {
        double after;
        bool back;
    };
    for (const Row& row : {Row{29.9, true}, Row{30, false}}) {
        SCOPED_TRACE(row.after);
        pipeline->reset(win);
        // The log outlives a row. Without clearing it, the watch_unparked entry of the first row
        // would be counted in the second, which expects none.
        log.entries.clear();
        const Segment a = translated("first translated line of the chat", QRectF(10, 5, 200, 10));
        const Segment b = translated("second translated line of the chat", QRectF(10, 20, 200, 10));
        const Segment stays = segmentAt("no translation for this line", QRectF(10, 8, 100, 10));
        pipeline->shown.insert(stays.id, stays);
        // Tops of 5, 20 and 8 become -25, -10 and -22, all past the limit of -6, so nothing stays
        // shown. Only the two lines with a translation are parked.
        pipeline->follow(shiftBy(30));
        EXPECT_TRUE(pipeline->shown.isEmpty());
        EXPECT_EQ(pipeline->parked.size(), 2);
        time().advance(row.after);
        pipeline->restoredIDs.clear();
        // The opposite shift brings the parked lines to exactly where they began, so they are
        // found under their original ids. At 29.9 seconds they return; at 30 they are already too
        // old.
        pipeline->follow(shiftBy(-30));
        EXPECT_EQ(pipeline->shown.contains(a.id), row.back);
        EXPECT_EQ(pipeline->shown.contains(b.id), row.back);
        EXPECT_FALSE(pipeline->shown.contains(stays.id));
        EXPECT_EQ(log.count("watch_unparked"), row.back ? 1 : 0);
        if (row.back) {
            EXPECT_EQ(log.last("watch_unparked")["count"], "2");
            EXPECT_EQ(painter.painted().value(a.id), "T:" + a.text);
        }
    }
}

TEST_F(WatchFollowTest, OnlyAPaneGetsTheStripThatScrolledIn) {
    for (const bool pane : {false, true}) {
        SCOPED_TRACE(pane);
        win.selection = pane ? WatchSelection::pane(QRectF(0, 0, 400, 300)) : WatchSelection::window();
        pipeline->reset(win);
        reader.calls.clear();
        pipeline->frameArrived(frame(pageWith({})), win);
        // The first frame only gives the second one something to follow. Reads it has asked for so
        // far are dropped, so that the count below is about the scroll.
        reader.calls.clear();
        time().advance(1);
        Frame f = frame(pageWith({QRectF(10, 280, 100, 14)}));
        // Moving up by 20 in a region that ends at 300 uncovers y 280 to 300. The frame's own list
        // of changes is left empty, so the strip expected in the read has to come from the shift.
        f.shift = shiftBy(20);
        pipeline->frameArrived(f, win);
        time().advance(1);
        ASSERT_EQ(reader.calls.size(), pane ? 1 : 0);
        if (pane) {
            EXPECT_EQ(reader.calls[0].changed, QList<QRectF>{QRectF(0, 280, 400, 20)});
        }
    }
}

TEST_F(WatchFollowTest, AWidenedWindowKeepsItsSegmentsAtTheirNewPlaces) {
    const QRectF left(20, 40, 150, 20);
    const QRectF right(230, 100, 150, 20);
    const Segment a = translated("a message on the left side", left);
    const Segment b = translated("a reply on the right side", right);
    pipeline->paintedIDs = {a.id, b.id};
    const Frame old = frame(pageWith({left, right}));
    const Frame now = frame(pageWith({left, right.translated(100, 0)}, QSize(500, 300)));
    win.frame = QRectF(100, 100, 500, 300);
    // The window is set directly and not through reset, which would empty the shown segments that
    // are to be carried over.
    pipeline->window = win;
    // The left block looks the same in both frames; the right one sits 100 points further along,
    // as in a layout that keeps to the right edge. Both must be found by their look, each with its
    // own offset.
    const QList<QRectF> toRead = pipeline->carry(old, now);
    ASSERT_EQ(pipeline->shown.size(), 2);
    EXPECT_TRUE(pipeline->shown.contains(a.id));
    const Segment movedB = WatchPipeline::moved(b, right.translated(100, 0));
    EXPECT_TRUE(pipeline->shown.contains(movedB.id));
    EXPECT_TRUE(pipeline->paintedIDs.contains(movedB.id));
    EXPECT_EQ(log.last("watch_resize_carry")["kept"], "2");
    // What was carried over must not be read again, at its new place least of all, or the carry
    // would save nothing.
    for (const QRectF& r : toRead) {
        EXPECT_FALSE(r.intersects(left));
        EXPECT_FALSE(r.intersects(right.translated(100, 0)));
    }
    EXPECT_EQ(painter.painted().size(), 2);
}

TEST_F(WatchFollowTest, APaneNoLongerInsideBecomesTheWholeWindow) {
    win.selection = WatchSelection::pane(QRectF(300, 0, 100, 300));
    pipeline->reset(win);
    int changes = 0;
    pipeline->selectionChanged = [&] { ++changes; };
    // The pane covers x 300 to 400 and the new frame is only 200 wide, so nothing of it is left.
    // The selection falls back to the window, the callback tells of it once, and the whole new
    // frame is to be read.
    const QList<QRectF> toRead =
        pipeline->carry(frame(pageWith({})), frame(pageWith({}, QSize(200, 300))));
    EXPECT_EQ(pipeline->selection.kind(), WatchSelection::Kind::window);
    EXPECT_FALSE(pipeline->area.has_value());
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(toRead, QList<QRectF>{QRectF(0, 0, 200, 300)});
}

TEST_F(WatchFollowTest, RelocatingHalfTheSegmentsAsksNoBigRead) {
    struct Row {
        int found;
        bool big;
    };
    // Exactly half is enough: 5 of 10 found avoids the big read, 4 of 10 does not.
    for (const Row& row : {Row{5, false}, Row{4, true}}) {
        SCOPED_TRACE(row.found);
        pipeline->reset(win);
        QList<QRectF> all;
        QList<QRectF> still;
        for (int i = 0; i < 10; ++i) {
            // Widths run from 40 to 175 in steps of 15, so no two lines look alike and one cannot
            // be taken for another. The last line ends at 282, inside the 300 point frame.
            const QRectF r(20, 10 + 28 * i, 40 + 15 * i, 20);
            all.append(r);
            if (i < row.found) still.append(r);
            translated(QStringLiteral("line number %1 of ten").arg(i), r);
        }
        pipeline->lostFrom = frame(pageWith(all));
        // Cleared beforehand so that the value checked below is the decision of relocate.
        pipeline->bigRead = false;
        pipeline->relocate(frame(pageWith(still)), QRectF(0, 0, 400, 300));
        EXPECT_EQ(pipeline->shown.size(), row.found);
        EXPECT_EQ(pipeline->bigRead, row.big);
        EXPECT_EQ(log.last("watch_relocate")["kept"], QString::number(row.found));
        EXPECT_EQ(log.last("watch_relocate")["of"], "10");
        EXPECT_FALSE(pipeline->pendingChanged.isEmpty());
    }
}

TEST_F(WatchFollowTest, ASegmentReadWhileLostReplacesTheOneItOverlaps) {
    const QRectF earlier(20, 40, 150, 20);
    const QRectF later(20, 48, 150, 20);
    const QRectF sibling(20, 52, 150, 20);
    translated("what the window showed before", earlier);
    // One block from y 40 to 72 spans all three segments. The same picture serves as old and new
    // frame, so each of them can be found in place and overlap alone decides who stays.
    const Frame picture = frame(pageWith({QRectF(20, 40, 150, 32)}));
    pipeline->lostFrom = picture;
    const Segment newer = segmentAt("what was read while lost", later);
    const Segment newerSibling = segmentAt("its neighbour in the same read", sibling);
    // Stranded segments are kept with the frame they were read from. The newer one covers 12 of
    // the 20 points of the earlier line and replaces it; the siblings overlap each other by 16
    // points, yet both stay because they come from one read.
    pipeline->stranded = {{{newer, newerSibling}, picture}};
    pipeline->relocate(picture, QRectF(0, 0, 400, 300));
    EXPECT_EQ(pipeline->shown.size(), 2);
    EXPECT_TRUE(pipeline->shown.contains(newer.id));
    EXPECT_TRUE(pipeline->shown.contains(newerSibling.id));
    // The count takes in the one segment shown before and the two stranded ones, including the one
    // that is then replaced.
    EXPECT_EQ(log.last("watch_relocate")["of"], "3");
    // Nothing to relocate: a big read of everything.
    pipeline->reset(win);
    pipeline->bigRead = false;
    pipeline->relocate(std::nullopt, QRectF(0, 0, 400, 300));
    EXPECT_TRUE(pipeline->bigRead);
    EXPECT_EQ(log.last("watch_relocate")["kept"], "0");
    EXPECT_EQ(pipeline->pendingChanged, QList<QRectF>{QRectF(0, 0, 400, 300)});
}

TEST_F(WatchFollowTest, EnteringAndCoverageEdges) {
    // A shift of half a point uncovers no strip worth reading. With a negative dy the content
    // moves down, so the strip is at the top.
    EXPECT_EQ(WatchPipeline::entering(QRectF(0, 0, 400, 300), shiftBy(0.5)), std::nullopt);
    EXPECT_EQ(WatchPipeline::entering(QRectF(0, 0, 400, 300), shiftBy(-20)), QRectF(0, 0, 400, 20));
    EXPECT_DOUBLE_EQ(WatchPipeline::coverage({}, QSizeF(10, 10)), 0);
    // A size without width has no area to divide by and counts as not covered. In the next case
    // two equal rectangles of 50 add up to the full 100, so overlaps are not deducted.
    EXPECT_DOUBLE_EQ(WatchPipeline::coverage({QRectF(0, 0, 5, 5)}, QSizeF(0, 10)), 0);
    EXPECT_DOUBLE_EQ(WatchPipeline::coverage({QRectF(0, 0, 5, 10), QRectF(0, 0, 5, 10)}, QSizeF(10, 10)), 1);
}

} // namespace
