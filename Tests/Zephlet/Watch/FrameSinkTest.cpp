#include <gtest/gtest.h>

#include <QImage>

#include <random>
#include <vector>

#include "Support/SimTest.h"
#include "Zephlet/Scene/Segment.h"
#include "Zephlet/Watch/FrameSink.h"

namespace {

QImage filled(int w, int h, QRgb colour = qRgb(250, 250, 250)) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

BgraView view(const QImage& image) { return {image.constBits(), image.width(), image.height(), image.bytesPerLine()}; }

// A page of "text": rows of dark blocks of random widths on white, every
// line 12 pixels apart, so scrolls have rows to match and lines differ.
QImage page(int w, int h, int firstLine = 0, unsigned seed = 3) {
    QImage image = filled(w, h);
    for (int line = 0;; ++line) {
        const int y = line * 12 - firstLine;
        if (y >= h) break;
        std::mt19937 rng(seed * 7919u + unsigned(line));
        int x = 8 + int(rng() % 30);
        while (x < w - 8) {
            const int len = 3 + int(rng() % 40);
            const int shade = int(rng() % 120);
            for (int yy = std::max(0, y + 2); yy < std::min(h, y + 9); ++yy)
                for (int xx = x; xx < std::min(w - 8, x + len); ++xx)
                    image.setPixel(xx, yy, qRgb(shade, shade, shade));
            x += len + 4 + int(rng() % 10);
        }
    }
    return image;
}

class FrameSinkTest : public SimTest {};

TEST_F(FrameSinkTest, FirstSampleIsTheWholePictureThenOnlyChanges) {
    FrameSink sink(2, 7, QSizeF(320, 240));
    const QImage first = page(640, 480);
    const auto f1 = sink.process(view(first), 0);
    ASSERT_TRUE(f1);
    EXPECT_EQ(f1->changed, QList<QRectF>{QRectF(0, 0, 320, 240)});
    EXPECT_FALSE(f1->shift);
    EXPECT_EQ(f1->scale, 2);
    EXPECT_EQ(f1->image.size(), QSize(640, 480));
    EXPECT_EQ(f1->image.pixel(10, 10), first.pixel(10, 10));

    EXPECT_FALSE(sink.process(view(first), 0.25));
    QImage second = first;
    for (int y = 200; y < 230; ++y)
        for (int x = 100; x < 400; ++x)
            second.setPixel(x, y, qRgb(30, 30, 30));
    const auto f2 = sink.process(view(second), 0.5);
    ASSERT_TRUE(f2);
    ASSERT_FALSE(f2->changed.isEmpty());
    for (const QRectF& r : f2->changed)
        EXPECT_TRUE(r.intersects(QRectF(50, 100, 150, 15))) << r.x() << "," << r.y();

    // Another pixel size is compared with nothing: the whole picture.
    const auto f3 = sink.process(view(page(600, 480)), 0.75);
    ASSERT_TRUE(f3);
    EXPECT_EQ(f3->changed, QList<QRectF>{QRectF(0, 0, 300, 240)});

    // Buffers that cannot be read make no frame.
    EXPECT_FALSE(sink.process(BgraView{}, 1));
    EXPECT_FALSE(sink.process({first.constBits(), 640, 480, 640 * 4 - 1}, 1));
}

TEST_F(FrameSinkTest, QuietAfterEightUnchangedSamplesUntilTheNextFrame) {
    FrameSink sink(1, 7, QSizeF(320, 240));
    QList<bool> calls;
    sink.onQuiet = [&](bool quiet) { calls.append(quiet); };
    const QImage a = page(320, 240);
    ASSERT_TRUE(sink.process(view(a), 0));
    for (int i = 0; i < 10; ++i)
        EXPECT_FALSE(sink.process(view(a), 0.25 * (i + 1)));
    EXPECT_EQ(calls, QList<bool>{true});
    const QImage b = page(320, 240, 0, 9);
    EXPECT_TRUE(sink.process(view(b), 3));
    EXPECT_EQ(calls, (QList<bool>{true, false}));
    EXPECT_EQ(sink.unchangedRun(), 0);
}

TEST_F(FrameSinkTest, ABlinkingCaretAtAKnownSpotMakesNoFrame) {
    FrameSink sink(1, 7, QSizeF(640, 480));
    const QImage base = filled(640, 480);
    const auto withCaret = [&](int x) {
        QImage image = base;
        for (int y = 100; y < 116; ++y)
            image.setPixel(x, y, qRgb(0, 0, 0));
        return image;
    };
    ASSERT_TRUE(sink.process(view(base), 0));
    // A new caret is a change, delivered and remembered, but not yet among
    // the frame's caret spots.
    const auto shown = sink.process(view(withCaret(205)), 0.25);
    ASSERT_TRUE(shown);
    EXPECT_TRUE(shown->caretSpots.isEmpty());
    ASSERT_EQ(sink.caretBoxes().size(), 1);
    EXPECT_EQ(sink.caretBoxes().first(), QRectF(205, 100, 1, 16));
    // Blinking off and on again there: unchanged samples.
    EXPECT_FALSE(sink.process(view(base), 0.5));
    EXPECT_FALSE(sink.process(view(withCaret(205)), 0.75));
    EXPECT_EQ(sink.unchangedRun(), 2);
    // Three more carets elsewhere: only the last three are remembered, and
    // the next frame carries them.
    // (The caret that left 205 is a known one going away.)
    double at = 1;
    for (int x : {305, 405, 505})
        ASSERT_TRUE(sink.process(view(withCaret(x)), at += 0.25)) << x;
    EXPECT_EQ(sink.caretBoxes(), (QList<QRectF>{QRectF(305, 100, 1, 16), QRectF(405, 100, 1, 16),
                                                QRectF(505, 100, 1, 16)}));
    const auto next = sink.process(view(page(640, 480)), 2);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->caretSpots, sink.caretBoxes());
}

