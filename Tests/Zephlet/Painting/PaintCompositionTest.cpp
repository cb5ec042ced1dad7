#include <QTextImageFormat>

#include "Zephlet/Painting/PaintTestSupport.h"

namespace {

using namespace PaintLayout;

class PaintCompositionTest : public PaintFontTest {};

// The paragraph spacing the character at `index` opens with (0 when none).
double spacingAt(const PaintText& text, qsizetype index) {
    return text.formatAt(index).property(PaintText::spacingBeforeProperty).toDouble();
}

TEST_F(PaintCompositionTest, AShortOneLineTranslationKeepsTheLineFrame) {
    const double l = lineHeight(16);
    const Segment s = line(QStringLiteral("a"), {10, 20, 300, l});
    const PaintBlock b = block({s}, {{s.id, QStringLiteral("Hi")}}, 16, {s}, 1000);
    EXPECT_EQ(b.rect, s.frame);
    EXPECT_EQ(b.textShift, 0);
    EXPECT_FALSE(b.truncated);
    EXPECT_EQ(b.text.string(), QStringLiteral("Hi"));
}

TEST_F(PaintCompositionTest, TextUpToAQuarterOfTheSizeTooTallIsShiftedNotCut) {
    const double l = lineHeight(16);
    // The line's box is 4 points (a quarter of 16) lower than one line.
    const Segment s = line(QStringLiteral("a"), {0, 0, 300, l - 4});
    const PaintBlock b = block({s}, {{s.id, QStringLiteral("Hi")}}, 16, {s}, 1000);
    EXPECT_FALSE(b.truncated);
    EXPECT_EQ(b.rect.height(), l - 4);
    EXPECT_EQ(b.textShift, 4);
    // One more point is too much: the text is cut.
    const Segment lower = line(QStringLiteral("a"), {0, 0, 300, l - 5});
    EXPECT_TRUE(block({lower}, {{s.id, QStringLiteral("Hi")}}, 16, {lower}, 1000).truncated);
}

// A font with tall lines (a CJK font, here standing in for the Chinese the
// test font lacks) still shows the translation on a line of the source's
// height, set a little smaller; text in the usual font keeps its size.
TEST_F(PaintCompositionTest, TallLinedFontsAreSetSmallerNotCut) {
    const double l = lineHeight(16);
    const Segment s = line(QStringLiteral("a"), {10, 20, 300, l});
    const PaintBlock chinese = block({s}, {{s.id, QStringLiteral("你好，世界")}}, 16, {s}, 1000);
    EXPECT_FALSE(chinese.truncated);
    EXPECT_EQ(chinese.text.string(), QStringLiteral("你好，世界"));
    EXPECT_LT(chinese.fontSize, 16);
    EXPECT_GT(chinese.fontSize, 12);
    EXPECT_EQ(block({s}, {{s.id, QStringLiteral("Hello")}}, 16, {s}, 1000).fontSize, 16);

    PaintFont::setFamilyForTesting(QStringLiteral("Noto Sans CJK SC"));
    const PaintBlock latin = block({s}, {{s.id, QStringLiteral("Hello world")}}, 16, {s}, 1000);
    EXPECT_FALSE(latin.truncated);
    EXPECT_EQ(latin.text.string(), QStringLiteral("Hello world"));
}

// The line kept per font stands for a measurement of the text itself:
// where it is given it is that text's line at every size and weight, and
// a text the font cannot draw whole (Chinese, Devanagari, a line break, a
// kept piece's picture) is measured itself.
TEST_F(PaintCompositionTest, AOneFontLineIsTheTextsOwnLineAndOtherTextsAreMeasured) {
    struct Case {
        QString text;
        bool oneFont;
    };
    const QList<Case> cases = {
        {QStringLiteral("See you at three"), true},
        {QStringLiteral("¡Buenos días, señor!"), true},
        {QString::fromUtf16(u"مرحبا بالعالم"), true},
        {QStringLiteral("Привет, мир"), true},
        {QString::fromUtf16(u"今天下午三点"), false},
        {QString::fromUtf16(u"Meet 今天 at three"), false},
        {QString::fromUtf16(u"Done 😀"), true}, // the test font draws this one
        {QString::fromUtf16(u"Hello नमस्ते"), false},
        {QStringLiteral("two\nlines"), false},
    };
    for (const double size : {9.0, 16.0, 31.5})
        for (const bool bold : {false, true})
            for (const Case& c : cases) {
                SCOPED_TRACE(QStringLiteral("%1 at %2%3").arg(c.text).arg(size).arg(bold ? " bold" : "").toStdString());
                Segment s = line(QStringLiteral("a"), {0, 0, 300, 20});
                const PaintText text = compose({s}, {{s.id, c.text}}, size, bold, 1e6, true);
                const std::optional<double> kept = text.oneFontLineHeight();
                EXPECT_EQ(kept.has_value(), c.oneFont);
                // Measured afresh: a copy made from scratch keeps nothing.
                const PaintText fresh = compose({s}, {{s.id, c.text + QStringLiteral(" ")}}, size, bold, 1e6, true);
                if (kept) {
                    EXPECT_EQ(*kept, fresh.height(1e6));
                }
            }
    Segment s = line(QStringLiteral("a"), {0, 0, 300, 20}, 20);
    QImage pixels(30, 10, QImage::Format_ARGB32);
    pixels.fill(Qt::red);
    s.keep = {{QStringLiteral("X-42"), QRectF(50, 5, 15, 10), pixels}};
    const PaintText pictured = compose({s}, {{s.id, QStringLiteral("Code ⟦1⟧ ok")}}, 16, false, 1e6, true);
    ASSERT_EQ(pictured.imageCount(), 1);
    EXPECT_FALSE(pictured.oneFontLineHeight());
}

TEST_F(PaintCompositionTest, ABlockGrowsOnlyDownToTheNextTextLessATenthOfALine) {
    const double l = lineHeight(16);
    Segment s = line(QStringLiteral("a"), {0, 0, 60, l});
    s.roomBelow = 500;
    const Segment below = line(QStringLiteral("b"), {0, l + 30, 60, l});
    const QString text = QStringLiteral("one two three four five six seven eight nine ten eleven twelve");
    const PaintBlock b = block({s}, {{s.id, text}}, 16, {s, below}, 1000);
    EXPECT_TRUE(b.truncated);
    EXPECT_GT(b.rect.height(), l);
    EXPECT_LE(b.rect.bottom(), below.frame.top() - 0.1 * l);
    // Text beside the block does not limit it; the bottom of the content
    // does.
    const Segment beside = line(QStringLiteral("c"), {60, l + 30, 60, l});
    EXPECT_GT(block({s}, {{s.id, text}}, 16, {s, beside}, 1000).rect.bottom(), l + 30);
    EXPECT_LE(block({s}, {{s.id, text}}, 16, {s}, l + 10).rect.bottom(), l + 10 - 0.1 * l);
}

TEST_F(PaintCompositionTest, SpacingBetweenMembersFollowsTheSourceLines) {
    const double l = lineHeight(16);
    const Segment a = line(QStringLiteral("a"), {0, 0, 300, l});
    const Segment b = line(QStringLiteral("b"), {0, l + 8, 300, 14}, 14);
    const QHash<QString, QString> t = {{a.id, QStringLiteral("First")}, {b.id, QStringLiteral("Second")}};
    const PaintText small = compose({a, b}, t, 16, false, 300, true);
    EXPECT_EQ(small.string(), QStringLiteral("First\nSecond"));
    EXPECT_EQ(spacingAt(small, 6), 8);
    EXPECT_EQ(small.height(300), 2 * l + 8);

    // A 5-point gap under a 14-point line is under half a line: dropped
    // when room is short, kept otherwise.
    const Segment c = line(QStringLiteral("b"), {0, l + 5, 300, 14}, 14);
    EXPECT_EQ(spacingAt(compose({a, c}, t, 16, false, 300, false), 6), 0);
    EXPECT_EQ(spacingAt(compose({a, c}, t, 16, false, 300, true), 6), 5);
    // Nothing composed before the first member: no spacing there.
    const Segment lowFirst = line(QStringLiteral("a"), {0, 40, 300, l});
    EXPECT_EQ(spacingAt(compose({lowFirst}, t, 16, false, 300, true), 0), 0);
}

TEST_F(PaintCompositionTest, PlaceholdersShowTheirKeptPiecesOrNothing) {
    const double l = lineHeight(16);
    Segment s = line(QStringLiteral("a"), {0, 0, 400, 20}, 20);
    QImage pixels(30, 10, QImage::Format_ARGB32);
    pixels.fill(Qt::red);
    s.keep = {{QStringLiteral("X-42"), QRectF(50, 5, 15, 10), pixels}};
    const struct {
        const char* name;
        QString translation;
        QString text;
        QString full;
        qsizetype images;
    } cases[] = {
        {"first piece as picture", QStringLiteral("code ⟦1⟧ here"), QStringLiteral("code \uFFFC here"),
         QStringLiteral("code X-42 here"), 1},
        {"spaces and the other brackets", QStringLiteral("code 〚 1 〛!"), QStringLiteral("code \uFFFC!"),
         QStringLiteral("code X-42!"), 1},
        {"no second piece", QStringLiteral("code ⟦2⟧ here"), QStringLiteral("code  here"),
         QStringLiteral("code  here"), 0},
        {"number too large", QStringLiteral("a⟦99999999999999999999⟧b"), QStringLiteral("ab"), QStringLiteral("ab"), 0},
        {"zero", QStringLiteral("a⟦0⟧b"), QStringLiteral("ab"), QStringLiteral("ab"), 0},
    };
    for (const auto& c : cases) {
        const PaintBlock b = block({s}, {{s.id, c.translation}}, 16, {s}, 1000);
        EXPECT_EQ(b.text.string(), c.text) << c.name;
        EXPECT_EQ(b.fullText, c.full) << c.name;
        EXPECT_EQ(b.translation, c.translation) << c.name;
        EXPECT_EQ(b.text.imageCount(), c.images) << c.name;
    }
    // The picture is scaled from the source size (0.9 x 20 = 18) to the
    // block's: 10 points x 16/18 high, twice that wide.
    const PaintText text = compose({s}, {{s.id, QStringLiteral("⟦1⟧")}}, 16, false, 400, true);
    const QTextImageFormat image = text.formatAt(0).toImageFormat();
    EXPECT_NEAR(image.height(), 10 * 16.0 / 18, 1e-9);
    EXPECT_NEAR(image.width(), 30 * 16.0 / 18, 1e-9);
    EXPECT_EQ(text.formatAt(0).property(keptText).toString(), QStringLiteral("X-42"));
    (void)l;
}

TEST_F(PaintCompositionTest, KeptPiecesThatCannotBeShownAsPictures) {
    Segment s = line(QStringLiteral("a"), {0, 0, 400, 20}, 20);
    QImage onePixel(8, 1, QImage::Format_ARGB32);
    onePixel.fill(Qt::blue);
    QImage tall(2, 20000, QImage::Format_ARGB32);
    tall.fill(Qt::blue);
    s.keep = {{QStringLiteral("NOIMG"), QRectF(0, 0, 10, 10), std::nullopt},
              {QStringLiteral("ONE"), QRectF(0, 0, 8, 9), onePixel},
              {QStringLiteral("TALL"), QRectF(0, 0, 2, 18), tall},
              {QStringLiteral("FLAT"), QRectF(0, 0, 2, 0), onePixel}};
    const PaintText text = compose({s}, {{s.id, QStringLiteral("⟦1⟧⟦2⟧⟦3⟧⟦4⟧")}}, 18, false, 400, true);
    EXPECT_EQ(text.string(), QStringLiteral("NOIMG\uFFFC\uFFFC\uFFFC"));
    // An image under 2 pixels high scales as if 1 pixel high.
    EXPECT_NEAR(text.formatAt(5).toImageFormat().width(), 8 * 9.0, 1e-9);
    EXPECT_NEAR(text.formatAt(6).toImageFormat().height(), 18, 1e-9);
    // A piece of no height takes the font's height.
    EXPECT_GT(text.formatAt(7).toImageFormat().height(), 10);
}

TEST_F(PaintCompositionTest, TruncationCutsWholeCharactersAndNoTrailingBlank) {
    const double l = lineHeight(16);
    const struct {
        const char* name;
        QString text;
    } cases[] = {
        {"emoji", QStringLiteral("ab 👩‍👩‍👧‍👦👩‍👩‍👧‍👦👩‍👩‍👧‍👦👩‍👩‍👧‍👦👩‍👩‍👧‍👦👩‍👩‍👧‍👦👩‍👩‍👧‍👦 cd")},
        {"combining marks", QStringLiteral("e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301")},
        {"blanks", QStringLiteral("aa      bb      cc      dd      ee      ff      gg")},
    };
    for (const auto& c : cases) {
        Segment s = line(QStringLiteral("a"), {0, 0, 300, l});
        s.text = c.text;
        PaintText full = compose({s}, {{s.id, c.text}}, 16, false, 300, true);
        for (double width : {20.0, 40.0, 60.0, 90.0}) {
            const QString cut = truncated(full, width, l).string();
            ASSERT_TRUE(cut.endsWith(ellipsis)) << c.name;
            const QString kept = cut.chopped(1);
            EXPECT_TRUE(c.text.startsWith(kept)) << c.name;
            // The cut lies on a character boundary.
            EXPECT_EQ(QStringView(c.text).left(kept.size()).toString(), kept);
            if (!kept.isEmpty()) {
                EXPECT_FALSE(kept.back().isSpace()) << c.name << width;
                EXPECT_FALSE(kept.back().isHighSurrogate()) << c.name;
                const QChar next = c.text.at(kept.size());
                EXPECT_FALSE(next.isLowSurrogate() || next.category() == QChar::Mark_NonSpacing ||
                             next.unicode() == 0x200D)
                    << c.name << width;
            }
            EXPECT_LE(truncated(full, width, l).height(width), l);
        }
    }
    // Nothing fits: the ellipsis alone; an empty text too.
    Segment s = line(QStringLiteral("a"), {0, 0, 300, l});
    EXPECT_EQ(truncated(compose({s}, {{s.id, QStringLiteral("abc")}}, 16, false, 300, true), 300, 2).string(),
              QString(ellipsis));
    EXPECT_EQ(truncated(PaintText(), 300, 100).string(), QString(ellipsis));
}

TEST_F(PaintCompositionTest, WidensIntoMeasuredRoomButNeverForRightToLeftText) {
    const double l = lineHeight(16);
    Segment s = line(QStringLiteral("a"), {0, 0, 60, l});
    s.space = QRectF(0, 0, 400, l);
    const QString latin = QStringLiteral("a longer translation");
    const PaintBlock wide = block({s}, {{s.id, latin}}, 16, {s}, 1000);
    EXPECT_FALSE(wide.truncated);
    EXPECT_GT(wide.rect.width(), 60);
    // Only as far as the text needs.
    EXPECT_LT(wide.rect.width(), 400 - 0.5 * l);
    EXPECT_EQ(wide.rect.width(), wide.text.usedWidth(400 - 0.5 * l) + 1);

    for (const QString& rtl : {QStringLiteral("תרגום ארוך יותר של השורה"), QStringLiteral("ترجمة أطول للسطر")}) {
        const PaintBlock b = block({s}, {{s.id, rtl}}, 16, {s}, 1000);
        EXPECT_EQ(b.rect.width(), 60);
    }
    // A line without measured room is never widened.
    Segment unmeasured = s;
    unmeasured.space = QRectF();
    EXPECT_EQ(block({unmeasured}, {{s.id, latin}}, 16, {unmeasured}, 1000).rect.width(), 60);
    EXPECT_TRUE(rightToLeft(QStringLiteral("abc \u05D0")));
    EXPECT_TRUE(rightToLeft(QStringLiteral("\uFEFC")));
    EXPECT_FALSE(rightToLeft(QStringLiteral("abc 中文")));
}

TEST_F(PaintCompositionTest, EqualityIgnoresTheLaidOutAndPlainText) {
    PaintBlock a;
    a.id = QStringLiteral("x");
    a.translation = QStringLiteral("t");
    a.keep = {{QStringLiteral("K"), QRectF(0, 0, 2, 2), QImage(2, 2, QImage::Format_ARGB32)}};
    PaintBlock b = a;
    b.text.append(QStringLiteral("other"), {});
    b.fullText = QStringLiteral("other");
    b.keep[0].image = QImage(4, 4, QImage::Format_RGB32);
    EXPECT_EQ(a, b);
    b.translation = QStringLiteral("u");
    EXPECT_NE(a, b);
    PaintBlock c = a;
    c.colors = SegmentColors{{1, 2, 3}, {4, 5, 6}};
    EXPECT_NE(a, c);
    EXPECT_EQ(PaintTypography({{{QStringLiteral("a"), 12.0}}, {}}), PaintTypography({{{QStringLiteral("a"), 12.0}}, {}}));
}

} // namespace
