#include "Zephlet/Reading/LineStacks.h"

#include <QPainter>

#include <gtest/gtest.h>

#include "Foundation/Geometry.h"
#include "Support/LogRecorder.h"
#include "Support/QtPrinters.h"
#include "Support/SimTest.h"

namespace {

using namespace ReadingOCR;
using Ranges = QList<std::pair<qsizetype, qsizetype>>;

void expectRect(const QRectF& actual, const QRectF& expected, double tolerance, const std::string& what) {
    EXPECT_NEAR(actual.x(), expected.x(), tolerance) << what;
    EXPECT_NEAR(actual.y(), expected.y(), tolerance) << what;
    EXPECT_NEAR(actual.width(), expected.width(), tolerance) << what;
    EXPECT_NEAR(actual.height(), expected.height(), tolerance) << what;
}

TEST(LineStacksTest, LayoutPutsEachCropUnderABlankBandOfItsOwnHeight) {
    const StackLayout layout = stackLayout({QSize(100, 20), QSize(80, 30), QSize(120, 10)});
    EXPECT_EQ(layout.slots, (QList<QRect>{QRect(0, 20, 100, 20), QRect(0, 70, 80, 30), QRect(0, 110, 120, 10)}));
    EXPECT_EQ(layout.size, QSize(120, 2 * 60 + 10)); // the last crop has a band below it too
    EXPECT_EQ(stackLayout({}).size, QSize(0, 0));
}

TEST(LineStacksTest, TheBottomLeftDrawingRectangleIsTheSlotFlipped) {
    // Drawn with the origin at the bottom left, crop k goes to y = stack
    // height - (Y_k + 2 h_k); flipped back it is the slot in the image's rows.
    const StackLayout layout = stackLayout({QSize(100, 20), QSize(80, 30)});
    ASSERT_EQ(layout.size.height(), 130);
    EXPECT_EQ(bottomLeftDrawingRect(layout.slots[0], 130), QRectF(0, 130 - 40, 100, 20));
    EXPECT_EQ(bottomLeftDrawingRect(layout.slots[1], 130), QRectF(0, 130 - (40 + 60), 80, 30));
    EXPECT_EQ(Geometry::flipped(bottomLeftDrawingRect(layout.slots[1], 130), 130), QRectF(layout.slots[1]));
}

TEST(LineStacksTest, SlotMapTakesTheSlotToTheUnitRectangle) {
    // Slot 1 of the layout above: x 0 to 80 of 100, rows 70 to 100 of 130.
    const SlotMap map{100, 130, QRectF(0, 70, 80, 30)};
    expectRect(map(QRectF(0, 30.0 / 130, 0.8, 30.0 / 130)), QRectF(0, 0, 1, 1), 1e-12, "the whole slot");
    // The left half of the slot's upper half.
    expectRect(map(QRectF(0, 45.0 / 130, 0.4, 15.0 / 130)), QRectF(0, 0.5, 0.5, 0.5), 1e-12, "a quarter");
    // Boxes given with a negative size count as their standardised selves.
    expectRect(map(QRectF(0.8, 60.0 / 130, -0.8, -30.0 / 130)), QRectF(0, 0, 1, 1), 1e-12, "flipped edges");
}

TEST(LineStacksTest, PackingAtThePixelBudget) {
    struct Case {
        const char* what;
        QList<QSize> crops;
        Ranges stacks;
    };
    // 3000 wide: fourteen 100-high crops and one 400 high make exactly
    // (400 + 2 x 1800) x 3000 = 12,000,000 pixels.
    QList<QSize> exact(14, QSize(3000, 100));
    exact.append(QSize(3000, 400));
    // A next crop h high makes (3h + 3600) x 3000: within up to h = 133,
    // since the previous last crop's band shrinks to the new one's height.
    QList<QSize> thin = exact;
    thin.append(QSize(3000, 133));
    QList<QSize> over = exact;
    over.append(QSize(3000, 134));
    QList<QSize> widened(14, QSize(3000, 100));
    widened.append(QSize(3001, 400)); // one pixel wider: over the budget
    const QList<Case> cases = {
        {"nothing", {}, {}},
        {"exactly the budget", exact, {{0, 15}}},
        {"a thin last crop still fits", thin, {{0, 16}}},
        {"one more opens a stack", over, {{0, 15}, {15, 16}}},
        {"the widest crop counts for all", widened, {{0, 14}, {14, 15}}},
        {"a crop over the budget alone", {QSize(5000, 3000), QSize(10, 10)}, {{0, 1}, {1, 2}}},
        {"two over the budget", {QSize(5000, 3000), QSize(5000, 3000)}, {{0, 1}, {1, 2}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(packStacks(c.crops), c.stacks) << c.what;
    EXPECT_EQ(packStacks({QSize(10, 10), QSize(10, 10), QSize(10, 10)}, 500), (Ranges{{0, 2}, {2, 3}}));
}

Platform::TextObservation observation(const QString& text, const QRectF& box) {
    return {box, {Platform::RecognizedText{text, 1.0f, {}}}};
}

TEST(LineStacksTest, ObservationsGoToTheSlotTheirMiddleLiesIn) {
    // Slots at rows 20-40 and 70-100 of a stack 130 high; boxes have y up.
    const StackLayout layout = stackLayout({QSize(100, 20), QSize(80, 30)});
    const auto rows = [](double top, double bottom) { return QRectF(0.1, 1 - bottom / 130, 0.5, (bottom - top) / 130); };
    Platform::RecognitionResult result;
    result.observations = {
        observation("first", rows(22, 38)),   observation("band", rows(45, 65)), // middle 55: a blank band
        observation("second", rows(72, 98)),  observation("also", rows(60, 80)), // middle 70: the slot's top edge
        observation("below", rows(105, 125)), {rows(75, 95), {}},                // no candidate
    };
    QList<QList<StackedText>> into(3);
    distribute(result, layout, 1, into);
    EXPECT_TRUE(into[0].isEmpty());
    ASSERT_EQ(into[1].size(), 1);
    EXPECT_EQ(into[1][0].text, "first");
    expectRect(into[1][0].box, QRectF(0.1, 0.1, 0.5, 0.8), 1e-9, "the box in its slot");
    ASSERT_EQ(into[2].size(), 2); // in the engine's order
    EXPECT_EQ(into[2][0].text, "second");
    EXPECT_EQ(into[2][1].text, "also");
    EXPECT_EQ(into[2][0].toSlot, (SlotMap{100, 130, QRectF(0, 70, 80, 30)}));
}

class LineStacksSimTest : public SimTest {
protected:
    // A white crop with a block of a registered colour.
    QImage crop(QSize size, const QRect& block, const QColor& color) {
        QImage image(size, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter(&image).fillRect(block, color);
        return image;
    }
};

TEST_F(LineStacksSimTest, CropsComeBackToTheirSlots) {
    sim().textRecognition().addBlock(QColor(200, 0, 0), "red line");
    sim().textRecognition().addBlock(QColor(0, 0, 200), "blue line");
    const QList<QImage> crops = {crop({120, 20}, QRect(10, 4, 60, 12), QColor(200, 0, 0)),
                                 crop({80, 30}, QRect(0, 0, 1, 1), Qt::white), // nothing to read
                                 crop({100, 24}, QRect(50, 6, 40, 12), QColor(0, 0, 200))};
    QList<double> calls;
    int asked = 0;
    const auto read = recognizeStacked(crops, {"en"}, [&] { return ++asked > 99; }, calls);
    ASSERT_TRUE(read);
    ASSERT_EQ(read->size(), 3);
    EXPECT_EQ(calls.size(), 1); // one stack, one call
    EXPECT_EQ(asked, 1);
    ASSERT_EQ(sim().textRecognition().calls().size(), 1);
    EXPECT_EQ(sim().textRecognition().calls()[0].imageSize, QSize(120, 2 * 74 + 24));
    ASSERT_EQ((*read)[0].size(), 1);
    EXPECT_TRUE((*read)[1].isEmpty());
    ASSERT_EQ((*read)[2].size(), 1);
    EXPECT_EQ((*read)[0][0].text, "red line");
    EXPECT_EQ((*read)[2][0].text, "blue line");
    // Boxes normalised to their crop, origin bottom left: the red block's
    // rows 4-16 of 20 are 0.2-0.8 from the bottom.
    expectRect((*read)[0][0].box, QRectF(10.0 / 120, 0.2, 0.5, 0.6), 1e-9, "red");
    expectRect((*read)[2][0].box, QRectF(0.5, 0.25, 0.4, 0.5), 1e-9, "blue");
    // The candidate's character boxes are the stack's; the slot maps them.
    const auto firstCharacter = (*read)[0][0].candidate.boundingBox(0, 1);
    ASSERT_TRUE(firstCharacter);
    expectRect((*read)[0][0].toSlot(*firstCharacter), QRectF(10.0 / 120, 0.2, 0.5 / 8, 0.6), 1e-9, "a character");
}

TEST_F(LineStacksSimTest, LanguagesCancellationAndFailures) {
    sim().textRecognition().addBlock(QColor(200, 0, 0), "red");
    const QImage one = crop({10, 10}, QRect(2, 2, 6, 6), QColor(200, 0, 0));
    QList<double> calls;

    // No crops: nothing is asked.
    bool asked = false;
    EXPECT_EQ(recognizeStacked({}, {}, [&] { return asked = true; }, calls), QList<QList<StackedText>>());
    EXPECT_FALSE(asked);

    // Languages given, or the engine's own choice.
    ASSERT_TRUE(recognizeStacked({one}, {"ja", "en"}, {}, calls));
    ASSERT_TRUE(recognizeStacked({one}, {}, {}, calls));
    const auto made = sim().textRecognition().calls();
    ASSERT_EQ(made.size(), 2);
    EXPECT_EQ(made[0].request.languages, (QStringList{"ja", "en"}));
    EXPECT_TRUE(made[1].request.languages.isEmpty());
    EXPECT_TRUE(made[0].request.languageCorrection);
    EXPECT_EQ(made[0].request.maxCandidates, 1);

    // Three stacks under a small budget; cancelled before the second.
    calls.clear();
    int questions = 0;
    EXPECT_EQ(recognizeStacked({one, one, one}, {}, [&] { return ++questions == 2; }, calls, 100), std::nullopt);
    EXPECT_EQ(calls.size(), 1);
    EXPECT_EQ(questions, 2);

    // A failing engine: logged with the stack's crop count; lists stay empty.
    LogRecorder log;
    sim().textRecognition().setFailure(Platform::RecognitionError::engineFailed);
    calls.clear();
    const auto failed = recognizeStacked({one, one}, {}, {}, calls);
    ASSERT_TRUE(failed);
    EXPECT_EQ(*failed, (QList<QList<StackedText>>(2)));
    EXPECT_EQ(log.count("watch_ocr_error"), 1);
    EXPECT_EQ(log.last("watch_ocr_error").value("slots"), "2");
    EXPECT_EQ(log.last("watch_ocr_error").value("error"), "2");
    EXPECT_EQ(calls.size(), 1);
}

} // namespace
