#include "Zephlet/Reading/ReadingText.h"

#include <gtest/gtest.h>

namespace {

using namespace ReadingText;

// Whole-page observations on a 1000 x 1000 image, given in pixels with the
// origin top left, turned into the recogniser's normalised boxes (y up).
WholeLine observation(const QString& text, double x, double top, double w, double h,
                      std::optional<QString> second = std::nullopt, float confidence = 0.9f) {
    return {QRectF(x / 1000, 1 - (top + h) / 1000, w / 1000, h / 1000), text, second, confidence, false};
}

Merged merge(const QList<WholeLine>& lines, double maxGap = 1.0) {
    return mergeSegments(lines, 1000, 1000, 0.5, maxGap);
}

TEST(ReadingTextTest, MergeJoinsPiecesOfOneRowWithinTheGap) {
    // 40 px tall, 30 px apart (gap limit 40 px): one line; 41 px: apart.
    const Merged joined = merge({observation("Hello", 100, 100, 200, 40), observation("world", 330, 100, 100, 40)});
    ASSERT_EQ(joined.lines.size(), 1);
    EXPECT_EQ(joined.merged, 1);
    EXPECT_EQ(joined.lines[0].first, "Hello world");
    EXPECT_NEAR(joined.lines[0].box.width(), 0.33, 1e-9);
    EXPECT_EQ(merge({observation("Hello", 100, 100, 200, 40), observation("world", 341, 100, 100, 40)}).lines.size(),
              2);
}

TEST(ReadingTextTest, MergeKeepsApartWhatThePiecesForbid) {
    struct Case {
        const char* what;
        QList<WholeLine> lines;
    };
    const QList<Case> cases = {
        {"a lone bullet", {observation("•", 100, 100, 20, 40), observation("item", 125, 100, 100, 40)}},
        {"a tall single letter", {observation("A", 100, 100, 30, 60), observation("word", 135, 110, 100, 40)}},
        {"overlapping by more than half the narrower",
         {observation("abc", 100, 100, 100, 40), observation("def", 140, 100, 100, 40)}},
        {"different rows", {observation("abc", 100, 100, 100, 40), observation("def", 210, 150, 100, 40)}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(merge(c.lines).merged, 0) << c.what;
    // The veto keeps two otherwise joinable pieces apart.
    const auto vetoed = mergeSegments({observation("ab", 0, 0, 100, 40), observation("cd", 110, 0, 100, 40)}, 1000,
                                      1000, 0.5, 1.0, [](int, int) { return true; });
    EXPECT_EQ(vetoed.lines.size(), 2);
}

TEST(ReadingTextTest, MergeIsTransitiveOrdersByLeftEdgeAndFillsSecondCandidates) {
    // A-B and B-C join; A and C alone are too far apart.
    const Merged m =
        merge({observation("C", 300, 100, 80, 40, QString("c2"), 0.5f),
               observation("A", 100, 100, 80, 40, std::nullopt, 0.7f),
               observation("B", 200, 100, 80, 40, QString("b2"), 0.9f), observation("lower", 100, 300, 200, 40)});
    ASSERT_EQ(m.lines.size(), 2);
    EXPECT_EQ(m.merged, 1);
    EXPECT_EQ(m.lines[0].first, "A B C"); // the top line first
    EXPECT_EQ(m.lines[0].second, QString("A b2 c2"));
    EXPECT_FLOAT_EQ(m.lines[0].confidence, 0.5f);
    EXPECT_EQ(m.lines[1].first, "lower");
}

TEST(ReadingTextTest, CropPieceFilters) {
    // Normalised crop boxes of a 1024 x 40 crop (exact in binary): x in
    // pixels, full height.
    const auto box = [](double x, double w) { return QRectF(x / 1024, 0, w / 1024, 1); };
    EXPECT_EQ(dropContained({box(0, 300), box(10, 200), box(320, 100)}, {0, 1, 2}), QList<int>({0, 2}));
    EXPECT_EQ(dropContained({box(0, 100), box(60, 100)}, {0, 1}), QList<int>({0, 1}));

    // A leading bullet 30 px before a 40 px word goes (limit 20 px); at 20 px it stays.
    EXPECT_EQ(dropIsolatedSymbols({"•", "word"}, {box(0, 10), box(40, 100)}, 1024, 40, 0.5), QList<int>({1}));
    EXPECT_EQ(dropIsolatedSymbols({"•", "word"}, {box(0, 10), box(30, 100)}, 1024, 40, 0.5), QList<int>({0, 1}));
    EXPECT_EQ(dropIsolatedSymbols({"word", "1"}, {box(0, 100), box(300, 10)}, 1024, 40, 0.5), QList<int>({0, 1}));
    EXPECT_EQ(dropIsolatedSymbols({"word", "-"}, {box(0, 100), box(300, 10)}, 1024, 40, 0.5), QList<int>({0}));

    const QList<QRectF> overlapping = {box(0, 110), box(100, 100)}; // 10 px overlap
    EXPECT_EQ(droppingGhostI({"Hi", "l Hello"}, overlapping, 1024, 10), QStringList({"Hi", "Hello"}));
    EXPECT_EQ(droppingGhostI({"Hi", "l Hello"}, overlapping, 1024, 11), QStringList({"Hi", "l Hello"}));
    EXPECT_EQ(droppingGhostI({"Hi", "lamp"}, overlapping, 1024, 1), QStringList({"Hi", "lamp"}));
}

TEST(ReadingTextTest, JoinMedianUnionAndCharacterClasses) {
    EXPECT_EQ(joinSegmentTexts({"Price", "(", "12", ")"}), "Price (12)");
    EXPECT_EQ(joinSegmentTexts({"你好", "，", "世界"}), "你好， 世界");
    EXPECT_EQ(joinSegmentTexts({"", "a", "", "b."}), "a b.");
    EXPECT_EQ(median({3, 1, 2, 10}), 2.5);
    EXPECT_EQ(median({}), std::nullopt);
    EXPECT_EQ(unionRect({QRectF(0, 0, 1, 1), QRectF(5, 5, 1, 1)}), QRectF(0, 0, 6, 6));
    EXPECT_EQ(unionRect({}), std::nullopt);
    EXPECT_TRUE(isCJK("字"));
    EXPECT_TRUE(isCJK("、"));
    EXPECT_TRUE(isCJK("Ａ"));
    EXPECT_FALSE(isCJK("한"));
    EXPECT_EQ(trimmingBlanks(" \tab \n\t "), "ab \n");
}

// Pieces as recognition boxes them on screens users have: a label whose
// descenders reach below its shortcut, a name with an accent and a
// descender beside a smaller time, mirrored Arabic menus with Latin
// shortcuts, and rows so close that their boxes touch.
TEST(ReadingTextTest, PiecesSharingARowAreReadInItsDirection) {
    struct Piece {
        QString text;
        QRectF rect; // pixels, y down
    };
    struct Case {
        const char* what;
        QList<Piece> pieces;
        QStringList expected;
    };
    const QList<Case> cases = {
        {"a menu",
         {{"Ctrl+S", {400, 100, 60, 18}},
          {"Save Page As…", {20, 102, 130, 22}},
          {"Ctrl+P", {400, 130, 60, 18}},
          {"Print…", {20, 132, 60, 22}}},
         {"Save Page As…", "Ctrl+S", "Print…", "Ctrl+P"}},
        {"a time beside its name",
         {{"12:18", {300, 98, 40, 14}}, {"Jóhanna", {10, 97, 90, 24}}, {"See you at noon", {10, 124, 200, 20}}},
         {"Jóhanna", "12:18", "See you at noon"}},
        {"an Arabic menu, mirrored",
         {{"Ctrl+O", {20, 100, 60, 18}},
          {"فتح", {380, 101, 40, 22}},
          {"Ctrl+S", {20, 130, 60, 18}},
          {"حفظ باسم", {330, 131, 90, 22}},
          {"خروج", {370, 160, 50, 22}}},
         {"فتح", "Ctrl+O", "حفظ باسم", "Ctrl+S", "خروج"}},
        {"an Arabic row of two words",
         {{"مرحبا", {10, 100, 80, 20}}, {"بكم", {200, 100, 60, 20}}},
         {"بكم", "مرحبا"}},
        {"lines whose boxes touch stay rows of their own",
         {{"second line", {10, 118, 200, 22}}, {"first line", {200, 100, 200, 22}}},
         {"first line", "second line"}},
        {"panes side by side",
         {{"right one", {300, 100, 100, 20}}, {"left one", {10, 104, 100, 20}}, {"right two", {300, 130, 100, 20}}},
         {"left one", "right one", "right two"}},
    };
    for (const Case& c : cases) {
        QList<QRectF> rects;
        QStringList texts;
        for (const Piece& piece : c.pieces) {
            rects.append(piece.rect);
            texts.append(piece.text);
        }
        QStringList read;
        for (const int k : readingOrder(rects, texts))
            read.append(texts[k]);
        EXPECT_EQ(read, c.expected) << c.what;

        // The recogniser's observations (y up) come out in the same order,
        // and so do the lines they are merged into.
        QList<WholeLine> observations;
        for (const Piece& piece : c.pieces)
            observations.append(observation(piece.text, piece.rect.x(), piece.rect.y(), piece.rect.width(),
                                            piece.rect.height()));
        QStringList whole;
        for (const WholeLine& line : inReadingOrder(observations))
            whole.append(line.first);
        EXPECT_EQ(whole, c.expected) << c.what;
    }
    EXPECT_TRUE(readsRightToLeft("حفظ باسم Ctrl"));
    EXPECT_FALSE(readsRightToLeft("Ctrl+S"));
    EXPECT_FALSE(readsRightToLeft("12:18"));
}

TEST(ReadingTextTest, MergedPiecesOfAnArabicLineJoinRightToLeft) {
    const Merged m = merge({observation("مرحبا", 100, 100, 80, 40), observation("بكم", 200, 100, 80, 40)});
    ASSERT_EQ(m.lines.size(), 1);
    EXPECT_EQ(m.lines[0].first, "بكم مرحبا");
}

} // namespace
