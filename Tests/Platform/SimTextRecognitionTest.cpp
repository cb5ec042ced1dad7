/*
 * Pins down the boxes of recognition results and a recogniser that finds text by colour: a
 * registered block is reported wherever the image has a patch of its colour. Two tests cover box
 * arithmetic alone. The fixture paints three patches and registers two blocks, and its tests then
 * vary the image or the request. GoogleTest builds a new fixture for each test, so blocks,
 * failures and the call log do not carry over.
 */
#include <QPainter>

#include <gtest/gtest.h>

#include "Platform/Sim/SimTextRecognition.h"
#include "Zephlet/Reading/ImagePreparation.h"

namespace {

using namespace Platform;
using Platform::Sim::SimTextRecognition;

// The flip measures y from the image's bottom to the box's lower edge. For pixels (10, 20, 50, 20)
// in 200 x 100, the lower edge is at 40, so y is 1 - 40 / 100 = 0.6.
TEST(RecognitionBoxTest, FlipBetweenPixelsAndNormalisedBoxes) {
    const QSizeF size(200, 100);
    struct Case {
        QRectF pixels; // origin top left, y down
        QRectF box;    // normalised, origin bottom left, y up
    };
    const QList<Case> cases = {
        {QRectF(0, 0, 200, 100), QRectF(0, 0, 1, 1)},
        {QRectF(0, 0, 100, 10), QRectF(0, 0.9, 0.5, 0.1)},   // the top strip is high up
        {QRectF(0, 90, 100, 10), QRectF(0, 0, 0.5, 0.1)},    // the bottom strip starts at 0
        {QRectF(10, 20, 50, 20), QRectF(0.05, 0.6, 0.25, 0.2)},
    };
    for (const Case& c : cases) {
        const QRectF box = RecognitionBox::fromPixels(c.pixels, size);
        EXPECT_NEAR(box.x(), c.box.x(), 1e-12);
        EXPECT_NEAR(box.y(), c.box.y(), 1e-12);
        EXPECT_NEAR(box.width(), c.box.width(), 1e-12);
        EXPECT_NEAR(box.height(), c.box.height(), 1e-12);
        // Only y and height are checked on the way back, as y is the flipped axis. The tolerance
        // is wider because multiplying by the image size enlarges rounding errors.
        const QRectF back = RecognitionBox::toPixels(box, size);
        EXPECT_NEAR(back.y(), c.pixels.y(), 1e-9);
        EXPECT_NEAR(back.height(), c.pixels.height(), 1e-9);
    }
    // An image without width gives an empty box instead of a division by zero.
    EXPECT_EQ(RecognitionBox::fromPixels(QRectF(1, 1, 1, 1), QSizeF(0, 10)), QRectF());
}

// Each entry holds a start, a length and a box; a range gets the union of the boxes it covers. For
// (3, 2) the boxes span y 0.4 to 0.7 and 0.5 to 0.7, so the result starts at 0.4 with height 0.3.
TEST(RecognizedTextTest, BoxOfACharacterRange) {
    RecognizedText text{"ab cd", 1, {{0, 1, QRectF(0.0, 0.5, 0.1, 0.2)}, {1, 1, QRectF(0.1, 0.5, 0.1, 0.2)},
                                      {3, 1, QRectF(0.3, 0.4, 0.1, 0.3)}, {4, 1, QRectF(0.4, 0.5, 0.1, 0.2)}}};
    EXPECT_EQ(text.boundingBox(0, 2), QRectF(0.0, 0.5, 0.2, 0.2));
    EXPECT_EQ(text.boundingBox(3, 2), QRectF(0.3, 0.4, 0.2, 0.3));
    EXPECT_EQ(text.boundingBox(1, 3), QRectF(0.1, 0.4, 0.3, 0.3)); // the blank has no box of its own
    // A range holding just the blank, or starting past the end, has no box at all.
    EXPECT_FALSE(text.boundingBox(2, 1));
    EXPECT_FALSE(text.boundingBox(9, 3));
}

QImage page(int w, int h) {
    // A new QImage has undefined pixels, so the fill is needed to keep stray colours out of the
    // recogniser's sight.
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(Qt::white);
    return image;
}

class SimTextRecognitionTest : public ::testing::Test {
protected:
    SimTextRecognition engine;
    QImage image = page(400, 200);

    void SetUp() override {
        QPainter painter(&image);
        painter.fillRect(20, 30, 100, 20, QColor(200, 0, 0));
        painter.fillRect(20, 120, 160, 20, QColor(0, 0, 200));
        painter.fillRect(250, 120, 40, 20, QColor(200, 0, 0)); // a second patch of the first colour
        // A block lists its colour, candidates in order, confidence and languages. With an empty
        // language list the first block is still read when zh-Hans is requested, while the "en"
        // block is left out.
        engine.addBlock({QColor(200, 0, 0), {"你好", "你奸"}, 0.9f, {}});
        engine.addBlock({QColor(0, 0, 200), {"hello world"}, 0.4f, {"en"}});
    }

