/*
 * Checks how the watch measures the blank space around text, on a small picture whose distances
 * are known exactly. The fixture paints a bubble and gives two segments the same colours as the
 * paint, because measuring compares pixels with a segment's background colour. The first tests
 * call the measuring functions directly with the picture. The last one goes through a pipeline,
 * which needs its window, room frame and shown segments set before rooms are asked for, and then
 * compares later frames with the rooms it kept.
 */
#include <gtest/gtest.h>

#include <QPainter>

#include "Support/SimTest.h"
#include "WatchPipelineSupport.h"
#include "Zephlet/Painting/PaintBlock.h"
#include "Zephlet/Watch/WatchPipeline.h"

// Room measurement on a rendered chat: a grey bubble on white holding two
// lines of text and a time stamp at its right end.
namespace {

const QColor page(255, 255, 255);
const QColor bubble(225, 235, 245);
const QColor ink(30, 30, 30);

// Ink strokes as a line of text would leave them.
void writeLine(QPainter& p, const QRectF& r) {
    // Strokes are 4 wide with gaps of 3, and a stroke that would cross the right edge is left out.
    // A line from 24 to 174 gets 21 strokes, the last ending at 168. Ink also keeps 2 points off
    // the top and bottom of the frame.
    for (double x = r.left(); x + 4 <= r.right(); x += 7)
        p.fillRect(QRectF(x, r.top() + 2, 4, r.height() - 4), ink);
}

class WatchRoomsTest : public SimTest {
protected:
    void SetUp() override {
        SimTest::SetUp();
        image = QImage(400, 300, QImage::Format_RGB32);
        image.fill(page);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(bubble);
        p.setPen(Qt::NoPen);
        p.drawRoundedRect(QRectF(10, 10, 300, 70), 10, 10);
        writeLine(p, first.frame);
        writeLine(p, second.frame);
        writeLine(p, stamp);
        p.end();
        for (Segment* s : {&first, &second}) {
            // Background and text colour, equal to bubble and ink above; if the paint changes,
            // these must change with it.
            s->colors = SegmentColors{{225, 235, 245}, {30, 30, 30}};
            s->lineHeight = 14;
        }
    }
    Frame frame(const QImage& picture, const QList<QRectF>& changed = {}) {
        Frame f;
        f.image = picture;
        f.changed = changed;
        // Stamped with the virtual time of the call, so a test advances time first to get a later
        // frame.
        f.at = Platform::clock().now();
        return f;
    }

    QImage image;
    Segment first = segmentAt("the first line of a message", QRectF(24, 20, 150, 14));
    Segment second = segmentAt("and its second line", QRectF(24, 40, 100, 14));
    const QRectF stamp{250, 60, 40, 12};
};

TEST_F(WatchRoomsTest, RoomBelowStopsAtTheNextLineAndTheBubble) {
    const QList<Segment> both{first, second};
    // The first line ends at 34 and the second frame starts at 40, which gives 6. The second
    // line's ink starts only at 42, so the limit is the neighbour's frame and not its strokes.
    EXPECT_NEAR(WatchPipeline::roomBelow(first, both, image, 1, 300), 6, 1);
    // The last line: blank down to the bubble's edge.
    EXPECT_NEAR(WatchPipeline::roomBelow(second, both, image, 1, 300), 80 - 54, 2);
    // Without a background colour nothing is measured.
    Segment plain = first;
    plain.colors.reset();
    const Segment m = WatchPipeline::measured(plain, both, image, 1, QRectF(0, 0, 400, 300));
    EXPECT_EQ(m.roomBelow, 0);
    EXPECT_EQ(m.space, plain.frame);
}

TEST_F(WatchRoomsTest, SideRoomStopsAtTheTimeStampAndStaysNearTheLeft) {
    // On the same rows as the stamp, 60 to 72, so its room to the right runs from 114 until the
    // stamp's ink at 250.
    Segment third = segmentAt("a short third", QRectF(24, 60, 90, 12));
    third.colors = first.colors;
    third.lineHeight = 12;
    {
        // The painter lives in its own block, so drawing has ended before the picture is measured.
        QPainter p(&image);
        writeLine(p, third.frame);
    }
    const Segment m = WatchPipeline::measured(third, {first, second, third}, image, 1, QRectF(0, 0, 400, 300));
    EXPECT_NEAR(m.space.right(), stamp.left(), 1.5);
    // The bubble reaches left to 10, but the room may go no further than 15: some space is gained,
    // not all there is.
    EXPECT_GE(m.space.left(), third.frame.left() - 9);
    EXPECT_LT(m.space.left(), third.frame.left());
    EXPECT_NEAR(m.inkInset, 0, 0.5);
    // A segment whose left half holds no ink.
    Segment empty = segmentAt("nothing here", QRectF(150, 40, 40, 14));
    empty.colors = first.colors;
    EXPECT_EQ(WatchPipeline::measured(empty, {}, image, 1, QRectF(0, 0, 400, 300)).inkInset, 0);
}

TEST_F(WatchRoomsTest, ABlockOverPlainBackgroundIsClear) {
    PaintBlock block;
    // Spans x 20 to 220 and y 18 to 56: it holds both text lines, whose ink is excused because
    // their segments are passed in, and misses the stamp.
    block.rect = QRectF(20, 18, 200, 38);
    block.colors = first.colors;
    EXPECT_TRUE(WatchPipeline::blockIsClear(block, {first, second}, image, 1));
    // Now reaches 300 by 78 and takes in the stamp, ink that belongs to neither segment.
    block.rect = QRectF(20, 18, 280, 60);
    EXPECT_FALSE(WatchPipeline::blockIsClear(block, {first, second}, image, 1));
    // Without a background colour there is nothing to compare with, so the same rectangle counts
    // as clear.
    block.colors.reset();
    EXPECT_TRUE(WatchPipeline::blockIsClear(block, {}, image, 1));
}

TEST_F(WatchRoomsTest, ACaretInAMeasuredRoomAsksForARepaint) {
    RecordingPainter painter;
    ScriptedReader reader;
    auto pipeline = std::make_shared<WatchPipeline>(reader, painter);
    WatchedWindow win;
    win.frame = QRectF(0, 0, 400, 300);
    pipeline->window = win;
    pipeline->roomFrame = frame(image);
    pipeline->shown = {{first.id, first}, {second.id, second}};
    // Only the second segment has a translation, so only it is measured; the first comes back
    // unchanged.
    const QList<Segment> rooms = pipeline->withRooms({first, second}, {{second.id, "y su segunda linea"}});
    EXPECT_EQ(rooms[0], first);
    EXPECT_GT(rooms[1].space.width(), second.frame.width());
    ASSERT_TRUE(pipeline->rooms.has_value());
    EXPECT_EQ(pipeline->rooms->values.size(), 1);

    time().advance(0.5);
    // Right of the second line's text, which ends at 124, and on its rows 40 to 54. The other
    // caret is on the page outside the bubble.
    const QRectF caretInRoom(140, 41, 2, 12);
    const QRectF caretElsewhere(350, 200, 2, 12);
    for (const auto& [caret, changed] : {std::pair{caretInRoom, true}, std::pair{caretElsewhere, false}}) {
        QImage next = image.copy();
        QPainter(&next).fillRect(caret, ink);
        EXPECT_EQ(pipeline->roomsChanged(frame(next, {caret})), changed);
    }
    // A frame of another size is not measured.
    pipeline->rooms.reset();
    pipeline->roomFrame = frame(image.copy(0, 0, 300, 300));
    EXPECT_EQ(pipeline->withRooms({second}, {{second.id, "y"}}), QList<Segment>{second});
}

} // namespace
