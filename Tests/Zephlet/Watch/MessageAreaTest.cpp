#include <gtest/gtest.h>

#include <QImage>

#include <vector>

#include "Zephlet/Watch/MessageArea.h"
#include "Zephlet/Watch/PickRegion.h"

namespace {

// A gray picture with lines drawn into it.
struct Picture {
    int w, h;
    std::vector<std::uint8_t> px;
    Picture(int width, int height, std::uint8_t background = 240) : w(width), h(height), px(std::size_t(width) * height, background) {}
    void vline(int x, int y0, int y1, std::uint8_t v = 120) {
        for (int y = y0; y < y1; ++y)
            px[std::size_t(y) * w + x] = v;
    }
    void hline(int y, int x0, int x1, std::uint8_t v = 120) {
        for (int x = x0; x < x1; ++x)
            px[std::size_t(y) * w + x] = v;
    }
    QImage image() const {
        QImage out(w, h, QImage::Format_RGB32);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const int v = px[std::size_t(y) * w + x];
                out.setPixel(x, y, qRgb(v, v, v));
            }
        return out;
    }
};

TEST(MessageAreaTest, MergedKeepsTheFirstOfEachCluster) {
    struct Case {
        QList<int> in, out;
    };
    const QList<Case> cases = {
        {{}, {}},
        {{10, 11, 12, 13}, {10}},
        {{10, 14}, {10, 14}},
        {{10, 13, 16, 19}, {10}},  // each within 3 of the one before
        {{5, 9, 12, 40}, {5, 9, 40}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MessageArea::merged(c.in), c.out) << c.in.size();
}

TEST(MessageAreaTest, ColumnsAndBands) {
    // A line 30 rows long, a gap, then 10 more: 42 rows counted with a gap
    // of 2 (a separator in 100 rows), 30 with a gap of 3.
    Picture gap2(100, 100);
    gap2.vline(50, 0, 30);
    gap2.vline(50, 32, 42);
    Picture gap3(100, 100);
    gap3.vline(50, 0, 30);
    gap3.vline(50, 33, 43);
    // After a gap of 4 the run starts again with the one row left over
    // from cutting the gap in threes: 39 more rows reach 40, 38 do not.
    Picture restart39(100, 100);
    restart39.vline(50, 0, 30);
    restart39.vline(50, 34, 73);
    Picture restart38(100, 100);
    restart38.vline(50, 0, 30);
    restart38.vline(50, 34, 72);
    // A line two pixels wide and its shadow: one boundary at the leftmost.
    Picture thick(100, 100);
    thick.vline(40, 0, 100);
    thick.vline(41, 0, 100);
    thick.vline(42, 0, 100, 200);
    // A full-width rule splits a column into bands; a bubble border across
    // 65 % of the inner width does not.
    Picture bands(100, 100);
    bands.hline(30, 0, 100);
    bands.hline(60, 20, 80);
    // One 1-pixel-wide picture: no vertical line can be found.
    Picture narrow(1, 20);

    using Cols = MessageArea::Columns;
    struct Case {
        const char* what;
        const Picture* picture;
        Cols expected;
    };
    const QList<Case> cases = {
        {"gap of 2 bridged", &gap2, {{QRectF(0, 0, 50, 100)}, {QRectF(50, 0, 50, 100)}}},
        {"gap of 3 breaks", &gap3, {{QRectF(0, 0, 100, 100)}}},
        {"restart with a left-over gap row", &restart39, {{QRectF(0, 0, 50, 100)}, {QRectF(50, 0, 50, 100)}}},
        {"restart one row short", &restart38, {{QRectF(0, 0, 100, 100)}}},
        {"thick line", &thick, {{QRectF(0, 0, 40, 100)}, {QRectF(40, 0, 60, 100)}}},
        {"bands", &bands, {{QRectF(0, 0, 100, 30), QRectF(0, 30, 100, 70)}}},
        {"one pixel wide", &narrow, {{QRectF(0, 0, 1, 20)}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MessageArea::columns(c.picture->px, c.picture->w, c.picture->h), c.expected) << c.what;
    EXPECT_TRUE(MessageArea::columns({}, 0, 0).isEmpty());
}

// A chat window 400 x 600 points: a title band above `titleLine`, the
// messages, an input band below 540.
Picture chat(int titleLine) {
    Picture p(400, 600);
    p.hline(titleLine, 0, 400);
    p.hline(540, 0, 400);
    return p;
}

TEST(MessageAreaTest, FindTrimsTitleAndInputBandsWithoutMessageText) {
    const QImage plain = chat(60).image();
    const QImage tallTitle = chat(112).image();
    const QImage shortTitle = chat(111).image();
    const QList<QRectF> messages = {QRectF(20, 100, 200, 20), QRectF(180, 300, 200, 20)};
    const QRectF title(150, 20, 60, 16);
    const QRectF input(20, 560, 80, 16);

    struct Case {
        const char* what;
        const QImage* image;
        double scale;
        QList<QRectF> text;
        std::optional<QRectF> expected;
    };
    const QImage tiny = chat(60).image().scaled(15, 15);
    const QImage doubled = chat(60).image().scaled(800, 1200);
    const QList<Case> cases = {
        {"title and input trimmed", &plain, 1, messages + QList<QRectF>{title, input}, QRectF(0, 60, 400, 480)},
        {"a long line keeps the title",
         &plain, 1, messages + QList<QRectF>{QRectF(10, 20, 250, 16)}, QRectF(0, 0, 400, 540)},
        {"a 112-point title band stops the trimming", &tallTitle, 1, messages + QList<QRectF>{title},
         QRectF(0, 0, 400, 540)},
        {"a 111-point one does not", &shortTitle, 1, messages + QList<QRectF>{title}, QRectF(0, 111, 400, 429)},
        {"drawn at one pixel a point", &doubled, 2, messages, QRectF(0, 60, 400, 480)},
        {"no text", &plain, 1, {}, std::nullopt},
        {"under 16 points", &tiny, 1, messages, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto found = MessageArea::find(*c.image, c.scale, c.text);
        ASSERT_EQ(found.has_value(), c.expected.has_value()) << c.what;
        if (found) {
            EXPECT_EQ(*found, *c.expected) << c.what;
        }
    }
}

TEST(MessageAreaTest, FindPrefersTheWidestColumnThenTheMostText) {
    // Two columns of equal width: the one with more text wins.
    Picture two(400, 300);
    two.vline(200, 0, 300);
    const QImage image = two.image();
    const auto right = MessageArea::find(image, 1, {QRectF(10, 50, 100, 20), QRectF(210, 50, 150, 20)});
    ASSERT_TRUE(right);
    EXPECT_EQ(*right, QRectF(200, 0, 200, 300));
    // A narrow list beside a wide conversation: the wide one, with at
    // least a quarter of the most text.
    Picture list(400, 300);
    list.vline(100, 0, 300);
    const QImage listImage = list.image();
    const auto wide = MessageArea::find(listImage, 1, {QRectF(10, 50, 80, 200), QRectF(110, 50, 150, 60)});
    ASSERT_TRUE(wide);
    EXPECT_EQ(wide->left(), 100);
    // Text only under a tenth of the most: the narrow column.
    const auto narrow = MessageArea::find(listImage, 1, {QRectF(10, 50, 80, 200), QRectF(110, 50, 10, 10)});
    ASSERT_TRUE(narrow);
    EXPECT_EQ(narrow->left(), 0);
    EXPECT_TRUE(MessageArea::panes(image, 1));
    EXPECT_FALSE(MessageArea::panes(QImage(), 1));
}

TEST(PickRegionTest, PaneUnderAPoint) {
    const QSizeF window(1000, 800);
    using Cols = MessageArea::Columns;
    // A chat list, and a conversation with a header, messages and input.
    const Cols chatCols = {{QRectF(0, 0, 300, 800)},
                           {QRectF(300, 0, 700, 60), QRectF(300, 60, 700, 600), QRectF(300, 660, 700, 140)}};
    const Cols single = {{QRectF(0, 0, 1000, 800)}};
    const Cols wideStrip = {{QRectF(0, 0, 50, 800)}, {QRectF(50, 0, 950, 800)}};
    struct Case {
        const char* what;
        QPointF point;
        const Cols* columns;
        std::optional<QRectF> expected;
    };
    const QList<Case> cases = {
        {"in the conversation's messages", {500, 300}, &chatCols, QRectF(300, 60, 700, 600)},
        {"in its header", {500, 30}, &chatCols, std::nullopt},
        {"in the narrower column", {100, 300}, &chatCols, std::nullopt},
        {"one column only", {500, 300}, &single, std::nullopt},
        {"a pane 95 % wide", {500, 300}, &wideStrip, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PickRegion::pane(c.point, *c.columns, window), c.expected) << c.what;
}

TEST(PickRegionTest, FreeRegionAndSelectionAfterResize) {
    const QRectF frame(100, 100, 400, 300); // screen points, y up
    struct Free {
        const char* what;
        QRectF dragged;
        std::optional<QRectF> expected;
    };
    const QList<Free> frees = {
        {"inside", QRectF(150, 300, 50, 40), QRectF(50, 60, 50, 40)},
        {"mostly outside: clipped", QRectF(450, 350, 200, 200), QRectF(350, 0, 50, 50)},
        {"too small", QRectF(150, 300, 7, 40), std::nullopt},
        {"under 8 left inside", QRectF(495, 300, 50, 40), std::nullopt},
    };
    for (const Free& f : frees)
        EXPECT_EQ(PickRegion::freeRegion(f.dragged, frame), f.expected) << f.what;

    const MessageArea::Columns cols = {{QRectF(0, 0, 200, 600)}, {QRectF(200, 0, 600, 600)}};
    struct Resize {
        const char* what;
        WatchSelection before;
        std::optional<MessageArea::Columns> columns;
        QSizeF size;
        WatchSelection after;
    };
    const QList<Resize> resizes = {
        {"window stays", WatchSelection::window(), cols, {800, 600}, WatchSelection::window()},
        {"pane found again", WatchSelection::pane(QRectF(250, 0, 500, 700)), cols, {800, 600},
         WatchSelection::pane(QRectF(200, 0, 600, 600))},
        {"pane clipped without columns", WatchSelection::pane(QRectF(250, 0, 700, 700)), std::nullopt, {800, 600},
         WatchSelection::pane(QRectF(250, 0, 550, 600))},
        {"pane left outside", WatchSelection::pane(QRectF(900, 0, 100, 100)), std::nullopt, {800, 600},
         WatchSelection::window()},
        {"free clipped", WatchSelection::free(QRectF(700, 500, 200, 200)), cols, {800, 600},
         WatchSelection::free(QRectF(700, 500, 100, 100))},
        {"free under 8 points", WatchSelection::free(QRectF(795, 500, 200, 200)), cols, {800, 600},
         WatchSelection::window()},
    };
    for (const Resize& r : resizes)
        EXPECT_EQ(PickRegion::resized(r.before, r.columns, r.size), r.after) << r.what;
}

} // namespace
