#include <gtest/gtest.h>

#include "Support/SimTest.h"
#include "Support/TaskProbe.h"
#include "Zephlet/Scene/Frame.h"
#include "Zephlet/Scene/Segment.h"
#include "Zephlet/Scene/WatchedWindow.h"
#include "Zephlet/Watch/NullWatch.h"

namespace {

TEST(SegmentTest, IdRoundsOriginHalfAwayFromZero) {
    struct Case {
        QPointF origin;
        const char* id;
    };
    // The last case makes sure a large coordinate is written out in digits and not with an
    // exponent.
    const QList<Case> cases = {
        {{13, 20}, "2,3|Hi"},    // 1.625 -> 2, 2.5 -> 3
        {{-12, 4}, "-2,1|Hi"},   // -1.5 -> -2, 0.5 -> 1
        {{0, 0}, "0,0|Hi"},      //
        {{3.99, 4}, "0,1|Hi"},   // 0.49875 -> 0
        {{-4, -3.9}, "-1,0|Hi"}, // -0.5 -> -1, -0.4875 -> 0 (no minus sign)
        {{1e6, 8}, "125000,1|Hi"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Segment::makeID(QStringLiteral("Hi"), QRectF(c.origin, QSizeF(40, 12))), QString::fromUtf8(c.id))
            << c.origin.x() << "," << c.origin.y();
    // The text is kept as it is, bars and blanks included.
    EXPECT_EQ(Segment::makeID(QStringLiteral(" a|b "), QRectF(8, 8, 1, 1)), QStringLiteral("1,1| a|b "));
    // Nearby origins share an id; the size plays no part.
    EXPECT_EQ(Segment::makeID("x", QRectF(17, 17, 5, 5)), Segment::makeID("x", QRectF(19.9, 19.9, 300, 40)));
}

TEST(SegmentTest, SourceRawValuesAndEquality) {
    using S = Segment::Source;
    for (S s : {S::accessibility, S::recognition, S::textOnly})
        EXPECT_EQ(Segment::sourceFromRaw(Segment::rawValue(s)), s);
    EXPECT_EQ(Segment::rawValue(S::textOnly), "textOnly");
    // Names must match exactly: a different case or an empty name gives no source instead of a
    // default.
    EXPECT_FALSE(Segment::sourceFromRaw("Recognition"));
    EXPECT_FALSE(Segment::sourceFromRaw(""));
    EXPECT_FALSE(Segment::sourceFromRaw("textonly"));

    QImage pixels(4, 4, QImage::Format_RGBA8888_Premultiplied);
    pixels.fill(Qt::red);
    // The pixels take no part in comparing kept pieces, but the rectangle does. Two segments can
    // therefore be equal although only one of them carries the image.
    const KeptPiece withImage{"A1B2", QRectF(1, 2, 3, 4), pixels};
    const KeptPiece without{"A1B2", QRectF(1, 2, 3, 4), std::nullopt};
    EXPECT_EQ(withImage, without);
    EXPECT_NE(withImage, (KeptPiece{"A1B2", QRectF(1, 2, 3, 5), pixels}));

    Segment a;
    a.text = "hello";
    a.keep = {withImage};
    Segment b = a;
    b.keep = {without};
    EXPECT_EQ(a, b);
    b.inkInset = 0.5;
    EXPECT_NE(a, b);
    // Starts again from the equal copy, so that the colours are the only difference left.
    b = a;
    b.colors = SegmentColors{{255, 255, 255}, {0, 0, 0}};
    EXPECT_NE(a, b);
}

// A pane and a free selection with the same rectangle still differ by kind, and a window selection
// has no rectangle to compare.
TEST(WatchSelectionTest, EqualityComparesRectanglesOnlyWhereThereAreSome) {
    const QRectF r(10, 20, 30, 40);
    EXPECT_EQ(WatchSelection::pane(r), WatchSelection::pane(r));
    EXPECT_NE(WatchSelection::pane(r), WatchSelection::free(r));
    EXPECT_NE(WatchSelection::pane(r), WatchSelection::pane(r.adjusted(0, 0, 1, 0)));
    EXPECT_EQ(WatchSelection::window(), WatchSelection::window());
    EXPECT_FALSE(WatchSelection::window().rect());
    EXPECT_EQ(WatchSelection::free(r).rect(), r);

    WatchedWindow one{42, 7, QRectF(0, 0, 800, 600), QStringLiteral("com.example.chat"), "Chat", WatchSelection::window()};
    WatchedWindow two = one;
    EXPECT_EQ(one, two);
    // A missing bundle id is not the same as a known one, even when all the rest agrees.
    two.bundleID.reset();
    EXPECT_NE(one, two);
}

// The values follow the order of the fields: left is 0, right is 1000, and the two area edges
// start out unset.
FrameShift shift(double dy, double top, double bottom) { return FrameShift{dy, top, bottom, 0, 1000, {}, {}}; }

TEST(FrameShiftTest, WidenedTakesAreaEdgesAwayFromTheFrameEdges) {
    const QSizeF frame(1000, 800);
    const FrameShift base = shift(30, 100, 500);
    struct Case {
        const char* what;
        std::optional<QRectF> area;
        std::optional<double> areaTop;
        std::optional<double> areaBottom;
    };
    // An area edge is taken only if it lies more than 8 points inside the frame: a top of 8 is
    // not, and a bottom of 792 in a frame of 800 is not, while 791 is. The area must also overlap
    // the moved region, 100 to 500, or where it came from, 130 to 530. Touching an edge is not
    // enough.
    const QList<Case> cases = {
        {"no area", std::nullopt, {}, {}},
        {"across the region", QRectF(0, 50, 1000, 600), 50.0, 650.0},
        {"top exactly 8 points", QRectF(0, 8, 1000, 600), {}, 608.0},
        {"top just under 8 points", QRectF(0, 7.5, 1000, 600), {}, 607.5},
        {"bottom exactly 8 above the frame's bottom", QRectF(0, 50, 1000, 742), 50.0, {}},
        {"bottom just above that", QRectF(0, 50, 1000, 741), 50.0, 791.0},
        {"wholly above the moved region", QRectF(0, 0, 1000, 90), {}, {}},
        {"touching the region's upper edge only", QRectF(0, 10, 1000, 90), {}, {}},
        {"wholly below the region and where it came from", QRectF(0, 540, 1000, 100), {}, {}},
    };
    for (const Case& c : cases) {
        const FrameShift out = base.widened(c.area, frame);
        EXPECT_EQ(out.areaTop, c.areaTop) << c.what;
        EXPECT_EQ(out.areaBottom, c.areaBottom) << c.what;
        EXPECT_EQ(out.dy, base.dy) << c.what;
    }
    // Scrolling down: the region it came from (lower, by -dy) counts too.
    EXPECT_EQ(shift(-30, 100, 500).widened(QRectF(0, 75, 1000, 20), frame).areaTop, 75.0);
    // With dy 30 neither the region nor its origin reaches the area from 75 to 95. With dy -30 the
    // origin is 70 to 470, which does.
    EXPECT_EQ(base.widened(QRectF(0, 75, 1000, 20), frame), base);
    // An edge whose test fails keeps what it had.
    FrameShift had = base;
    had.areaTop = 77;
    // The area's top of 8 fails the test, and the 77 from before is kept, not cleared.
    EXPECT_EQ(had.widened(QRectF(0, 8, 1000, 600), frame).areaTop, 77.0);
}

// The centre decides whether a rectangle belongs to the scroll: for dy 30 it must lie from 100 up
// to, but not at, 530, the lower edge of where the region came from. Outside that, or beside the
// region, the rectangle stays where it is. Inside, it moves, and is dropped if it then sticks out
// by more than the slack of 6.
TEST(FrameShiftTest, MovedFollowsTheScrollOrDropsWhatLeftTheView) {
    const FrameShift s = shift(30, 100, 500);
    struct Case {
        const char* what;
        FrameShift shift;
        QRectF rect;
        std::optional<QRectF> expected;
    };
    FrameShift still = shift(0, 100, 500);
    FrameShift narrow = s;
    narrow.left = 200;
    narrow.right = 400;
    FrameShift area = s;
    area.areaTop = 200;
    FrameShift down = shift(-30, 100, 500);
    // Some of the sums: 120 - 30 = 90 is above 94 and is dropped. With an area top of 200 the
    // limit becomes 194, so 210 - 30 = 180 goes too. Scrolling down, a bottom of 490 + 30 = 520 is
    // past 506, while 470 + 30 = 500 still fits.
    const QList<Case> cases = {
        {"dy 0", still, QRectF(10, 120, 50, 20), QRectF(10, 120, 50, 20)},
        {"centre inside, scrolled past the top", s, QRectF(10, 120, 50, 20), std::nullopt},
        {"centre inside, within the slack", s, QRectF(10, 130, 50, 20), QRectF(10, 100, 50, 20)},
        {"moves up by dy", s, QRectF(10, 300, 50, 20), QRectF(10, 270, 50, 20)},
        {"centre above the region", s, QRectF(10, 40, 50, 20), QRectF(10, 40, 50, 20)},
        {"centre below the region", s, QRectF(10, 600, 50, 20), QRectF(10, 600, 50, 20)},
        {"centre at the lower edge of where it came from", s, QRectF(10, 520, 50, 20), QRectF(10, 520, 50, 20)},
        {"centre left of the region", narrow, QRectF(0, 300, 100, 20), QRectF(0, 300, 100, 20)},
        {"centre at the right edge", narrow, QRectF(350, 300, 100, 20), QRectF(350, 300, 100, 20)},
        {"area top bounds the region", area, QRectF(10, 150, 50, 20), QRectF(10, 150, 50, 20)},
        {"area top decides what scrolled out", area, QRectF(10, 210, 50, 20), std::nullopt},
        {"scrolling down moves it down", down, QRectF(10, 300, 50, 20), QRectF(10, 330, 50, 20)},
        {"scrolling down past the bottom", down, QRectF(10, 470, 50, 20), std::nullopt},
        {"scrolling down within the slack", down, QRectF(10, 450, 50, 20), QRectF(10, 480, 50, 20)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.shift.moved(c.rect, 6), c.expected) << c.what;
}

class NullWatchTest : public SimTest {};

TEST_F(NullWatchTest, NoReadingReturnsNothingOnTheMainThreadWithoutPartials) {
    NoReading reading;
    int partials = 0;
    auto result = probe(reading.read(Frame{}, WatchedWindow{}, [&](const QList<Segment>&) { ++partials; }));
    // Runs only what is already due, without moving the clock, so the read has to finish without
    // waiting for anything.
    time().runPending();
    ASSERT_TRUE(result->done);
    // A value holding an empty list is expected, which is different from having no value at all.
    ASSERT_TRUE(result->value);
    EXPECT_TRUE(result->value->isEmpty());
    EXPECT_EQ(partials, 0);

    NoFrames frames;
    int delivered = 0;
    // Both callbacks are set before the start and feed one counter, so a frame or a failure at any
    // point up to ten seconds after the stop would show.
    frames.onFrame() = [&](const Frame&) { ++delivered; };
    frames.onFailure() = [&](const QString&) { ++delivered; };
    frames.start(WatchedWindow{});
    frames.stop();
    time().advance(10);
    EXPECT_EQ(delivered, 0);
    EXPECT_TRUE(frames.onFrame()); // kept, never called
    // Painting gives nothing back to check; the calls with a real segment and translation just
    // have to return.
    NoPainting painting;
    painting.paint({Segment{}}, {{"a", "b"}}, WatchedWindow{}, PaintStyle{});
    painting.stop();
}

} // namespace
