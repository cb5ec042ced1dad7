#include <QPainter>

#include <gtest/gtest.h>

#include "Support/SimTest.h"
#include "Zephlet/Reading/InkPieces.h"
#include "Zephlet/Reading/WholePage.h"

namespace {

using ReadingText::WholeLine;
using namespace ReadingOCR;

QImage page(int w = 200, int h = 100) {
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(Qt::white);
    return image;
}

void paint(QImage& image, const QRect& rect, const QColor& color) { QPainter(&image).fillRect(rect, color); }

void expectBox(const QRectF& actual, const QRectF& expected, const char* what) {
    EXPECT_NEAR(actual.x(), expected.x(), 1e-9) << what;
    EXPECT_NEAR(actual.y(), expected.y(), 1e-9) << what;
    EXPECT_NEAR(actual.width(), expected.width(), 1e-9) << what;
    EXPECT_NEAR(actual.height(), expected.height(), 1e-9) << what;
}

TEST(WordRangesTest, Table) {
    struct Case {
        const char* text;
        QList<std::pair<int, int>> words; // location, length (UTF-16)
    };
    const QList<Case> cases = {
        {"", {}},
        {"   ", {}},
        {"  a  b ", {{2, 1}, {5, 1}}},
        {"foo-bar baz", {{0, 7}, {8, 3}}},
        {"你好，世界", {{0, 1}, {1, 2}, {3, 1}, {4, 1}}},
        {"abc你def", {{0, 3}, {3, 1}, {4, 3}}},
        {"好。」 ok", {{0, 3}, {4, 2}}},
        {"，，", {{0, 2}}},      // a full-width comma is no letter: an ordinary character
        {"e\u0301x y", {{0, 3}, {4, 1}}}, // a combining accent stays in its character
        {"今天3点", {{0, 1}, {1, 1}, {2, 1}, {3, 1}}},
        {"a\tb\u3000c", {{0, 1}, {2, 1}, {4, 1}}}, // tab and ideographic space separate
    };
    for (const Case& c : cases) {
        QList<Text::Range> expected;
        for (const auto& [location, length] : c.words)
            expected.append({location, length});
        EXPECT_EQ(wordRanges(QString::fromUtf8(c.text)), expected) << c.text;
    }
}

// A line "Alice 10:42" drawn as two pieces of thin strokes (ink in x 10-60
// and 100-140, y 20-40) joined by a hair-line along the top row, outside the
// middle band the ink scan looks at.
QImage twoPieces(const QColor& color) {
    QImage image = page();
    for (const auto& [from, to] : {std::pair{10, 60}, std::pair{100, 140}}) {
        for (int x = from; x + 2 <= to; x += 5)
            paint(image, QRect(x, 20, 2, 20), color);
        paint(image, QRect(to - 2, 20, 2, 20), color);
    }
    paint(image, QRect(10, 20, 130, 1), color);
    return image;
}

const WholeLine kAlice{QRectF(10 / 200.0, 1 - 40 / 100.0, 130 / 200.0, 20 / 100.0), "Alice 10:42", "AIice 10:42", 0.7f, false};

TEST(SplitTest, WordsGoToTheNearestPieceOfInk) {
    const QImage image = twoPieces(Qt::black);
    const auto noBox = [](const Text::Range&) { return std::optional<QRectF>(); };
    const auto zeroWidth = [](const Text::Range&) { return std::optional<QRectF>(QRectF(0.9, 0.5, 0, 0.1)); };
    for (const WordBox& wordBox : QList<WordBox>{noBox, zeroWidth, WordBox()}) {
        const QList<WholeLine> parts = split(kAlice, 1.0, image, wordBox);
        ASSERT_EQ(parts.size(), 2);
        EXPECT_EQ(parts[0].first, "Alice");
        EXPECT_EQ(parts[1].first, "10:42");
        expectBox(parts[0].box, QRectF(10 / 200.0, kAlice.box.y(), 50 / 200.0, kAlice.box.height()), "left");
        expectBox(parts[1].box, QRectF(100 / 200.0, kAlice.box.y(), 40 / 200.0, kAlice.box.height()), "right");
        for (const WholeLine& part : parts) {
            EXPECT_FALSE(part.second);
            EXPECT_EQ(part.confidence, 0.7f);
        }
    }
}

TEST(SplitTest, LinesThatStayWhole) {
    const QImage image = twoPieces(Qt::black);
    // Every word's box inside the first piece.
    const auto allLeft = [](const Text::Range&) { return std::optional<QRectF>(QRectF(20 / 200.0, 0.6, 10 / 200.0, 0.2)); };
    EXPECT_EQ(split(kAlice, 1.0, image, allLeft), QList<WholeLine>{kAlice});
    // The gap (40 pixels) is narrower than 3 line heights.
    EXPECT_EQ(split(kAlice, 3.0, image, {}), QList<WholeLine>{kAlice});
    // One word only.
    WholeLine single = kAlice;
    single.first = "Alice";
    EXPECT_EQ(split(single, 1.0, image, {}), QList<WholeLine>{single});
    single.first = "  ";
    EXPECT_EQ(split(single, 1.0, image, {}), QList<WholeLine>{single});
    // Solid ink: one piece.
    QImage solid = page();
    paint(solid, QRect(10, 20, 130, 20), Qt::black);
    EXPECT_EQ(split(kAlice, 1.0, solid, {}), QList<WholeLine>{kAlice});
}

TEST(SplitTest, AWordHalfwayBetweenTwoPiecesGoesLeft) {
    const QImage image = twoPieces(Qt::black);
    WholeLine line = kAlice;
    line.first = "a b c";
    // a in the left piece, b centred at x 80 (20 from both pieces), c right.
    const auto boxes = [](const Text::Range& word) {
        const double centre = word.location == 0 ? 30 : word.location == 2 ? 80 : 120;
        return std::optional<QRectF>(QRectF((centre - 2) / 200.0, 0.6, 4 / 200.0, 0.2));
    };
    const QList<WholeLine> parts = split(line, 1.0, image, boxes);
    ASSERT_EQ(parts.size(), 2);
    EXPECT_EQ(parts[0].first, "a b"); // from its first word's start to its last word's end
    EXPECT_EQ(parts[1].first, "c");
}

// A reading laid out in a 1000 x 30 pixel line, 30 pixels high: each
// character `advance` pixels wide with `blank` pixels after it, and after
// the characters whose index is in `wide`, `wideBlank` pixels instead.
Platform::RecognizedText laidOut(const QString& text, double advance, double blank, const QList<qsizetype>& wide = {},
                                 double wideBlank = 0) {
    Platform::RecognizedText out{text, 0.95f, {}};
    const QSizeF size(1000, 30);
    double x = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u' ') {
            x += 9; // a word break: 10 pixels of blank with the blank after the last letter
            continue;
        }
        out.glyphs.append({i, 1, Platform::RecognitionBox::fromPixels(QRectF(x, 4, advance, 22), size)});
        x += advance + (wide.contains(i) ? wideBlank : blank);
    }
    return out;
}

