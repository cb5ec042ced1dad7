/*
 * Checks the decision logic behind window capture with plain values, so no X server is contacted.
 * The cases cover which parts of stacked windows get read, how raw pixels are copied into an
 * image, when the next sample is due, and which window sizes and depths are refused. Each test
 * stands alone and shares no state with the others.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Platform/Linux/X11CaptureCore.h"
#include "Platform/Linux/X11WindowCapture.h"

using namespace Platform::Linux;

namespace {

// Drops the stack index from each planned read, so the tables below need only list window and
// part; the index is checked separately.
QList<std::pair<std::uint32_t, QRect>> reads(const QList<WindowRead>& plan) {
    QList<std::pair<std::uint32_t, QRect>> out;
    for (const WindowRead& r : plan)
        out.append({r.window, r.part});
    return out;
}

} // namespace

TEST(X11CaptureCoreTest, CompositionReadsOnlyWhatShows) {
    const QRect area(0, 0, 1000, 600);
    struct Case {
        const char* name;
        // Each entry holds the window id, its rectangle, whether it is opaque, and whether it is
        // our own.
        QList<StackedWindow> stack; // bottom to top
        // Order counts, because the lists are compared element by element: lower windows come
        // first.
        QList<std::pair<std::uint32_t, QRect>> expected;
    };
    // In the half-covered case window 2 starts at x = 200, so window 1 keeps a strip 200 wide. In
    // the clipped case, 900 + 400 overruns the 1000-wide area, leaving 100.
    const QList<Case> cases = {
        {"our window is left out, the one beneath is read whole",
         {{1, {0, 0, 500, 400}, true, false}, {2, {0, 0, 500, 400}, true, true}},
         {{1, {0, 0, 500, 400}}}},
        {"a window wholly under an opaque one is not read",
         {{1, {10, 10, 100, 100}, true, false}, {2, {0, 0, 500, 400}, true, false}},
         {{2, {0, 0, 500, 400}}}},
        {"a translucent window hides nothing",
         {{1, {10, 10, 100, 100}, true, false}, {2, {0, 0, 500, 400}, false, false}},
         {{1, {10, 10, 100, 100}}, {2, {0, 0, 500, 400}}}},
        {"half covered: only the visible strip",
         {{1, {0, 0, 400, 300}, true, false}, {2, {200, 0, 400, 300}, true, false}},
         {{1, {0, 0, 200, 300}}, {2, {200, 0, 400, 300}}}},
        {"clipped to the area; outside it nothing",
         {{1, {900, 500, 400, 300}, true, false}, {2, {2000, 0, 10, 10}, true, false}},
         {{1, {900, 500, 100, 100}}}},
        {"our window hides nothing either",
         {{1, {0, 0, 300, 300}, true, false}, {2, {0, 0, 1000, 600}, true, true}},
         {{1, {0, 0, 300, 300}}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(reads(planComposition(c.stack, area)), c.expected) << c.name;
    // The index names the window's place in the stack it was planned from.
    const QList<WindowRead> plan = planComposition(cases[3].stack, area);
    // Window 2 is the second read and sits at position 1 of the stack.
    EXPECT_EQ(plan[1].index, 1);
}

TEST(X11CaptureCoreTest, CopiedPixelsAreOpaqueAndClipped) {
    // The server leaves the fourth byte of 24-bit pixels as it likes (zero here).
    const std::uint32_t source[] = {0x00112233u, 0x00445566u, 0x00778899u, 0x00aabbccu};
    QImage target(3, 3, QImage::Format_RGB32);
    target.fill(Qt::black);
    // The stride is 8 bytes, two 4-byte pixels per row. Placed at (2, 2) in a 3x3 image, only the
    // first source pixel fits.
    copyOpaqueRows(reinterpret_cast<const std::uint8_t*>(source), 8, target, {2, 2}, {2, 2});
    EXPECT_EQ(target.pixel(2, 2), 0xff112233u);
    EXPECT_EQ(target.pixel(1, 1), 0xff000000u); // untouched
    copyOpaqueRows(reinterpret_cast<const std::uint8_t*>(source), 8, target, {-1, -1}, {2, 2});
    EXPECT_EQ(target.pixel(0, 0), 0xffaabbccu); // the source's last pixel lands at the corner
}

TEST(X11CaptureCoreTest, SamplingWaitsForChangesAndTheRate) {
    const double inf = std::numeric_limits<double>::infinity();
    // The first flag says whether changes are reported, the second is off when pixels travel over
    // the wire.
    const SamplingMode full{true, true}, noDamage{false, true}, overWire{true, false};
    EXPECT_EQ(nextSampleTime(10, 4, false, full), inf); // still window: never
    EXPECT_DOUBLE_EQ(nextSampleTime(10, 4, true, full), 10.25);
    EXPECT_DOUBLE_EQ(nextSampleTime(10, 2, true, full), 10.5);
    EXPECT_DOUBLE_EQ(nextSampleTime(10, 4, false, noDamage), 10.25); // polls at its rate
    // A rate of 4 alone would give 10.25.
    EXPECT_DOUBLE_EQ(nextSampleTime(10, 4, true, overWire), 11);     // at most once a second
    // A zero rate schedules nothing, even with a change pending.
    EXPECT_EQ(nextSampleTime(10, 0, true, full), inf);
    // The shared memory goes after a quiet spell, unless none is held.
    EXPECT_DOUBLE_EQ(segmentRestTime(10, true), 10 + kSegmentRestSeconds);
    EXPECT_EQ(segmentRestTime(10, false), inf);
}

TEST(X11CaptureCoreTest, OnlyThirtyTwoBitWindowsOfSaneSizeStream) {
    EXPECT_FALSE(unstreamable(1920, 1080, 24));
    EXPECT_FALSE(unstreamable(1, 1, 32));
    // 8192 is the largest side accepted; one pixel more on a single side is enough to refuse.
    EXPECT_FALSE(unstreamable(8192, 8192, 24));
    EXPECT_TRUE(unstreamable(8193, 10, 24));
    EXPECT_TRUE(unstreamable(20000, 20000, 24));
    EXPECT_TRUE(unstreamable(100, 100, 16));
    EXPECT_TRUE(unstreamable(0, 100, 24));
}