TEST_F(FrameSinkTest, AScrollDeliversTheShiftAndOnlyUnexplainedRows) {
    for (double scale : {1.0, 2.0}) {
        FrameSink sink(scale, 7, QSizeF(400 / scale, 300 / scale));
        ASSERT_TRUE(sink.process(view(page(400, 300)), 0));
        // The page moved up by 24 pixels: new lines at the bottom only.
        const auto moved = sink.process(view(page(400, 300, 24)), 0.25);
        ASSERT_TRUE(moved);
        ASSERT_TRUE(moved->shift) << scale;
        EXPECT_DOUBLE_EQ(moved->shift->dy, 24 / scale);
        EXPECT_DOUBLE_EQ(moved->shift->left, 0);
        EXPECT_DOUBLE_EQ(moved->shift->right, 400 / scale);
        for (const QRectF& r : moved->changed)
            EXPECT_GE(r.top(), (300 - 24 - 12) / scale) << scale;
    }
}

TEST_F(FrameSinkTest, NoFramesWhileTheWindowIsResized) {
    QSizeF size(320, 240);
    int settled = 0;
    FrameSink sink(1, 7, QSizeF(320, 240), [&](std::uint32_t id) -> std::optional<QSizeF> {
        EXPECT_EQ(id, 7u);
        return size;
    });
    sink.onResizeSettled = [&] { ++settled; };
    ASSERT_TRUE(sink.process(view(page(320, 240)), 0));
    size = QSizeF(400, 240);
    EXPECT_FALSE(sink.process(view(page(400, 240)), 1));
    EXPECT_FALSE(sink.process(view(page(400, 240)), 1.39));
    EXPECT_EQ(settled, 0);
    EXPECT_FALSE(sink.process(view(page(400, 240)), 1.4));
    EXPECT_FALSE(sink.process(view(page(400, 240)), 2));
    EXPECT_EQ(settled, 1);
    // Back at the reference size: frames flow again.
    size = QSizeF(320.5, 240);
    EXPECT_TRUE(sink.process(view(page(320, 240, 0, 5)), 3));
}

