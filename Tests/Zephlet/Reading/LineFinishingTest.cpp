/*
 * Tests the last steps of reading a line: finishLine picks the observations of a crop that belong
 * to the line, joins and repairs their text, and returns it with the paste data. Two further
 * functions use the whole-page reading when the passes over a line disagree or come back blank.
 * The helpers build crops and observations by hand, so no recogniser runs. Three coordinate
 * systems meet here: source pixels, crop pixels with margins, and normalised boxes with y pointing
 * up.
 */
#include "Zephlet/Reading/LineFinishing.h"

#include <QPainter>

#include <gtest/gtest.h>

#include "Support/QtPrinters.h"

namespace {

using namespace ReadingOCR;

// A crop 200 x 20 source pixels cut at (100, 50), widened by 10 on each
// side, read at scale 1; the line itself is (110, 55, 150, 10). In the
// crop's bottom-up coordinates the line spans 0.25 to 0.75, so the band of
// observations kept is 0.20 to 0.80; horizontally it spans 0.05 to 0.80 of
// the cut.
LineCrop testCrop() {
    LineCrop crop;
    // The image includes both margins, 200 + 2 * 10 = 220 wide, while the rect below describes the
    // cut without them. observation() uses the same 220 and 10, so change them together.
    crop.image = QImage(220, 20, QImage::Format_ARGB32);
    crop.image.fill(Qt::white);
    crop.rect = QRectF(100, 50, 200, 20);
    crop.margin = 10;
    crop.factor = 1;
    crop.lineRect = QRectF(110, 55, 150, 10);
    return crop;
}

QImage whiteSource() {
    // White all over, so the search for a lost full stop meets no ink and the texts come back
    // without one added.
    QImage image(400, 200, QImage::Format_ARGB32);
    image.fill(Qt::white);
    return image;
}

// An observation whose box is given relative to the cut without its
// margins (x and width over 200 pixels), y bottom-up over the crop height.
StackedText observation(const QString& text, double x, double y, double width, double height) {
    const double full = 220;
    StackedText o;
    o.text = text;
    // The margin shifts x but not the width: x 0.1 and width 0.3 become 30 / 220 and 60 / 220.
    o.box = QRectF((x * 200 + 10) / full, y, width * 200 / full, height);
    // The text is held twice, in the observation and in its candidate, and the two must match.
    o.candidate.text = text;
    o.candidate.confidence = 1;
    return o;
}

TEST(LineFinishingTest, WhichObservationsMakeTheLine) {
    struct Case {
        const char* what;
        QList<StackedText> found;
        QString text;
    };
    // Vertically the middle decides: 0.74 + 0.05 = 0.79 lies within the band's 0.80, 0.76 + 0.05 =
    // 0.81 does not. Sideways the gap counts from the nearest kept observation, not from the
    // line's end: "good" ends at 0.75, so "news" at 0.825 is 0.075 * 200 = 15 pixels or 1.5
    // heights away. "today" is 4 heights from "good" and joins only through "news". The bullet
    // lies inside the line's own span, yet 44 pixels from the text.
    const QList<Case> cases = {
        {"middle 0.04 above the line's span", {observation("see you", 0.1, 0.74, 0.3, 0.1)}, "see you"},
        {"middle 0.06 above it", {observation("see you", 0.1, 0.76, 0.3, 0.1)}, ""},
        // Heights 10 crop pixels; the line ends at 0.80 of the cut.
        {"a neighbour 1.5 heights beside the line joins",
         {observation("good", 0.55, 0.25, 0.2, 0.5), observation("news", 0.825, 0.25, 0.05, 0.5)},
         "good news"},
        {"one 2.5 heights away does not",
         {observation("good", 0.55, 0.25, 0.2, 0.5), observation("news", 0.875, 0.25, 0.05, 0.5)},
         "good"},
        {"a chain joins link by link",
         {observation("good", 0.55, 0.25, 0.2, 0.5), observation("news", 0.825, 0.25, 0.05, 0.5),
          observation("today", 0.95, 0.25, 0.05, 0.5)},
         "good news today"},
        {"a piece under a wider one goes",
         {observation("good news", 0.1, 0.25, 0.5, 0.5), observation("news", 0.35, 0.25, 0.25, 0.5)},
         "good news"},
        {"joined left to right whatever the order found",
         {observation("there", 0.4, 0.25, 0.2, 0.5), observation("hey", 0.1, 0.25, 0.2, 0.5)},
         "hey there"},
        {"a lone bullet far from the text goes",
         {observation("•", 0.06, 0.3, 0.02, 0.4), observation("see you", 0.3, 0.25, 0.3, 0.5)},
         "see you"},
    };
    const QImage source = whiteSource();
    for (const Case& c : cases) {
        const auto [text, paste] = finishLine(testCrop(), c.found, source);
        EXPECT_EQ(text, c.text) << c.what;
        // None of these texts holds a paste token, so the masked text must equal the plain one.
        EXPECT_EQ(paste.masked, c.text) << c.what;
        EXPECT_EQ(paste.extent.has_value(), !c.text.isEmpty()) << c.what;
    }
    EXPECT_EQ(finishLine(testCrop(), {}, source), LinePass{}) << "nothing found";
}

TEST(LineFinishingTest, RepairsAndPasteData) {
    struct Case {
        QString read;
        QString text;
    };
    // The missing "I" is added only when the line starts with the apostrophe, straight or curly,
    // and the apostrophe keeps its form; "we'll" already has its word.
    const QList<Case> cases = {
        {"¿ Dónde", "¿Dónde"},
        {"'ll be there", "I'll be there"},
        {"we'll be there", "we'll be there"},
        {"’ve seen it", "I’ve seen it"},
    };
    const QImage source = whiteSource();
    for (const Case& c : cases)
        EXPECT_EQ(finishLine(testCrop(), {observation(c.read, 0.1, 0.25, 0.6, 0.5)}, source).first, c.text)
            << c.read.toStdString();

    // The extent covers the kept observations over the line's rows.
    const auto [text, paste] = finishLine(
        testCrop(), {observation("hey", 0.1, 0.25, 0.2, 0.5), observation("there", 0.4, 0.25, 0.2, 0.5)}, source);
    ASSERT_TRUE(paste.extent);
    // Back in source pixels: "hey" starts at 100 + 0.1 * 200 = 120 and "there" ends at 100 + 0.6 *
    // 200 = 220. The tolerance absorbs the rounding from dividing by 220 and scaling back.
    EXPECT_NEAR(paste.extent->left(), 120, 1e-9);
    EXPECT_NEAR(paste.extent->right(), 220, 1e-9);
    EXPECT_EQ(paste.extent->top(), 55);
    EXPECT_EQ(paste.extent->height(), 10);
    EXPECT_TRUE(paste.blocks.isEmpty());
    EXPECT_EQ(paste.unusable, 0);
}

TEST(LineFinishingTest, ALostFullStopIsPutBack) {
    // A line 40 pixels high at (20, 60); its text is ink up to x 300 and a
    // dot 4 pixels wide stands at x 306, centred at `dotCentre` line
    // heights below the line's top.
    const auto read = [](const QString& text, double dotCentre) {
        QImage source(600, 200, QImage::Format_ARGB32);
        source.fill(Qt::white);
        {
            // The inner block ends the painter before the source is copied into the crop below.
            QPainter painter(&source);
            painter.fillRect(QRect(20, 66, 280, 28), Qt::black);
            // A centre of 0.8 puts the dot on rows 90 to 93, near the foot of the text's ink,
            // which ends at row 93; 0.5 puts it on rows 78 to 81.
            painter.fillRect(QRect(306, int(60 + dotCentre * 40) - 2, 4, 4), Qt::black);
        }
        LineCrop crop;
        crop.image = source.copy(0, 40, 600, 80);
        crop.rect = QRectF(0, 40, 600, 80);
        crop.factor = 1;
        // The line reaches x 320, past the ink's end at 300, so the dot at 306 lies within it.
        crop.lineRect = QRectF(20, 60, 300, 40);
        StackedText o;
        o.text = text;
        o.candidate.text = text;
        // The box fits the ink's columns, 20 to 300, and leaves the dot outside, as if the
        // recogniser had missed it. This crop has no widened image, so x is simply divided by 600.
        o.box = QRectF(20.0 / 600, 0.3, 280.0 / 600, 0.4);
        return finishLine(crop, {o}, source);
    };
    const auto low = read("see you", 0.8);
    EXPECT_EQ(low.first, "see you.");
    // The stop must go into the masked text too, or the two would no longer match.
    EXPECT_EQ(low.second.masked, "see you.");
    EXPECT_EQ(read("see you", 0.5).first, "see you") << "a dot in the middle of the line is no full stop";
    EXPECT_EQ(read("你好", 0.8).first, "你好") << "never after CJK";
    EXPECT_EQ(read("see you!", 0.8).first, "see you!");
}

// A pass without paste tokens: masked text equal to the text, no blocks and no extent.
LinePass pass(const QString& text) {
    PastePass paste;
    paste.masked = text;
    return {text, paste};
}

TEST(LineFinishingTest, TheWholePageBreaksTies) {
    struct Case {
        const char* what;
        QList<QString> passes;
        QString whole;
        std::optional<QString> result;
    };
    // The whole-page text wins only if exactly one pass reads the same: "对" against "x", "对", "y"
    // is settled, two passes with "对" need no help, and none gives it no support. Even then it
    // must be short Chinese or Korean text without a negation or a number, where a wrong pick
    // would change the meaning.
    const QList<Case> cases = {
        {"one Han character, the passes split", {"x", "对", "y"}, "对", QString("对")},
        {"a negation never breaks a tie", {"x", "不对", "y"}, "不对", std::nullopt},
        {"a number neither", {"x", "3号", "y"}, "3号", std::nullopt},
        {"the passes settle themselves", {"对", "对", "y"}, "对", std::nullopt},
        {"no pass reads like it", {"x", "z", "y"}, "对", std::nullopt},
        {"more than four characters", {"x", "这是什么东西", "y"}, "这是什么东西", std::nullopt},
        {"Latin is not for the tie-break", {"x", "ok", "y"}, "ok", std::nullopt},
        {"Hangul", {"x", "네", "y"}, "네", QString("네")},
    };
    for (const Case& c : cases) {
        QList<LinePass> passes;
        for (const QString& t : c.passes)
            passes.append(pass(t));
        const auto broken = wholeBreaksTie(passes, c.whole);
        // Must stop the test on a mismatch, since the expected result is dereferenced below
        // whenever a tie was broken.
        ASSERT_EQ(broken.has_value(), c.result.has_value()) << c.what;
        if (broken) {
            EXPECT_EQ(broken->first, *c.result) << c.what;
        }
    }
}

TEST(LineFinishingTest, TheWholePageFillsBlankLines) {
    struct Case {
        const char* what;
        QString whole;
        // The limit lies above 0.4 and no higher than 0.5, as the first two rows show.
        float confidence;
        QList<QString> passes;
        bool fills;
    };
    // A pass holding just a space counts as blank too.
    const QList<QString> blank{"", " ", ""};
    // With no pass to back it up, the text must speak for itself. Latin is allowed here, unlike in
    // the tie-break, but "Il" and "oo" are refused because simple strokes and circles can look
    // like them. One pass that read something is enough to prevent filling.
    const QList<Case> cases = {
        {"one Han character, sure enough", "好", 0.5f, blank, true},
        {"not sure enough", "好", 0.4f, blank, false},
        {"an icon-like frame", "口", 0.9f, blank, false},
        {"two distinct Latin letters", "ok", 0.9f, blank, true},
        {"bars and rings", "Il", 0.9f, blank, false},
        {"one letter twice", "oo", 0.9f, blank, false},
        {"a negation", "不", 0.9f, blank, false},
        {"a number", "好3", 0.9f, blank, false},
        {"too long", "好好好好好", 0.9f, blank, false},
        {"a pass read something", "好", 0.9f, {"", "x", ""}, false},
    };
    for (const Case& c : cases) {
        QList<LinePass> passes;
        for (const QString& t : c.passes)
            passes.append(pass(t));
        const auto filled = wholeFillsBlank(passes, c.whole, c.confidence);
        ASSERT_EQ(filled.has_value(), c.fills) << c.what;
        if (filled) {
            EXPECT_EQ(filled->first, c.whole);
            EXPECT_EQ(filled->second.masked, c.whole);
            // No pass located the text, so there is no extent to report.
            EXPECT_FALSE(filled->second.extent);
        }
    }
}

} // namespace
