/*
 * Runs the frame-comparison helpers on small made-up pictures, grids and profiles and compares the
 * results with values worked out by hand. Input comes from two sides: filled and view turn an
 * image into a raw pixel view, while grid, plainGray and profile build the intermediate data
 * directly, so the later stages are tested without going through pixels. Where the result is too
 * large to write out, as for luma grids and row profiles of noise, a plain loop computes the
 * expected values again. Most tests walk a table of cases and print the case's text on failure.
 * Each test builds its own data, so their order does not matter.
 */
#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "Zephlet/Watch/BgraView.h"
#include "Zephlet/Watch/CaretBlink.h"
#include "Zephlet/Watch/FrameDiff.h"
#include "Zephlet/Watch/ShiftEstimate.h"

namespace {

QImage filled(int w, int h, QRgb colour) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// The view only borrows the image's pixels, so the image must outlive it. A temporary, as in
// view(filled(...)) passed straight to a call, lives until the end of that full expression, which
// is just long enough. constBits also avoids the detach, and so the deep copy, that bits could
// cause.
BgraView view(const QImage& image) { return {image.constBits(), image.width(), image.height(), image.bytesPerLine()}; }

TEST(FrameDiffTest, LumaGridReadsBgraOrderStaggersRowsAndRefusesBadBuffers) {
    // Pure red and pure blue differ in luma only when B and R are read
    // from their own bytes.
    const QImage red = filled(64, 48, qRgb(255, 0, 0));
    const QImage blue = filled(64, 48, qRgb(0, 0, 255));
    const auto redGrid = FrameDiff::lumaGrid(view(red), 32, 24, 2);
    const auto blueGrid = FrameDiff::lumaGrid(view(blue), 32, 24, 2);
    ASSERT_TRUE(redGrid && blueGrid);
    // The weights work on whole numbers: 77 * 255 = 19635, shifted right by 8 gives 76 for red,
    // and 29 * 255 = 7395 gives 28 for blue. With the two bytes swapped, the two results would
    // trade places.
    EXPECT_FLOAT_EQ(redGrid->front(), float((77 * 255) >> 8));
    EXPECT_FLOAT_EQ(blueGrid->front(), float((29 * 255) >> 8));
    EXPECT_EQ(redGrid->size(), 32u * 24u);

    // Every second sampled row starts half a step to the right: a lone
    // white pixel at (1, 2) is seen by a 1 x 1 grid of step 2 only so.
    QImage dot = filled(4, 4, qRgb(0, 0, 0));
    dot.setPixel(1, 2, qRgb(255, 255, 255));
    // The single cell covers all 4 x 4 pixels. Row 0 is sampled at x = 0 and 2, row 2 at x = 1 and
    // 3, so one of four samples is white and the mean is 255 / 4 = 63.75. Without the stagger, row
    // 2 would be read at 0 and 2 and the result would be 0.
    const auto one = FrameDiff::lumaGrid(view(dot), 1, 1, 2);
    ASSERT_TRUE(one);
    EXPECT_FLOAT_EQ(one->front(), 255.0f / 4);

    // The fourth byte never counts.
    std::vector<std::uint8_t> raw(8 * 8 * 4);
    // Bytes 0 to 2 of each pixel are 100 and byte 3 varies with its position, so the picture
    // equals a flat grey one unless the fourth byte leaks into the luma.
    for (std::size_t i = 0; i < raw.size(); ++i)
        raw[i] = (i % 4 == 3) ? std::uint8_t(i * 37) : 100;
    const auto withJunk = FrameDiff::lumaGrid({raw.data(), 8, 8, 32}, 4, 4, 2);
    const auto plain = FrameDiff::lumaGrid(view(filled(8, 8, qRgb(100, 100, 100))), 4, 4, 2);
    ASSERT_TRUE(withJunk && plain);
    EXPECT_EQ(*withJunk, *plain);

    struct Bad {
        const char* what;
        BgraView pixels;
        int cols, rows, step;
    };
    // Apart from what its text names, each entry uses values like those accepted just above (8 x
    // 8, stride 32, 4 x 4 cells, step 2), so a refusal can be put down to that one fault.
    const QList<Bad> bad = {
        {"zero size", {raw.data(), 0, 0, 0}, 4, 4, 2},
        {"stride below width x 4", {raw.data(), 8, 8, 31}, 4, 4, 2},
        {"no buffer", {nullptr, 8, 8, 32}, 4, 4, 2},
        {"step 0", {raw.data(), 8, 8, 32}, 4, 4, 0},
        {"no columns", {raw.data(), 8, 8, 32}, 0, 4, 2},
    };
    for (const Bad& b : bad)
        EXPECT_FALSE(FrameDiff::lumaGrid(b.pixels, b.cols, b.rows, b.step)) << b.what;
}

// The grid as a plain walk cell by cell, pixel by pixel, the way it is
// defined: what the fast walk must give value for value.
std::vector<float> plainLumaGrid(const BgraView& pixels, int cols, int rows, int step) {
    // 64-bit, so that products such as width * column are formed without overflow before the
    // division.
    const long long w = pixels.width;
    const long long h = pixels.height;
    std::vector<float> out;
    for (int r = 0; r < rows; ++r) {
        const long long y0 = std::min(h * r / rows, h - 1);
        // A cell spans at least one row even when there are more cells than pixels, so
        // neighbouring cells may share pixels. The columns work alike: 31 pixels in 32 columns
        // give column 0 the range 0 to 1, and column 1 starts at 31 / 32 = 0 and also ends at 1,
        // so both read pixel 0.
        const long long y1 = std::min(h, std::max(h * (r + 1) / rows, y0 + 1));
        for (int c = 0; c < cols; ++c) {
            const long long x0 = std::min(w * c / cols, w - 1);
            const long long x1 = std::min(w, std::max(w * (c + 1) / cols, x0 + 1));
            long long sum = 0;
            long long count = 0;
            int sampled = 0;
            // The stagger goes by the number of rows sampled within this cell, not by the
            // picture's row number, so each cell begins with an unshifted row.
            for (long long y = y0; y < y1; y += step, ++sampled) {
                const long long offset = (sampled % 2 == 1) ? step / 2 : 0;
                // The start is held to the cell's last pixel, or a shifted row in a narrow cell
                // would yield no sample. In the 5 pixel wide strip each cell is one pixel wide;
                // with step 2 the offset is 1, so x0 + 1 would already be x1, and the clamp brings
                // it back to x0.
                for (long long x = std::min(x1 - 1, x0 + offset); x < x1; x += step) {
                    sum += pixels.luma(int(x), int(y));
                    ++count;
                }
            }
            out.push_back(count ? float(sum) / float(count) : 0.0f);
        }
    }
    return out;
}

TEST(FrameDiffTest, LumaGridEqualsThePlainWalkForAnySize) {
    // Noise, the fourth byte included: any pixel taken or left out wrongly
    // moves a cell's mean.
    struct Case {
        const char* what;
        int w, h;
        int padding; // bytes after each row
        int cols, rows, step;
    };
    const QList<Case> cases = {
        {"one pixel", 1, 1, 0, 32, 24, 2},
        {"fewer pixels than cells", 31, 23, 0, 32, 24, 2},
        {"fewer pixels than cells, step 1", 31, 23, 8, 32, 24, 1},
        {"a narrow strip", 5, 300, 4, 32, 24, 2},
        {"a flat strip", 300, 5, 0, 32, 24, 2},
        {"one more than the grid", 33, 25, 0, 32, 24, 2},
        {"odd size, step 3", 97, 61, 12, 32, 24, 3},
        {"odd size, step 4", 97, 61, 12, 32, 24, 4},
        {"cells narrower than half a step", 70, 50, 0, 32, 24, 5},
        {"one cell", 50, 37, 0, 1, 1, 3},
        // Read in groups of eight pixels: the last group must not run past
        // the row (the buffer ends right there).
        {"seven pixels in one cell", 7, 1, 0, 1, 1, 2},
        {"step 1 in wide cells", 999, 30, 0, 32, 24, 1},
        {"a tall picture, step 1", 40, 5000, 0, 32, 24, 1},
        {"a width not a multiple of four", 1921, 1079, 20, 32, 24, 2},
        {"a 1920 x 1080 window", 1920, 1080, 0, 32, 24, 2},
        {"the same window at 2x", 3840, 2160, 0, 32, 24, 4},
        {"the window at 1.5x", 2880, 1620, 64, 32, 24, 3},
    };
    // A fixed seed makes failures repeatable. The generator runs on from case to case, so
    // inserting or reordering cases changes the noise of those after them.
    std::mt19937 random(7);
    for (const Case& c : cases) {
        // The buffer holds exactly stride * height bytes. With no padding it ends at the last
        // pixel of the last row, so a read past that row leaves the allocation.
        const qsizetype stride = qsizetype(c.w) * 4 + c.padding;
        std::vector<std::uint8_t> bytes(std::size_t(stride) * std::size_t(c.h));
        for (std::uint8_t& b : bytes)
            b = std::uint8_t(random());
        const BgraView pixels{bytes.data(), c.w, c.h, stride};
        const auto fast = FrameDiff::lumaGrid(pixels, c.cols, c.rows, c.step);
        ASSERT_TRUE(fast) << c.what;
        const std::vector<float> plain = plainLumaGrid(pixels, c.cols, c.rows, c.step);
        ASSERT_EQ(fast->size(), plain.size()) << c.what;
        // Exact equality rather than a tolerance: the expected mean is a whole-number sum divided
        // once as float, so the fast walk has to reach the same sum and count and divide the same
        // way.
        for (std::size_t i = 0; i < plain.size(); ++i)
            ASSERT_EQ((*fast)[i], plain[i]) << c.what << ", cell " << i;
    }
}

// A flat grid of 32 x 24 cells, row by row, matching the column and row counts that changedRects
// is given below.
std::vector<float> grid(float value = 100) { return std::vector<float>(32 * 24, value); }

TEST(FrameDiffTest, ChangedRectsInPoints) {
    std::vector<float> oneCell = grid();
    oneCell[2 * 32 + 3] = 110; // row 2, column 3
    std::vector<float> slight = grid();
    // A difference of 1.9 stays under the threshold of 2.0 passed to changedRects.
    slight[5] = 101.9f;
    // 49 separate cells collapse into one rectangle bounding them; 48 stay.
    std::vector<float> scattered49 = grid();
    std::vector<float> scattered48 = grid();
    for (int i = 0; i < 7; ++i)
        for (int j = 0; j < 7; ++j) {
            // Only even rows and columns are set, so no two changed cells touch and none can
            // merge. The last one is in row 12 and column 12, which makes the bounding box 13
            // cells wide and tall: 13 * 20 = 260 pixels.
            scattered49[(2 * j) * 32 + 2 * i] = 0;
            // Leaves out just the last cell, i = j = 6, where i * 7 + j is 48.
            if (i * 7 + j < 48) scattered48[(2 * j) * 32 + 2 * i] = 0;
        }
    const std::vector<float> small(10, 100);
    const std::vector<float> base = grid();

    struct Case {
        const char* what;
        const std::vector<float>* previous;
        const std::vector<float>* current;
        int w, h;
        double scale;
        QList<QRectF> expected;
        int count = -1; // when only the count is checked
    };
    // At 640 x 480 a cell is 20 x 20 pixels. The changed cell in column 3, row 2 starts at pixel
    // (60, 40); divided by scale 2 that is (30, 20) with a size of 10 x 10 points. Pictures
    // without area, a zero scale or a current grid of the wrong length give no rectangles, whereas
    // an unusable previous grid gives the whole picture.
    const QList<Case> cases = {
        {"no previous grid: the whole picture", nullptr, &base, 640, 480, 2, {QRectF(0, 0, 320, 240)}},
        {"a previous grid of another count", &small, &base, 640, 480, 1, {QRectF(0, 0, 640, 480)}},
        {"within the threshold", &base, &slight, 640, 480, 1, {}},
        {"one cell at scale 2", &base, &oneCell, 640, 480, 2, {QRectF(30, 20, 10, 10)}},
        {"49 boxes", &base, &scattered49, 640, 480, 1, {QRectF(0, 0, 260, 260)}},
        {"48 boxes", &base, &scattered48, 640, 480, 1, {}, 48},
        {"zero width", &base, &oneCell, 0, 480, 1, {}},
        {"scale 0", &base, &oneCell, 640, 480, 0, {}},
        {"current of the wrong count", &base, &small, 640, 480, 1, {}},
    };
    for (const Case& c : cases) {
        const auto rects = FrameDiff::changedRects(c.previous, *c.current, c.w, c.h, c.scale, 32, 24, 2.0f);
        // A count of 0 or more replaces the comparison of rectangles, so the empty expected list
        // of the 48-box case is not looked at.
        if (c.count >= 0)
            EXPECT_EQ(rects.size(), c.count) << c.what;
        else
            EXPECT_EQ(rects, c.expected) << c.what;
    }
}

TEST(FrameDiffTest, MergedBoxesStackEqualRunsAndSortByRowThenColumn) {
    using Box = FrameDiff::GridBox;
    // Turns drawn rows into flags stored row by row, with # as changed. Each string must have at
    // least cols characters, since the loop reads that many without checking the length.
    const auto flags = [](int cols, const QList<const char*>& rows) {
        std::vector<bool> out;
        for (const char* row : rows)
            for (int c = 0; c < cols; ++c)
                out.push_back(row[c] == '#');
        return out;
    };
    struct Case {
        const char* what;
        QList<const char*> rows;
        QList<Box> expected;
    };
    // Boxes are written as first column, end column, first row, end row, with the ends exclusive.
    // In the sorting case the box at columns 3 to 5 comes first although it lies further right,
    // because it starts in row 0 and the other in row 1.
    const QList<Case> cases = {
        {"same columns in two rows", {".##..", ".##..", "....."}, {{1, 3, 0, 2}}},
        {"a wider run starts a new box", {".##..", ".###.", "....."}, {{1, 3, 0, 1}, {1, 4, 1, 2}}},
        {"sorted by top row then left column",
         {"...##", "#..##", "#...."},
         {{3, 5, 0, 2}, {0, 1, 1, 3}}},
        {"two runs in one row", {"#.#.#", ".....", "....."}, {{0, 1, 0, 1}, {2, 3, 0, 1}, {4, 5, 0, 1}}},
        {"nothing changed", {".....", ".....", "....."}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FrameDiff::mergedBoxes(flags(5, c.rows), 5, 3), c.expected) << c.what;
    // 14 flags cannot fill 5 x 3 = 15 cells, and the mismatch gives an empty list.
    EXPECT_TRUE(FrameDiff::mergedBoxes(std::vector<bool>(14), 5, 3).isEmpty());
}

TEST(FrameDiffTest, PeekComparesWithoutStoring) {
    FrameDiffState state;
    const std::vector<float> g = grid();
    // With no previous grid stored, anything counts as changed.
    EXPECT_TRUE(state.peek(g, 640, 480));
    state.previous = g;
    state.size = QSize(640, 480);
    std::vector<float> near = g;
    // The two grids sit on either side of the limit: 1.99 is still equal, while exactly 2.0
    // already counts as a change.
    near[7] += 1.99f;
    std::vector<float> off = g;
    off[7] += 2.0f;
    EXPECT_FALSE(state.peek(near, 640, 480));
    EXPECT_TRUE(state.peek(off, 640, 480));
    // The same grid with a height of 481 instead of 480 counts as changed, so the size is compared
    // as well as the values.
    EXPECT_TRUE(state.peek(g, 640, 481));
    EXPECT_EQ(*state.previous, g);
}

TEST(CaretBlinkTest, WorthChecking) {
    const QSizeF cell(10, 20);
    struct Case {
        const char* what;
        QList<QRectF> rects;
        bool worth;
    };
    // For a 10 x 20 cell the width limit is 2 * 10 + 0.5 = 20.5 and a height of 80.5 still passes;
    // both bounds are inclusive, as the next two cases with 0.1 more show. Up to three rectangles
    // are worth a check, and so is an empty list.
    const QList<Case> cases = {
        {"no rects", {}, true},
        {"three small", {QRectF(0, 0, 5, 5), QRectF(20, 0, 5, 5), QRectF(40, 0, 5, 5)}, true},
        {"four small", {QRectF(0, 0, 5, 5), QRectF(20, 0, 5, 5), QRectF(40, 0, 5, 5), QRectF(60, 0, 5, 5)}, false},
        {"two cells and half a point wide", {QRectF(0, 0, 20.5, 80.5)}, true},
        {"wider", {QRectF(0, 0, 20.6, 10)}, false},
        {"taller", {QRectF(0, 0, 10, 80.6)}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CaretBlink::worthChecking(c.rects, cell), c.worth) << c.what;
}

ResizeCarry::Gray plainGray(int w, int h, std::uint8_t value = 250) {
    return {w, h, std::vector<std::uint8_t>(std::size_t(w) * h, value)};
}

TEST(CaretBlinkTest, InkTellsCaretsFromOtherChanges) {
    using Kind = CaretBlink::Ink::Kind;
    const ResizeCarry::Gray old = plainGray(40, 60);
    // A caret one pixel wide and 32 pixels tall at scale 2 (0.5 pt a pixel).
    ResizeCarry::Gray caret = old;
    // The pixels are stored row by row, so the index is y * width + x with the width of 40 given
    // above. The tall picture further down is only 4 wide and uses 4 instead.
    for (int y = 10; y < 42; ++y)
        caret.pixels[std::size_t(y) * 40 + 7] = 20;
    // A change 10 pixels (5 points) wide.
    ResizeCarry::Gray wide = old;
    for (int x = 5; x < 15; ++x)
        wide.pixels[std::size_t(20) * 40 + x] = 20;
    // Two levels of noise is no ink.
    ResizeCarry::Gray noise = old;
    noise.pixels[100] = 248;
    // A caret line taller than 72 points.
    const ResizeCarry::Gray tallOld = plainGray(4, 160);
    ResizeCarry::Gray tall = tallOld;
    // 146 rows at half a point each are 73 points, just over the limit.
    for (int y = 0; y < 146; ++y)
        tall.pixels[std::size_t(y) * 4 + 1] = 0;

    struct Case {
        const char* what;
        const ResizeCarry::Gray* before;
        const ResizeCarry::Gray* after;
        CaretBlink::Ink expected;
    };
    const ResizeCarry::Gray otherSize = plainGray(41, 60);
    // The caret's expected place is its pixel position times 0.5 plus the origin (100, 50): column
    // 7 gives 3.5, row 10 gives 5, and 1 x 32 pixels become 0.5 x 16 points.
    const QList<Case> cases = {
        {"identical", &old, &old, {Kind::noInk, {}}},
        {"below 3 levels", &old, &noise, {Kind::noInk, {}}},
        {"one-pixel caret at scale 2", &old, &caret, {Kind::caretSpot, QRectF(100 + 3.5, 50 + 5, 0.5, 16)}},
        {"5 points wide", &old, &wide, {Kind::otherInk, {}}},
        {"73 points tall", &tallOld, &tall, {Kind::otherInk, {}}},
        {"different sizes", &old, &otherSize, {Kind::otherInk, {}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CaretBlink::ink(*c.before, *c.after, 0.5, QPointF(100, 50)), c.expected) << c.what;
}

// Profile values: pseudo-random per row and strip, so rows are textured
// and no shift matches by chance.
float texture(int row, int strip, unsigned seed = 1) {
    // Unsigned arithmetic wraps around by definition, so the mixing gives the same value on every
    // run. The result is a whole number from 20 to 219, which float holds exactly, so a moved row
    // equals its source exactly. Another seed gives rows that do not repeat the old content.
    std::uint32_t x = std::uint32_t(row) * 2654435761u ^ std::uint32_t(strip) * 40503u ^ seed * 97u;
    x ^= x >> 13;
    x *= 0x5bd1e995u;
    x ^= x >> 15;
    return float(20 + x % 200);
}

// Fills the values row by row with eight strips each, the layout that RowProfile::of is checked
// for further down.
RowProfile profile(int rows, const std::function<float(int, int)>& value) {
    RowProfile p{rows, 8, {}};
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < 8; ++c)
            p.values.push_back(value(r, c));
    return p;
}

TEST(ShiftEstimateTest, FindsVerticalMovesAndWhatTheyLeaveUnexplained) {
    const int R = 200;
    const RowProfile before = profile(R, [](int r, int c) { return texture(r, c); });
    // Content moved up by 12 rows; 12 new rows at the bottom.
    const RowProfile scrolled =
        profile(R, [&](int r, int c) { return r + 12 < R ? texture(r + 12, c) : texture(r, c, 7); });
    // Only strips 2 to 5 (a pane) moved, down by 9.
    const RowProfile pane = profile(R, [&](int r, int c) {
        if (c < 2 || c > 5) return texture(r, c);
        return r - 9 >= 0 ? texture(r - 9, c) : texture(r, c, 5);
    });
    // A move of more than 60 % of the height.
    const int far = int(0.6 * R) + 1;
    const RowProfile tooFar =
        profile(R, [&](int r, int c) { return r + far < R ? texture(r + far, c) : texture(r, c, 9); });
    // A period of 10 rows moved by 5: -5 and +5 explain the same anchors.
    const auto periodic = [](int r, int c) { return float(30 + 20 * ((r + 3 * c) % 10)); };
    const RowProfile period = profile(R, periodic);
    const RowProfile periodMoved = profile(R, [&](int r, int c) { return periodic(r + 5, c); });
    // A patch of rows 100-129 replaced by the same repeating pattern out of
    // phase: it matches rows that did not change, which confirms nothing.
    const RowProfile patched = profile(R, [&](int r, int c) { return r >= 100 && r < 130 ? periodic(r + 5, c) : periodic(r, c); });
    // A caret: 6 changed rows.
    const RowProfile blink = profile(R, [&](int r, int c) { return r >= 50 && r < 56 && c == 3 ? 0.f : texture(r, c); });

    struct Case {
        const char* what;
        const RowProfile* previous;
        const RowProfile* current;
        std::optional<ShiftEstimate::Result> expected;
    };
    const RowProfile short2 = profile(2, [](int r, int c) { return texture(r, c); });
    const RowProfile shorter = profile(R - 1, [](int r, int c) { return texture(r, c); });
    // The expected result lists the shift, the first and end row it explains, the runs of rows
    // left unexplained, and the first and last strip. Row ends are exclusive but the last strip is
    // included: a pane moved down by 9 gives shift -9, rows 9 to 200, rows 0 to 9 unexplained and
    // strips 2 to 5. On a tie the lower signed shift wins, so -5 is chosen over +5.
    const QList<Case> cases = {
        {"whole window up by 12", &before, &scrolled, ShiftEstimate::Result{12, 0, R - 12, {{R - 12, R}}, 0, 7}},
        {"pane down by 9", &before, &pane, ShiftEstimate::Result{-9, 9, R, {{0, 9}}, 2, 5}},
        {"beyond 60 %", &before, &tooFar, std::nullopt},
        {"equal counts: the smaller shift", &period, &periodMoved, ShiftEstimate::Result{-5, 5, R, {{0, 5}}, 0, 7}},
        {"repeating pattern matches unchanged rows", &period, &patched, std::nullopt},
        {"a caret", &before, &blink, std::nullopt},
        {"identical", &before, &before, std::nullopt},
        {"fewer than 3 rows", &short2, &short2, std::nullopt},
        {"different row counts", &shorter, &before, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ShiftEstimate::estimate(*c.previous, *c.current), c.expected) << c.what;
}

TEST(ShiftEstimateTest, RunsJoinGapsUpToTheGivenLength) {
    const auto flags = [](const char* s) {
        std::vector<bool> out;
        for (const char* p = s; *p; ++p)
            out.push_back(*p == '#');
        return out;
    };
    struct Case {
        const char* flags;
        ShiftEstimate::Runs expected;
    };
    // Runs are a start and an exclusive end. In the fifth case the single dot between the marks at
    // 1 and 3 is bridged, giving 1 to 4, while the seven dots after it keep 11 to 14 apart.
    const QList<Case> cases = {
        {"", {}},
        {"....", {}},
        {"##....##", {{0, 8}}},    // a gap of 4 is bridged
        {"##.....##", {{0, 2}, {7, 9}}}, // 5 is not
        {".#.#.......###", {{1, 4}, {11, 14}}},
        {"####", {{0, 4}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ShiftEstimate::runs(flags(c.flags), 4), c.expected) << c.flags;
}

TEST(ShiftEstimateTest, RowProfileMeansEverySecondPixelOfEightStrips) {
    // 16 pixels in eight strips make two per strip, of which only the first is sampled. Counting
    // the skipped white pixel as well would give strip 0 a mean of 227.5 instead of 200.
    QImage image = filled(16, 2, qRgb(0, 0, 0));
    image.setPixel(0, 0, qRgb(200, 200, 200)); // strip 0, sampled
    image.setPixel(1, 0, qRgb(255, 255, 255)); // strip 0, skipped
    image.setPixel(15, 1, qRgb(255, 0, 0));    // strip 7, skipped
    image.setPixel(14, 1, qRgb(0, 0, 255));    // strip 7, sampled: blue
    const auto p = RowProfile::of(view(image));
    ASSERT_TRUE(p);
    EXPECT_EQ(p->rows, 2);
    EXPECT_FLOAT_EQ(p->values[0], 200.0f);
    EXPECT_FLOAT_EQ(p->values[1 * 8 + 7], float((29 * 255) >> 8));
    // Eight strips need at least eight pixels: at a width of 7, strip 0 would run from 0 to 7 / 8
    // = 0 and have nothing to average. An empty view is refused too.
    EXPECT_FALSE(RowProfile::of(view(filled(7, 4, 0))));
    EXPECT_FALSE(RowProfile::of(BgraView{}));

    // Noise in strips of uneven widths, rows with padding: each value is
    // the mean over x = strip start, + 2, ... of that row.
    std::mt19937 random(3);
    // 8 is the smallest width accepted. At 9 the last strip runs from 63 / 8 = 7 to 9 and is two
    // pixels wide while the others have one; at 1921 the strips have 240 or 241 pixels, so the
    // number of samples differs between them.
    for (const QSize size : {QSize(8, 1), QSize(9, 3), QSize(61, 5), QSize(1921, 7)}) {
        const qsizetype stride = qsizetype(size.width()) * 4 + 8;
        std::vector<std::uint8_t> bytes(std::size_t(stride) * std::size_t(size.height()));
        for (std::uint8_t& b : bytes)
            b = std::uint8_t(random());
        const BgraView pixels{bytes.data(), size.width(), size.height(), stride};
        const auto profile = RowProfile::of(pixels);
        ASSERT_TRUE(profile);
        ASSERT_EQ(profile->values.size(), std::size_t(size.height()) * 8);
        const long long w = size.width();
        for (int y = 0; y < size.height(); ++y)
            for (int j = 0; j < 8; ++j) {
                long long sum = 0;
                long long count = 0;
                // The count goes up together with x, once per sample, and cannot stay 0 because
                // each strip has at least one pixel at these widths.
                for (long long x = w * j / 8; x < w * (j + 1) / 8; x += 2, ++count)
                    sum += pixels.luma(int(x), y);
                ASSERT_EQ(profile->values[std::size_t(y) * 8 + j], float(sum) / float(count))
                    << size.width() << " x " << size.height() << ", row " << y << ", strip " << j;
            }
    }
}

} // namespace