TEST(WindowSizeWatchTest, SettlesAfterTheSizeHeldStill) {
    using V = WindowSizeWatch::Verdict;
    WindowSizeWatch watch{QSizeF(800, 600), {}};
    struct Step {
        QSizeF size;
        double at;
        V verdict;
    };
    const QList<Step> steps = {
        {{800.9, 600}, 0, V::sameSize},  {{850, 600}, 1, V::resizing}, {{850.5, 600}, 1.39, V::resizing},
        {{850, 600.5}, 1.5, V::settled}, {{900, 600}, 1.6, V::resizing}, {{800, 600}, 1.7, V::sameSize},
        {{900, 600}, 1.75, V::resizing},  // pending started again
        {{900, 600}, 2.0, V::resizing},
    };
    for (const Step& s : steps)
        EXPECT_EQ(watch.observe(s.size, s.at), s.verdict) << s.at;
}

TEST(FrameBlankTest, BlankOnlyWhenEverySampleIsNearBlackOrNearWhite) {
    const auto rgba = [](int w, int h, std::uint8_t v) { return std::vector<std::uint8_t>(std::size_t(w) * h * 4, v); };
    std::vector<std::uint8_t> text = rgba(70, 70, 255);
    for (int x = 0; x < 70; ++x)
        for (int c = 0; c < 3; ++c)
            text[(std::size_t(35) * 70 + x) * 4 + c] = 0; // a dark line across row 35
    std::vector<std::uint8_t> edgeOnly = rgba(70, 70, 255);
    for (int y = 0; y < 70; ++y)
        for (int c = 0; c < 3; ++c)
            edgeOnly[(std::size_t(y) * 70 + 2) * 4 + c] = 0; // in the outer tenth
    const std::vector<std::uint8_t> black = rgba(70, 70, 6);
    const std::vector<std::uint8_t> white = rgba(70, 70, 249);
    const std::vector<std::uint8_t> grayish = rgba(70, 70, 128);
    struct Case {
        const char* what;
        const std::vector<std::uint8_t>* bytes;
        int w, h;
        bool blank;
    };
    const QList<Case> cases = {
        {"black", &black, 70, 70, true},       {"white", &white, 70, 70, true},
        {"gray", &grayish, 70, 70, false},     {"dark text on white", &text, 70, 70, false},
        {"ink in the margin", &edgeOnly, 70, 70, true}, {"no size", &white, 0, 70, true},
        {"too few bytes", &white, 71, 70, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Frame::isBlank(c.bytes->data(), qsizetype(c.bytes->size()), c.w, c.h), c.blank) << c.what;
}

TEST(SegmentTest, TranslationKeyNumbersKeptPiecesOnly) {
    const auto segment = [](const QString& text, const QStringList& pieces) {
        Segment s;
        s.text = text;
        for (const QString& p : pieces)
            s.keep.append(KeptPiece{p, QRectF(), std::nullopt});
        return s;
    };
    struct Case {
        QString text;
        QStringList pieces;
        QString key;
    };
    const QList<Case> cases = {
        {"plain", {}, "plain"},
        {"code A1B2 and A1B2", {"A1B2"}, u"code ⟦1⟧ and A1B2"_qs},
        {"x Y z", {"Q", "Y"}, u"x ⟦2⟧ z"_qs},             // a missing piece keeps its number
        {"ab AB", {"AB"}, u"ab ⟦1⟧"_qs},                   // case-sensitive
        {u"chat ⟦7⟧ 〚8〛"_qs, {}, "chat [7] [8]"},        // brackets read off the screen
        {u"see ⟦1⟧ and K9"_qs, {"K9"}, u"see [1] and ⟦1⟧"_qs},
        {"1 11", {"1", "1"}, u"⟦1⟧ ⟦2⟧1"_qs},             // each searched in the text as changed so far
    };
    for (const Case& c : cases)
        EXPECT_EQ(segment(c.text, c.pieces).translationKey(), c.key) << c.text.toStdString();
}

} // namespace