// The engine gives two words as one ("atthe", "PaulYoung") where the
// image shows a word break between them; letters set apart by their font
// (monospace, wide tracking), numbers and CJK are no such thing.
TEST(WordsRunTogetherTest, Table) {
    const struct {
        const char* what;
        Platform::RecognizedText reading;
        bool together;
    } cases[] = {
        {"words read apart", laidOut("see you at the meeting", 12, 1), false},
        {"a blank as wide as a break inside a word", laidOut("see you atthe meeting", 12, 1, {9}, 10), true},
        {"one word with a break's blank inside", laidOut("PaulYoung", 12, 1, {3}, 9), true},
        {"one word set wide, evenly", laidOut("Tracking", 12, 6), false},
        {"monospace: every letter apart, breaks wider", laidOut("int main argc", 10, 5), false},
        {"digits stand apart in a number", laidOut("room 1042", 12, 1, {6}, 10), false},
        {"a slightly wider gap between two letters", laidOut("see you atthe meeting", 12, 1, {9}, 4), false},
        {"CJK has no breaks to lose", laidOut(QStringLiteral("明天上午十点开会"), 28, 2, {2}, 10), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(wordsRunTogether(c.reading, QSizeF(1000, 30), 30), c.together) << c.what;
}

TEST(InkPiecesTest, Pieces) {
    const QImage image = twoPieces(Qt::black);
    const QRectF line(10, 20, 130, 20);
    const auto pieces = ReadingLayout::inkPieces(image, line, 20);
    ASSERT_TRUE(pieces);
    EXPECT_EQ(*pieces, (QList<ReadingLayout::XRange>{{10, 60}, {100, 140}}));
    EXPECT_FALSE(ReadingLayout::inkPieces(image, line, 41)); // gap of 40 columns
    EXPECT_TRUE(ReadingLayout::inkPieces(image, line, 40));
    EXPECT_FALSE(ReadingLayout::inkPieces(image, line, 0));
    EXPECT_FALSE(ReadingLayout::inkPieces(image, QRectF(10, 20, 0.9, 20), 1)); // band under 2 pixels
    EXPECT_FALSE(ReadingLayout::inkPieces(image, QRectF(300, 20, 50, 20), 1)); // outside
    // Light ink (luma difference 48 or less) is no ink.
    QImage faint = twoPieces(QColor(210, 210, 210));
    EXPECT_FALSE(ReadingLayout::inkPieces(faint, line, 20));
}

class WholePageTest : public SimTest {};

TEST_F(WholePageTest, ObservationsBecomeLinesTopFirst) {
    QImage image = page();
    paint(image, QRect(10, 60, 50, 20), Qt::red);   // lower
    paint(image, QRect(10, 20, 50, 20), Qt::blue);  // higher
    paint(image, QRect(120, 20, 50, 20), Qt::green); // same height as blue
    auto& engine = sim().textRecognition();
    // Registered lower first and green before blue: the engine answers in
    // that order.
    engine.addBlock({Qt::red, {"bottom", "b0ttom"}, 0.5f, {}});
    engine.addBlock({Qt::green, {"right"}, 0.9f, {}});
    engine.addBlock({Qt::blue, {"left"}, 0.8f, {}});

    const QList<WholeLine> lines = recognizeWhole(image);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0].first, "left"); // one row: read left to right, whatever the engine's order
    EXPECT_EQ(lines[1].first, "right");
    EXPECT_EQ(lines[2].first, "bottom");
    EXPECT_EQ(lines[2].second, "b0ttom");
    EXPECT_FALSE(lines[1].second);
    EXPECT_EQ(lines[2].confidence, 0.5f);
    // Pixels (10, 60, 50, 20) of 200 x 100, origin top left -> normalised,
    // origin bottom left.
    expectBox(lines[2].box, QRectF(0.05, 0.2, 0.25, 0.2), "bottom");
    expectBox(lines[0].box, QRectF(0.05, 0.6, 0.25, 0.2), "left");

    const auto calls = engine.calls();
    ASSERT_EQ(calls.size(), 1);
    EXPECT_TRUE(calls[0].request.languages.isEmpty()); // automatic
    EXPECT_TRUE(calls[0].request.languageCorrection);
    EXPECT_EQ(calls[0].request.maxCandidates, 2);
    EXPECT_FALSE(calls[0].request.region);
}