    QStringList texts(const RecognitionResult& result) {
        QStringList out;
        // first() needs a non-empty list, so this relies on every observation having a candidate.
        for (const TextObservation& o : result.observations)
            out << o.candidates.first().text;
        return out;
    }
};

TEST_F(SimTextRecognitionTest, ReadsRegisteredBlocksWithBoxesAndCandidates) {
    const RecognitionResult result = engine.recognize(image, {});
    EXPECT_FALSE(result.error);
    // The order is not reading order: both red patches precede the blue one, though blue lies left
    // of the second red patch on the same rows.
    ASSERT_EQ(texts(result), (QStringList{"你好", "你好", "hello world"}));
    const TextObservation& first = result.observations[0];
    EXPECT_EQ(first.box, RecognitionBox::fromPixels(QRectF(20, 30, 100, 20), image.size()));
    // Two candidates are registered, but a default request returns one.
    EXPECT_EQ(first.candidates.size(), 1);
    EXPECT_FLOAT_EQ(first.candidates[0].confidence, 0.9f);
    // Characters share the box evenly.
    const auto second = first.candidates[0].boundingBox(1, 1);
    // The box runs from x 20 to 120, so two characters get 50 pixels each and the second starts at
    // 70.
    ASSERT_TRUE(second);
    EXPECT_NEAR(second->x(), 70 / 400.0, 1e-12);
    EXPECT_NEAR(second->width(), 50 / 400.0, 1e-12);

    RecognitionRequest two;
    two.maxCandidates = 2;
    const RecognitionResult both = engine.recognize(image, two);
    EXPECT_EQ(both.observations[0].candidates.size(), 2);
    EXPECT_EQ(both.observations[0].candidates[1].text, "你奸");
    EXPECT_EQ(both.observations[2].candidates.size(), 1); // only one registered
}

TEST_F(SimTextRecognitionTest, CutScaledPaddedAndInvertedImages) {
    // A cut: the part of a block inside the image is read.
    const QImage cut = image.copy(60, 0, 340, 200);
    RecognitionResult result = engine.recognize(cut, {});
    ASSERT_EQ(result.observations.size(), 3);
    // The cut starts at x 60, so the patch from 20 to 120 keeps its last 60 pixels and now begins
    // at 0.
    EXPECT_EQ(result.observations[0].box, RecognitionBox::fromPixels(QRectF(0, 30, 60, 20), cut.size()));

    // Scaled twice: the same normalised boxes, within a blurred edge pixel.
    const QImage scaled = image.scaled(800, 400, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    result = engine.recognize(scaled, {});
    ASSERT_EQ(result.observations.size(), 3);
    const QRectF expected = RecognitionBox::fromPixels(QRectF(20, 30, 100, 20), image.size());
    // Smooth scaling blends edge pixels with the white around them. The width is allowed twice the
    // error of x because both edges can shift.
    EXPECT_NEAR(result.observations[0].box.x(), expected.x(), 2.0 / 800);
    EXPECT_NEAR(result.observations[0].box.width(), expected.width(), 4.0 / 800);

    // Inverted: the inverted colour is another block.
    const QImage inverted = *ReadingOCR::invertedImage(image);
    EXPECT_TRUE(engine.recognize(inverted, {}).observations.isEmpty());
    // Inverting (200, 0, 0) gives (55, 255, 255). Both red patches match it; the inverted blue has
    // no block and stays unread.
    engine.addBlock(QColor(55, 255, 255), "inverted");
    EXPECT_EQ(texts(engine.recognize(inverted, {})), (QStringList{"inverted", "inverted"}));
}

TEST_F(SimTextRecognitionTest, LanguagesRegionsFailuresAndCalls) {
    RecognitionRequest chinese;
    chinese.languages = {"zh-Hans"};
    EXPECT_EQ(texts(engine.recognize(image, chinese)), (QStringList{"你好", "你好"}));

    RecognitionRequest unknown;
    unknown.languages = {"xx"};
    // An unavailable language is an error, which callers can tell from a picture without text.
    EXPECT_EQ(engine.recognize(image, unknown).error, RecognitionError::languageUnavailable);

    RecognitionRequest lower;
    lower.region = QRectF(0, 0, 1, 0.5); // the lower half (origin bottom left)
    // The region covers pixel rows 100 to 200, so the patches at 120 stay and the one at 30 drops
    // out.
    EXPECT_EQ(texts(engine.recognize(image, lower)), (QStringList{"你好", "hello world"}));

    engine.setFailure(RecognitionError::engineFailed);
    const RecognitionResult failed = engine.recognize(image, {});
    EXPECT_EQ(failed.error, RecognitionError::engineFailed);
    EXPECT_TRUE(failed.observations.isEmpty());
    engine.setFailure(std::nullopt);

    const auto calls = engine.calls();
    // Failed requests are logged too: the unknown language is call 1 and the engine failure call
    // 3.
    ASSERT_EQ(calls.size(), 4);
    EXPECT_EQ(calls[0].request.languages, QStringList{"zh-Hans"});
    EXPECT_EQ(calls[2].request.region, QRectF(0, 0, 1, 0.5));
    EXPECT_EQ(calls[3].imageSize, QSize(400, 200));
}

} // namespace
