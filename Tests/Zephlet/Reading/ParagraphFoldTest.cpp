#include "Zephlet/Reading/ParagraphFold.h"

#include <QPainter>

#include <gtest/gtest.h>

#include "Support/QtPrinters.h"

namespace {

using namespace ReadingLayout;
using Groups = QList<QList<int>>;

QString u(const char* text) { return QString::fromUtf8(text); }

Line line(const char* text, double x, double y, double w, double h = 20,
          std::optional<PixelRules::Color> background = std::nullopt) {
    return {QRectF(x, y, w, h), u(text), background};
}

Groups fold(const QList<Line>& lines, double reference = 500, std::optional<double> minEm = std::nullopt,
            const WrapWidth& wrap = {}, const GapColor& gap = {}) {
    return foldGroups(lines, reference, minEm, wrap, gap);
}

// A full-width upper line that does not end a sentence.
const Line kFull = line("This is a long line that", 0, 0, 500);

TEST(ParagraphFoldTest, NothingAndOne) {
    EXPECT_EQ(fold({}), Groups());
    EXPECT_EQ(fold({kFull}), (Groups{{0}}));
}

TEST(ParagraphFoldTest, WhichLowerLinesJoin) {
    struct Case {
        const char* what;
        Line lower;
        Groups groups;
    };
    const QList<Case> cases = {
        {"a soft wrap", line("wraps here", 0, 24, 100), {{0, 1}}},
        {"a gap of 0.6 line heights", line("wraps here", 0, 32, 100), {{0, 1}}},
        {"a gap above 0.6 line heights", line("wraps here", 0, 33, 100), {{0}, {1}}},
        {"overlapping by 0.3 line heights", line("wraps here", 0, 14, 100), {{0, 1}}},
        {"overlapping by more", line("wraps here", 0, 13, 100), {{0}, {1}}},
        {"heights a factor two apart", line("wraps here", 0, 24, 100, 9.9), {{0}, {1}}},
        {"aligned on the right", line("wraps here", 390, 24, 110), {{0, 1}}},
        {"aligned on neither side", line("wraps here", 20, 24, 100), {{0}, {1}}},
        {"a clock time", line("10:42", 0, 24, 50), {{0}, {1}}},
        {"a clock time with a day part and checks", line("下午 3:05 ✓✓", 0, 24, 100), {{0}, {1}}},
        {"a clock time with a.m.", line("9.30 a.m.", 0, 24, 100), {{0}, {1}}},
        {"a blank line", line("  ", 0, 24, 100), {{0}, {1}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fold({kFull, c.lower}), c.groups) << c.what;
}

TEST(ParagraphFoldTest, SoftWrapsNeedAFullUpperLine) {
    struct Case {
        const char* what;
        Line upper;
        Line lower;
        bool wraps;
    };
    const QList<Case> cases = {
        {"a full line", kFull, line("wraps here", 0, 24, 100), true},
        {"a sentence ends", line("This is a long line.", 0, 0, 500), line("Next one", 0, 24, 100), false},
        {"after an abbreviation", line("This is written by Dr.", 0, 0, 500), line("Who", 0, 24, 100), true},
        {"plenty of room", line("Short", 0, 0, 200), line("wraps here", 0, 24, 100), false},
        // 420 wide: 80 left, the first word and three more need 8 x 10.
        {"just too little room", line("This is a long line", 0, 0, 421), line("wraps here", 0, 24, 100), true},
        {"just enough room", line("This is a long line", 0, 0, 420), line("wraps here", 0, 24, 100), false},
        {"an address into one word", line("see example.com/a", 0, 0, 500), line("b/c", 0, 24, 100), true},
        {"an address into words", line("see example.com/a", 0, 0, 500), line("and more", 0, 24, 100), false},
        {"a CJK first word is one character", line("这是一个很长的句子", 0, 0, 500), line("继续", 0, 24, 40), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isSoftWrap(c.upper, c.lower, 500), c.wraps) << c.what;
}

TEST(ParagraphFoldTest, TheNearestPartnerDecidesAlone) {
    // A spans the width; B stands at its right end and ends a sentence;
    // D is right-aligned with both. B is nearer, and does not wrap: D stays
    // apart although A would have taken it.
    const Line a = line("aaa bbb ccc ddd eee", 0, 0, 620);
    const Line b = line("Done.", 400, 3, 220);
    const Line d = line("next words", 400, 27, 220);
    EXPECT_EQ(fold({a, b, d}, 620), (Groups{{0}, {1}, {2}}));
    EXPECT_EQ(fold({a, d}, 620), (Groups{{0, 1}}));
}

TEST(ParagraphFoldTest, ChainsReadTopToBottom) {
    // Given in any order; groups come by their top line, lines top first.
    const QList<Line> lines = {line("third line", 0, 48, 100), line("Another.", 0, 200, 100),
                               line("second line that goes on", 0, 24, 500), kFull};
    EXPECT_EQ(fold(lines), (Groups{{3, 2, 0}, {1}}));
    // A line is the upper partner of one line only.
    EXPECT_EQ(fold({kFull, line("wraps", 0, 24, 100), line("wraps", 0, 24, 100)}), (Groups{{0, 1}, {2}}));
    // Below a time stamp, a line may join the stamp.
    EXPECT_EQ(fold({kFull, line("10:42", 0, 24, 50), line("wraps", 0, 48, 100)}, 200), (Groups{{0}, {1, 2}}));
}

TEST(ParagraphFoldTest, WrapWidthGapColourAndEmSize) {
    // In a bubble 210 wide a 200-wide line is full, far short of 500.
    const Line upper = line("In a bubble line", 0, 0, 200);
    const Line lower = line("wraps here", 0, 24, 100);
    EXPECT_EQ(fold({upper, lower}), (Groups{{0}, {1}}));
    EXPECT_EQ(fold({upper, lower}, 500, std::nullopt, [](const Line&) { return std::optional(210.0); }),
              (Groups{{0, 1}}));
    EXPECT_EQ(fold({upper, lower}, 500, std::nullopt, [](const Line&) { return std::nullopt; }),
              (Groups{{0}, {1}}));

    // The gap's colour must be each line's own background.
    const PixelRules::Color white = {255, 255, 255};
    const PixelRules::Color grey = {230, 230, 230};
    const Line onWhite = line("This is a long line that", 0, 0, 500, 20, white);
    const Line belowOnWhite = line("wraps here", 0, 24, 100, 20, white);
    const auto gapOf = [](PixelRules::Color c) { return [c](const QRectF&, const QRectF&) { return std::optional(c); }; };
    EXPECT_EQ(fold({onWhite, belowOnWhite}, 500, std::nullopt, {}, gapOf(white)), (Groups{{0, 1}}));
    EXPECT_EQ(fold({onWhite, belowOnWhite}, 500, std::nullopt, {}, gapOf(grey)), (Groups{{0}, {1}}));
    EXPECT_EQ(fold({onWhite, belowOnWhite}, 500, std::nullopt, {}, gapOf({250, 250, 250})), (Groups{{0, 1}}));
    EXPECT_EQ(fold({kFull, line("wraps here", 0, 24, 100)}, 500, std::nullopt, {}, gapOf(grey)), (Groups{{0, 1}}));

    // Ems of 100 and 50 pixels: apart at a ratio of 0.8, together without.
    const Line big = line("abcdefgh", 0, 0, 400);
    const Line small = line("abcdefgh", 0, 24, 200);
    EXPECT_EQ(fold({big, small}, 400), (Groups{{0, 1}}));
    EXPECT_EQ(fold({big, small}, 400, 0.8), (Groups{{0}, {1}}));
    EXPECT_EQ(fold({big, small}, 400, 0.5), (Groups{{0, 1}}));
    // Too short for an em size: the ratio does not apply.
    EXPECT_EQ(fold({line("abcdefgh", 0, 0, 400), line("ab", 0, 24, 20)}, 400, 0.8), (Groups{{0, 1}}));
}

const PixelRules::Color kBubble = {200, 230, 255};

// A white image with a bubble of kBubble.
QImage bubbleImage(const QRect& bubble, QSize size = {800, 200}) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.fillRect(bubble, QColor(kBubble[0], kBubble[1], kBubble[2]));
    return image;
}

TEST(ParagraphFoldTest, ContainerWidth) {
    // The line starts 10 pixels inside a bubble from x 40 to 440: the same
    // inset on the right leaves 380 pixels.
    const Line inBubble = line("hello world", 50, 40, 200, 20, kBubble);
    EXPECT_EQ(containerWidth(inBubble, bubbleImage(QRect(40, 20, 400, 60))), 380.0);
    struct Case {
        const char* what;
        Line line;
        QRect bubble;
    };
    const QList<Case> cases = {
        {"the line fills its bubble", inBubble, QRect(40, 20, 222, 60)},
        {"the bubble runs off the image", inBubble, QRect(40, 20, 760, 60)},
        {"the bubble starts at the image's edge", inBubble, QRect(0, 20, 440, 60)},
        {"not measured", line("hello world", 50, 40, 200), QRect(40, 20, 400, 60)},
        {"an inset past three line heights", line("hello world", 110, 40, 200, 20, kBubble), QRect(40, 20, 400, 60)},
        {"the line reaches the right edge", line("hello world", 600, 40, 200, 20, kBubble), QRect(40, 20, 700, 60)},
        {"no row inside the image", line("hello world", 50, 300, 200, 20, kBubble), QRect(40, 20, 400, 60)},
        {"an empty line", line("hello world", 50, 40, 0, 20, kBubble), QRect(40, 20, 400, 60)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(containerWidth(c.line, bubbleImage(c.bubble)), std::nullopt) << c.what;
}

TEST(ParagraphFoldTest, JoiningPieces) {
    struct Case {
        QStringList pieces;
        const char* joined;
    };
    const QList<Case> cases = {
        {{"exam-", "ple"}, "exam-ple"},
        {{"and/", "or"}, "and/or"},
        {{"page 1-", "2"}, "page 1-2"},
        {{"a -", "b"}, "a - b"},      // a hyphen after a blank
        {{"exam-", u("你好")}, "exam- 你好"},
        {{"exam-", "(x)"}, "exam- (x)"},
        {{"é-", "x"}, "é-x"},
        {{u("你好"), u("世界")}, "你好世界"},
        {{"", "a", "", "b"}, "a b"},
        {{}, ""},
        {{"-", "a"}, "- a"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(joinLines(c.pieces), u(c.joined)) << c.pieces.join('|').toStdString();
}

} // namespace