TEST_F(WholePageTest, NothingFromAnEmptyPageOrAFailure) {
    EXPECT_TRUE(recognizeWhole(page()).isEmpty());
    QImage image = page();
    paint(image, QRect(10, 20, 50, 20), Qt::blue);
    sim().textRecognition().addBlock(Qt::blue, "text");
    sim().textRecognition().setFailure(Platform::RecognitionError::engineFailed);
    EXPECT_TRUE(recognizeWhole(image).isEmpty());
    EXPECT_TRUE(recognizeWhole(image, 1.0).isEmpty());
}

TEST_F(WholePageTest, SplitOnlyWhenAsked) {
    const QImage image = twoPieces(Qt::magenta);
    sim().textRecognition().addBlock({Qt::magenta, {"Alice 10:42", "Alice 1O:42"}, 0.6f, {}});
    const QList<WholeLine> whole = recognizeWhole(image);
    ASSERT_EQ(whole.size(), 1);
    EXPECT_EQ(whole[0].first, "Alice 10:42");
    EXPECT_EQ(whole[0].second, "Alice 1O:42");

    // The engine's character boxes place the words.
    const QList<WholeLine> parts = recognizeWhole(image, 1.0);
    ASSERT_EQ(parts.size(), 2);
    EXPECT_EQ(parts[0].first, "Alice");
    EXPECT_EQ(parts[1].first, "10:42");
    EXPECT_FALSE(parts[0].second);
    EXPECT_EQ(parts[1].confidence, 0.6f);
    expectBox(parts[1].box, QRectF(0.5, 0.6, 0.2, 0.2), "time");
}

} // namespace
