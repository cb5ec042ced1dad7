/*
 * Exercises the step from positioned source lines and their translations to the blocks that get
 * painted. Lines are first gathered into paragraphs, each paragraph becomes a block, and a block
 * that cuts its text or collides with an earlier one is retried with fewer lines or less room. The
 * id of a block names its lines joined by a plus sign, so most expectations compare id lists such
 * as a+b and c. The rules for joining, grouping and overlap are also called directly, with values
 * on both sides of each limit.
 */
#include <cmath>
#include <limits>

#include "Zephlet/Painting/PaintTestSupport.h"

namespace {

using namespace PaintLayout;

// Adds ready-made paragraphs and an overlong translation to the font fixture, so a test can choose
// which line overflows.
class PaintLayoutTest : public PaintFontTest {
protected:
    // A paragraph of lines one line height plus 4 points apart, each with
    // measured room across the paragraph's width down to the next line.
    QList<Segment> paragraph(const QStringList& names, double l, double width = 300) {
        QList<Segment> out;
        for (qsizetype i = 0; i < names.size(); ++i) {
            Segment s = line(names[i], {0, i * (l + 4), width, l});
            s.space = QRectF(0, i * (l + 4), width, l + 4);
            out.append(s);
        }
        return out;
    }
    const QString longText = QStringLiteral("a translation much too long to fit on the single line of its source text here");
};

TEST_F(PaintLayoutTest, NothingToPaint) {
    const Segment narrow = line(QStringLiteral("n"), {0, 0, 0.5, 20});
    const Segment nan = line(QStringLiteral("x"), {0, 0, std::nan(""), 20});
    const Segment plain = line(QStringLiteral("p"), {0, 30, 100, 20});
    EXPECT_TRUE(layout({}, {}, {800, 600}).isEmpty());
    // Both segments have a translation, so only their frames can be the reason that nothing is
    // painted.
    EXPECT_TRUE(layout({narrow, nan}, {{narrow.id, QStringLiteral("a")}, {nan.id, QStringLiteral("b")}}, {800, 600}).isEmpty());
    // An empty translation leaves its segment unpainted beside painted ones.
    const QList<PaintBlock> blocks =
        layout({plain, line(QStringLiteral("q"), {0, 90, 100, 20})}, {{QStringLiteral("p"), QString()}, {QStringLiteral("q"), QStringLiteral("b")}}, {800, 600});
    EXPECT_EQ(ids(blocks), QStringList{QStringLiteral("q")});
}

// Without a tie-break on the id, lines at the same position would come out in the order they were
// passed in.
TEST_F(PaintLayoutTest, EqualPositionsAreOrderedByID) {
    const Segment b = line(QStringLiteral("b"), {0, 0, 100, 20});
    const Segment a = line(QStringLiteral("a"), {0, 0, 100, 20});
    const QHash<QString, QString> t = {{a.id, QStringLiteral("A")}, {b.id, QStringLiteral("B")}};
    EXPECT_EQ(ids(layout({b, a}, t, {800, 600}, 12)), ids(layout({a, b}, t, {800, 600}, 12)));
    EXPECT_EQ(ids(layout({b, a}, t, {800, 600}, 12)).first(), QStringLiteral("a"));
}

// Lines are taken off the end of a paragraph until its text fits, and the lines taken off start
// over as a paragraph of their own. When only c is too long, a+b+c is cut, a+b fits, and c is left
// to its own block. A single line cannot shrink further, so it is kept even when its text is cut.
TEST_F(PaintLayoutTest, ATruncatedParagraphShrinksFromItsEnd) {
    // Measured at the same size that is passed to layout, so a short text fits its line exactly.
    const double l = lineHeight(16);
    const QList<Segment> p = paragraph({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}, l);
    const QString s = QStringLiteral("Short");
    const struct {
        const char* name;
        QHash<QString, QString> translations;
        QStringList expected;
    } cases[] = {
        {"all fit", {{"a", s}, {"b", s}, {"c", s}}, {"a+b+c"}},
        {"third too long: two lines, then one", {{"a", s}, {"b", s}, {"c", longText}}, {"a+b", "c"}},
        {"second too long: one by one", {{"a", s}, {"b", longText}, {"c", longText}}, {"a", "b", "c"}},
    };
    for (const auto& c : cases) {
        const QList<PaintBlock> blocks = layout(p, c.translations, {800, 600}, 16);
        EXPECT_EQ(ids(blocks), c.expected) << c.name;
    }
}

TEST_F(PaintLayoutTest, ALineThatCannotBePlacedGetsItsOwnBoxAnyway) {
    // Two lines read on top of each other: the second one's block overlaps
    // the first's, still it gets one.
    const Segment a = line(QStringLiteral("a"), {0, 0, 200, 30});
    // The frames share 195 by 25 points, far more than a quarter of a 30-point line, so b can only
    // get its block through the fallback.
    const Segment b = line(QStringLiteral("b"), {5, 5, 200, 30});
    const QList<PaintBlock> blocks = layout({a, b}, {{a.id, QStringLiteral("A")}, {b.id, QStringLiteral("B")}}, {800, 600}, 12);
    ASSERT_EQ(ids(blocks), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    // The fallback keeps the line where it was read instead of moving it clear of the first block.
    EXPECT_EQ(blocks[1].rect.topLeft(), QPointF(5, 5));

    // A check that refuses every block: each line gets the block of its own
    // box, no widening, no room below.
    Segment roomy = line(QStringLiteral("r"), {0, 100, 60, 30});
    roomy.space = QRectF(0, 100, 400, 200);
    roomy.roomBelow = 100;
    int asked = 0;
    // The callback decides whether a block may be placed. The text is far too long for 60 points,
    // so any room still in use would show up as a larger rectangle.
    const QList<PaintBlock> forced = layout({roomy}, {{roomy.id, longText}}, {800, 600}, 12,
                                            [&](const PaintBlock&, const QList<Segment>&) {
                                                ++asked;
                                                return false;
                                            });
    ASSERT_EQ(forced.size(), 1);
    // Equal to the frame although 400 points of width and 100 points below were on offer.
    EXPECT_EQ(forced[0].rect, roomy.frame);
    EXPECT_TRUE(forced[0].truncated);
    EXPECT_EQ(asked, 2); // as read, then without its room; the forced one is not asked
}

TEST_F(PaintLayoutTest, OverlapWithinAQuarterLineIsAllowed) {
    const Segment a = line(QStringLiteral("a"), {0, 0, 100, 20});
    PaintBlock placed;
    placed.rect = QRectF(0, 0, 100, 20);
    // The tolerance is a quarter of the 20-point line, 5 points, and staying within it in one
    // direction is enough. At (95, 0) the rectangles share the full height but only 5 points
    // across, so they count as clear; at (94, 5) they share 6 across and 15 down, over the limit
    // both ways.
    const struct {
        QRectF rect;
        bool clear;
    } cases[] = {
        {{0, 20, 100, 20}, true},   // touching
        {{0, 15, 100, 20}, true},   // 5 points down: exactly the tolerance
        {{0, 14, 100, 20}, false},  // 6 points
        {{95, 0, 100, 20}, true},   // 5 points across
        {{94, 5, 100, 20}, false},
    };
    for (const auto& c : cases) {
        PaintBlock b;
        b.rect = c.rect;
        EXPECT_EQ(clear(b, {a}, {placed}), c.clear) << c.rect.x() << "," << c.rect.y();
    }
    // Small lines still allow one point.
    const Segment tiny = line(QStringLiteral("t"), {0, 0, 100, 2});
    // A quarter of the 2-point line would be only 0.5, yet the rectangles overlap by one point,
    // from 19 to 20, so this passes only through the one-point minimum.
    PaintBlock b;
    b.rect = QRectF(0, 19, 100, 20);
    EXPECT_TRUE(clear(b, {tiny}, {placed}));
    // With no line to take a tolerance from, the minimum still applies.
    EXPECT_TRUE(clear(b, {}, {placed}));
}

// Nothing of the text fits a height of 2 points at size 16, so only the ellipsis would be left,
// and a block that shows no word of the translation is not worth painting.
TEST_F(PaintLayoutTest, ABlockShowingOnlyTheEllipsisIsDropped) {
    const Segment flat = line(QStringLiteral("f"), {0, 0, 200, 2});
    EXPECT_TRUE(layout({flat}, {{flat.id, QStringLiteral("text")}}, {800, 600}, 16).isEmpty());
}

TEST_F(PaintLayoutTest, JoiningLines) {
    const double l = 20;
    // The room always spans 0 to 300 whatever the frame's x and width, so a short or indented line
    // is judged by its frame and not by missing room.
    auto at = [&](const QString& id, double x, double y, double w) {
        Segment s = line(id, {x, y, w, l});
        s.space = QRectF(0, y, 300, 64); // room down to two lines below
        return s;
    };
    const Segment top = at(QStringLiteral("a"), 0, 0, 300);
    // With 20-point lines the limits are 8 points of indent, 40 points of gap (60 - 20, two lines)
    // and 5 points of overlap (20 - 15, a quarter line). Each is tried at the limit and one point
    // past it.
    const struct {
        const char* name;
        Segment next;
        QList<Segment> others;
        bool joins;
    } cases[] = {
        {"next line", at(QStringLiteral("b"), 0, 24, 300), {}, true},
        {"indented 8", at(QStringLiteral("b"), 8, 24, 292), {}, true},
        {"indented 9", at(QStringLiteral("b"), 9, 24, 291), {}, false},
        {"two lines below", at(QStringLiteral("b"), 0, 60, 300), {}, true},
        {"further", at(QStringLiteral("b"), 0, 61, 300), {}, false},
        {"overlapping a quarter line", at(QStringLiteral("b"), 0, 15, 300), {}, true},
        {"overlapping more", at(QStringLiteral("b"), 0, 14, 300), {}, false},
        {"short line", at(QStringLiteral("b"), 0, 24, 80), {}, true},
        {"short line with a word in the gap", at(QStringLiteral("b"), 0, 24, 80),
         {line(QStringLiteral("x"), {120, 24, 30, 20})}, false},
        {"word touching the gap only at its inset edge", at(QStringLiteral("b"), 0, 24, 80),
         {line(QStringLiteral("x"), {301, 24, 30, 20})}, true},
    };
    for (const auto& c : cases) {
        // The list also holds the line itself and the paragraph above it, so these must not count
        // as words standing in the gap.
        QList<Segment> among = {top, c.next};
        among += c.others;
        EXPECT_EQ(joins(c.next, {top}, among), c.joins) << c.name;
    }
    // A line whose room was never measured stays alone, even at a position that joins in the table
    // above.
    Segment unmeasured = at(QStringLiteral("b"), 0, 24, 300);
    unmeasured.space = QRectF();
    EXPECT_FALSE(joins(unmeasured, {top}, {top, unmeasured}));
    // The room ends at 290, short of the 300 that the line above reaches, so the line is refused
    // although its frame is that of the first case.
    Segment shortRoom = at(QStringLiteral("b"), 0, 24, 300);
    shortRoom.space = QRectF(0, 24, 290, 24);
    EXPECT_FALSE(joins(shortRoom, {top}, {top, shortRoom}));
    // An empty paragraph has no last line to compare with, and the answer must be no.
    EXPECT_FALSE(joins(top, {}, {top}));
}

TEST_F(PaintLayoutTest, GroupsJoinOlderParagraphsAndRespectTypography) {
    auto at = [](const QString& id, double x, double y) {
        Segment s = line(id, {x, y, 100, 20});
        s.space = QRectF(x, y, 100, 24);
        return s;
    };
    // Two columns read line by line: each line joins its own column.
    const QList<Segment> columns = {at("a1", 0, 0), at("b1", 200, 0), at("a2", 0, 24), at("b2", 200, 24)};
    QList<QStringList> got;
    for (const QList<Segment>& p : groups(columns, columns)) {
        QStringList names;
        for (const Segment& s : p) names.append(s.id);
        got.append(names);
    }
    EXPECT_EQ(got, (QList<QStringList>{{"a1", "a2"}, {"b1", "b2"}}));

    const QList<Segment> two = {at("a", 0, 0), at("b", 0, 24)};
    const struct {
        const char* name;
        std::optional<PaintTypography> typography;
        qsizetype paragraphs;
    } cases[] = {
        {"none", std::nullopt, 1},
        {"same sizes", PaintTypography{{{"a", 12.0}, {"b", 12.0}}, {}}, 1},
        {"different sizes", PaintTypography{{{"a", 12.0}, {"b", 14.0}}, {}}, 2},
        {"one size missing", PaintTypography{{{"a", 12.0}}, {}}, 2},
        {"bold beside regular", PaintTypography{{}, {"b"}}, 2},
        {"both bold", PaintTypography{{}, {"a", "b"}}, 1},
    };
    // When a typography is given, two lines join only if their sizes and weights agree. A size
    // known for one line but not the other counts as a difference; sizes missing for both do not,
    // as the case with both bold shows.
    for (const auto& c : cases) EXPECT_EQ(groups(two, two, c.typography).size(), c.paragraphs) << c.name;

    // The typography's size and weight reach the block.
    const QList<PaintBlock> blocks = layout(two, {{"a", "A"}, {"b", "B"}}, {800, 600}, 12,
                                            {}, PaintTypography{{{"a", 13.0}, {"b", 17.0}}, {"b"}});
    // The two lines would form one block without the typography. Asserting the count first also
    // protects the indexing below.
    ASSERT_EQ(blocks.size(), 2);
    // The size given for the line wins over the 12 requested for the whole layout.
    EXPECT_EQ(blocks[0].fontSize, 13);
    EXPECT_EQ(blocks[1].fontSize, 17);
    EXPECT_TRUE(blocks[1].text.formatAt(0).font().bold());
    EXPECT_FALSE(blocks[0].text.formatAt(0).font().bold());
}

TEST_F(PaintLayoutTest, BadInputNeitherCrashesNorHangs) {
    const double inf = std::numeric_limits<double>::infinity();
    // The order matters, because the kept piece below is attached by index to the sixth entry. The
    // last two entries have sound frames but a line height that is NaN or negative.
    QList<Segment> segments = {
        line(QStringLiteral("nan"), {std::nan(""), 0, 100, 20}),
        line(QStringLiteral("inf"), {0, 0, inf, 20}),
        line(QStringLiteral("neg"), {0, 0, -50, 20}),
        line(QStringLiteral("huge"), {0, 40, 1e9, 20}),
        line(QStringLiteral("tall"), {0, 100, 200, 1e9}),
        line(QStringLiteral("nul"), {0, 200, 200, 20}),
        line(QStringLiteral("surrogate"), {0, 240, 200, 20}, std::nan("")),
        line(QStringLiteral("long"), {0, 280, 200, 20}, -5),
    };
    QImage img(3, 3, QImage::Format_ARGB32);
    img.fill(Qt::black);
    // A 3-pixel picture that claims a billion points a side drives the picture scaling to extreme
    // values.
    segments[5].keep = {{QStringLiteral("K"), QRectF(0, 0, 1e9, 1e9), img}};
    QHash<QString, QString> t;
    for (const Segment& s : segments) t.insert(s.id, QStringLiteral("text ⟦1⟧"));
    t[QStringLiteral("nul")] = QString::fromUtf8("a\0b\xE2\x9F\xA6" "1\xE2\x9F\xA7", 9);
    // A high surrogate without its low half is not valid UTF-16 and must not reach the painted
    // text.
    t[QStringLiteral("surrogate")] = QStringLiteral("x") + QChar(0xD800) + QStringLiteral("y");
    t[QStringLiteral("long")] = QString(100000, u'w');
    // The second pass has a content area of no size, which leaves no room below any line. That
    // both calls return at all is part of the test.
    for (const QSizeF size : {QSizeF(800, 600), QSizeF(0, 0)}) {
        const QList<PaintBlock> blocks = layout(segments, t, size);
        t.remove(QStringLiteral("long")); // once is enough, and it is slow
        QStringList got = ids(blocks);
        got.sort();
        // Frames that are not finite or not at least one point wide are
        // dropped; the others are painted or dropped by the rules.
        EXPECT_FALSE(got.contains(QStringLiteral("nan")));
        EXPECT_FALSE(got.contains(QStringLiteral("inf")));
        EXPECT_FALSE(got.contains(QStringLiteral("neg")));
        for (const PaintBlock& b : blocks) EXPECT_FALSE(b.text.string().contains(QChar(0))) << qPrintable(b.id);
        for (const PaintBlock& b : blocks) {
            const QString text = b.text.string();
            for (qsizetype i = 0; i < text.size(); ++i) {
                // A proper pair is allowed, and the extra step passes over its low half, which
                // would otherwise be reported as a lone surrogate on the next turn.
                if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
                    ++i;
                } else {
                    EXPECT_FALSE(text.at(i).isSurrogate()) << qPrintable(b.id);
                }
            }
        }
    }
}

TEST_F(PaintLayoutTest, ARequestedSizeThatIsNoSizeCountsAsNone) {
    // Found by the paint_layout fuzz target: a negative size reached the
    // blocks and made their text shift negative.
    const double l = lineHeight(16);
    const Segment s = line(QStringLiteral("a"), {0, 0, 60, l});
    const QHash<QString, QString> t = {{s.id, longText}};
    // The baseline has no requested size, so its size is estimated from the line; every unusable
    // request below must give the same size and rectangle.
    const QList<PaintBlock> plain = layout({s}, t, {800, 600});
    ASSERT_EQ(plain.size(), 1);
    for (const double size : {-101.0, 0.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
        const QList<PaintBlock> got = layout({s}, t, {800, 600}, size);
        ASSERT_EQ(got.size(), 1) << size;
        EXPECT_EQ(got[0].fontSize, plain[0].fontSize) << size;
        EXPECT_EQ(got[0].rect, plain[0].rect) << size;
        EXPECT_GE(got[0].textShift, 0) << size;
    }
    PaintTypography typography;
    // The same rule holds for a size given per line: -3 is ignored and the estimate is used.
    typography.sizes.insert(s.id, -3);
    // Reading through value(0) avoids indexing out of range should the layout come back empty.
    EXPECT_EQ(layout({s}, t, {800, 600}, std::nullopt, {}, typography).value(0).fontSize, plain[0].fontSize);
}

} // namespace
