/*
 * Paints an input box pixel by pixel, hands it to analyse() with a capture rectangle and scale,
 * and checks what comes back: a box in global points, or the reason it was lost. The scenes vary
 * the draft and the outline, while the table adds caret hints and altered profiles. Analysis works
 * in pixels with rows counted downwards, whereas its results use points with y upwards, so most
 * expected numbers are conversions between the two. The last test checks the calibration learned
 * along the way.
 */
#include "Zephlet/PasteBox/PasteBoxAnalysis.h"

#include <gtest/gtest.h>

#include "PasteBoxBitmaps.h"

using namespace PasteBox;
using namespace PasteBoxBitmaps;

namespace {

// The profile must exist for this name in its dark form: the optional is dereferenced as it is,
// and scene() does the same with its border.
const Profile kDark = *profile(QStringLiteral("com.tencent.xinWeChat"), true);

// The lower half of a window at (100, 200), 400 x 150 points, at scale 2:
// the outline's outer edge at pixels (40, 100), 700 x 180, 2 pixels thick.
const QRectF kRect(100, 200, 400, 150);

enum class Draft { none, twoLines, blob };

QImage scene(Draft draft, bool box = true) {
    // 800 x 300 pixels is kRect's 400 x 150 points at scale 2; change one and the other must
    // follow.
    QImage image = canvas(800, 300, kDark.background);
    if (box) outline(image, QRect(40, 100, 700, 180), *kDark.border, 2);
    if (draft == Draft::twoLines) {
        fill(image, QRect(80, 130, 221, 20), kDark.textColor);
        fill(image, QRect(80, 160, 121, 20), kDark.textColor); // last line, ink to column 200
    }
    // Only 3 pixels high, 1.5 points: ink that makes the box not empty but is too low to count as
    // a line.
    if (draft == Draft::blob) fill(image, QRect(80, 130, 10, 3), kDark.textColor);
    return image;
}

AnalysisInput input(QImage image, std::optional<QPointF> hintPixels = std::nullopt, Profile p = kDark) {
    AnalysisInput in;
    in.image = std::move(image);
    in.rect = kRect;
    in.scale = 2;
    in.profile = std::move(p);
    in.pid = 7;
    in.windowID = 9;
    in.windowFrame = QRectF(100, 200, 400, 300);
    // Turns a pixel hint into global points. x is halved and added to 100; y is taken from the
    // upper edge at 350, since rows run down and global y runs up. Pixel (202, 170) becomes (201,
    // 265).
    if (hintPixels) in.hint = QPointF(kRect.left() + hintPixels->x() / 2, kRect.bottom() - hintPixels->y() / 2);
    return in;
}

std::optional<Lost> lost(const Analysis& a) {
    if (const auto* l = std::get_if<Lost>(&a.result)) return *l;
    return std::nullopt;
}

TEST(PasteBoxAnalysisTest, EmptyBoxInGlobalPoints) {
    const Analysis a = analyse(input(scene(Draft::none)));
    const Box* box = std::get_if<Box>(&a.result);
    ASSERT_TRUE(box);
    // Inner left column 41 plus 14.8 points; top row 100 plus 11 points.
    EXPECT_NEAR(box->textArea.x(), 100 + 70.6 / 2, 1e-9);
    // The text area starts at row 122 and is 80 rows high, so it ends at row 202, 101 points below
    // 350: its lower edge is at y 249.
    EXPECT_NEAR(box->textArea.y(), 350 - (122 + 80) / 2.0, 1e-9);
    EXPECT_NEAR(box->textArea.width(), 640.4 / 2, 1e-9);
    EXPECT_NEAR(box->textArea.height(), 40, 1e-9);
    EXPECT_TRUE(box->empty);
    EXPECT_FALSE(box->lastLineEnd);
    EXPECT_EQ(box->background, kDark.background);
    EXPECT_EQ(box->pid, 7);
    EXPECT_EQ(box->windowID, 9u);
    EXPECT_TRUE(a.learned.isBlank());
}

TEST(PasteBoxAnalysisTest, HintAndFailureTable) {
    Profile noBorder = kDark;
    noBorder.border.reset();
    Profile tallLines = kDark;
    // The area is only 40 points high, so a line of 60 cannot fit and the box counts as not found.
    tallLines.lineHeight = 60; // the text area is lower than a line
    const struct {
        const char* name;
        QImage image;
        std::optional<QPointF> hint; // pixels
        Profile profile;
        std::optional<Lost> want;
        // The end at column 203 and row 169.5 becomes 100 + 101.5 = 201.5 and 350 - 84.75 =
        // 265.25. A hint at column 202 is half a point short of it and passes; one at 199 is two
        // points short and puts the caret inside the draft.
        std::optional<QPointF> end; // global points
    } cases[] = {
        // The last line's ink ends at column 200: no caret, so the draft
        // ends at 203 (one point on), row 169.5.
        {"draft, no hint", scene(Draft::twoLines), std::nullopt, kDark, std::nullopt, QPointF(201.5, 265.25)},
        {"hint under a point left of the end", scene(Draft::twoLines), QPointF(202, 170), kDark, std::nullopt,
         QPointF(201.5, 265.25)},
        {"hint two points left of the end", scene(Draft::twoLines), QPointF(199, 170), kDark, Lost::caretInsideDraft,
         std::nullopt},
        {"hint on an earlier line", scene(Draft::twoLines), QPointF(250, 140), kDark, Lost::caretInsideDraft,
         std::nullopt},
        {"hint below the last line", scene(Draft::twoLines), QPointF(100, 195), kDark, std::nullopt,
         QPointF(201.5, 265.25)},
        {"hint outside the image ignored", scene(Draft::twoLines), QPointF(-200, 170), kDark, std::nullopt,
         QPointF(201.5, 265.25)},
        {"ink without a line", scene(Draft::blob), std::nullopt, kDark, Lost::draft, std::nullopt},
        {"no outline", scene(Draft::none, false), std::nullopt, kDark, Lost::notFound, std::nullopt},
        {"profile without a border", scene(Draft::none), std::nullopt, noBorder, Lost::notFound, std::nullopt},
        {"text area lower than a line", scene(Draft::none), std::nullopt, tallLines, Lost::notFound, std::nullopt},
        {"1 x 1 capture", canvas(1, 1, kDark.background), std::nullopt, kDark, Lost::notFound, std::nullopt},
        {"no image", QImage(), std::nullopt, kDark, Lost::noCapture, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Analysis a = analyse(input(c.image, c.hint, c.profile));
        EXPECT_EQ(lost(a), c.want);
        if (const Box* box = std::get_if<Box>(&a.result)) {
            EXPECT_FALSE(box->empty);
            EXPECT_EQ(box->lastLineEnd, c.end);
        }
        // A failed analysis must teach nothing, or a wrong box could spoil the stored calibration.
        if (c.want) {
            EXPECT_TRUE(a.learned.isBlank());
        }
    }
}

TEST(PasteBoxAnalysisTest, LearnsFromTheMeasuredBox) {
    QImage image = scene(Draft::twoLines);
    const RGB caret{80, 200, 90};
    // Starts five columns after the last ink at column 200, so caret and text stay separate
    // groups; 3 pixels at scale 2 give the 1.5 points expected below.
    fill(image, QRect(206, 160, 3, 24), caret); // 1.5 points, a line tall at scale 2
    const Analysis a = analyse(input(image));
    ASSERT_TRUE(std::holds_alternative<Box>(a.result));
    EXPECT_EQ(a.learned.caretColor, caret);
    EXPECT_EQ(a.learned.caretWidth, 1.5);
    EXPECT_EQ(a.learned.textColor, kDark.textColor);
}

} // namespace
