#include "Zephlet/Reading/LineCropReading.h"

#include <QPainter>

#include <gtest/gtest.h>
#include <mutex>

#include "Support/QtPrinters.h"
#include "Support/SimTest.h"

namespace {

using namespace ReadingOCR;
using Platform::RecognitionBox::fromPixels;

const QColor kRed(200, 0, 0);
const QColor kBlue(0, 0, 200);
const QColor kGreen(0, 160, 0);
const QColor kGrey(120, 120, 120);

QImage page(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::white);
    return image;
}

// A recogniser that answers each call from a script, in order, and then
// finds nothing; observations are given normalised to the image it is
// handed.
class ScriptedEngine final : public Platform::TextRecognitionEngine {
public:
    explicit ScriptedEngine(QList<Platform::RecognitionResult> answers) : m_answers(std::move(answers)) {}
    Platform::RecognitionResult recognize(const QImage& image, const Platform::RecognitionRequest&) override {
        std::lock_guard lock(m_mutex);
        m_sizes.append(image.size());
        return m_answers.isEmpty() ? Platform::RecognitionResult{} : m_answers.takeFirst();
    }
    QStringList availableLanguages() const override { return {"en"}; }
    QStringList automaticLanguages() const override { return {"en"}; }
    void setAutomaticLanguages(const QStringList&) override {}
    QList<QSize> sizes() const {
        std::lock_guard lock(m_mutex);
        return m_sizes;
    }

private:
    mutable std::mutex m_mutex;
    QList<Platform::RecognitionResult> m_answers;
    QList<QSize> m_sizes;
};

Platform::TextObservation observation(const QRectF& box, const QString& text) { return {box, {{text, 1.0f, {}}}}; }

class LineCropReadingTest : public SimTest {
protected:
    std::pair<QString, CropRaw> read(const QImage& image, const QRectF& linePx, double factor = 1,
                                     CropReadingOptions options = {}) {
        return recognizeCropDetailed(image, fromPixels(linePx, image.size()), factor, options);
    }
    Platform::Sim::SimTextRecognition& engine() { return sim().textRecognition(); }
};

TEST_F(LineCropReadingTest, CropIsCutPaddedAndScaledAroundTheLine) {
    struct Case {
        const char* what;
        QRectF line; // pixels in a 600 x 60 page; a red block fills it
        double factor;
        bool fullWidth;
        QRectF crop;
        QSize recognised; // the image handed to the recogniser
        QSizeF size;
    };
    // Line height 12: 4.2 pixels above and below, a margin of 24 each side.
    const QList<Case> cases = {
        {"full width", {100, 20, 80, 12}, 1, true, {0, 15, 600, 22}, {648, 22}, {600, 22}},
        {"full width at twice the size", {100, 20, 80, 12}, 2, true, {0, 15, 600, 22}, {1296, 44}, {1200, 44}},
        {"a line 3 high pads by at least 8", {100, 30, 80, 3}, 1, true, {0, 27, 600, 9}, {616, 9}, {600, 9}},
        {"at the top edge the crop stops at row 0", {100, 1, 80, 12}, 1, true, {0, 0, 600, 18}, {648, 18}, {600, 18}},
        {"tight: 3 line heights before, 12 after, unpadded",
         {100, 20, 80, 12},
         1,
         false,
         {64, 15, 260, 22},
         {260, 22},
         {260, 22}},
    };
    for (const Case& c : cases) {
        QImage image = page(600, 60);
        QPainter(&image).fillRect(c.line, kRed);
        engine().addBlock(kRed, "word");
        engine().clearCalls();
        CropReadingOptions options;
        options.fullWidth = c.fullWidth;
        if (!c.fullWidth) options = tightOptions(false);
        const auto [text, raw] = read(image, c.line, c.factor, options);
        EXPECT_EQ(text, "word") << c.what;
        EXPECT_EQ(raw.crop, c.crop) << c.what;
        EXPECT_EQ(raw.size, c.size) << c.what;
        EXPECT_EQ(raw.factor, c.factor) << c.what;
        EXPECT_EQ(raw.imageWidth, 600) << c.what;
        const auto calls = engine().calls();
        ASSERT_FALSE(calls.isEmpty()) << c.what;
        EXPECT_EQ(calls.first().imageSize, c.recognised) << c.what;
        ASSERT_EQ(raw.segments.size(), 1) << c.what;
        EXPECT_TRUE(raw.segments[0].inBand && raw.segments[0].kept) << c.what;
        // The box is the block's, in the unpadded crop's terms.
        EXPECT_NEAR(raw.segments[0].box.left() * raw.crop.width() + raw.crop.left(), c.line.left(), 1) << c.what;
        EXPECT_NEAR(raw.paste.extent.value_or(QRectF()).left(), c.line.left(), 1) << c.what;
    }

    // A line outside the image leaves nothing to cut or read.
    engine().clearCalls();
    const auto [text, raw] = recognizeCropDetailed(page(600, 60), QRectF(0.1, 1.5, 0.2, 0.2), 1, {});
    EXPECT_TRUE(text.isEmpty());
    EXPECT_EQ(raw.size, QSizeF(0, 0));
    EXPECT_TRUE(engine().calls().isEmpty());
}

TEST_F(LineCropReadingTest, FullWidthKeepsTheLineAndWhatIsChainedToItOnTheRow) {
    // The whole-page line covers "Alice" only; a time stamp stands far to
    // the right on the same row, past the reach of the tight re-read.
    struct Case {
        const char* what;
        int gap; // pixels between "Alice" and the next word; line height 12
        QString text;
        bool nextKept;
        bool tightUsed;
    };
    const QList<Case> cases = {
        {"1.5 line heights away: chained in", 18, "Alice Bob", true, false},
        {"2.5 line heights away: left out, but the tight re-read reads on", 30, "Alice Bob", false, true},
    };
    for (const Case& c : cases) {
        QImage image = page(700, 40);
        QPainter painter(&image);
        painter.fillRect(20, 14, 50, 12, kRed);
        painter.fillRect(70 + c.gap, 14, 30, 12, kBlue);
        painter.fillRect(620, 14, 40, 12, kGrey);
        painter.end();
        engine().addBlock(kRed, "Alice");
        engine().addBlock(kBlue, "Bob");
        engine().addBlock(kGrey, "10:42");
        const auto [text, raw] = read(image, {20, 14, 50, 12}, 2);
        EXPECT_EQ(text, c.text) << c.what;
        ASSERT_EQ(raw.segments.size(), 3) << c.what;
        EXPECT_EQ(raw.segments[0].text, "Alice");
        EXPECT_TRUE(raw.segments[0].kept) << c.what;
        EXPECT_EQ(raw.segments[1].kept, c.nextKept) << c.what;
        EXPECT_TRUE(raw.segments[2].inBand) << c.what;
        EXPECT_FALSE(raw.segments[2].kept) << c.what;
        EXPECT_EQ(raw.tightUsed, c.tightUsed) << c.what;
        EXPECT_EQ(raw.tightText, std::optional<QString>("Alice Bob")) << c.what;
        // The extent runs from "Alice" to "Bob" either way.
        ASSERT_TRUE(raw.paste.extent) << c.what;
        EXPECT_NEAR(raw.paste.extent->left(), 20, 1) << c.what;
        EXPECT_NEAR(raw.paste.extent->right(), 100 + c.gap, 1) << c.what;
        EXPECT_EQ(raw.paste.masked, c.text) << c.what;
    }
}

TEST_F(LineCropReadingTest, TightReadingThatDiffersInItsStartIsNotTaken) {
    // "Oh" ends 26 pixels (over 2 line heights) before the line: too far to
    // chain, inside the tight crop's left margin of 3 line heights.
    QImage image = page(400, 40);
    QPainter painter(&image);
    painter.fillRect(100, 14, 50, 12, kRed);
    painter.fillRect(64, 14, 10, 12, kGreen);
    painter.end();
    engine().addBlock(kRed, "Hello");
    engine().addBlock(kGreen, "Oh");
    const auto [text, raw] = read(image, {100, 14, 50, 12}, 1);
    EXPECT_EQ(text, "Hello");
    EXPECT_EQ(raw.tightText, std::optional<QString>("Oh Hello"));
    EXPECT_FALSE(raw.tightUsed);
    EXPECT_EQ(engine().calls().size(), 2) << "the crop and one tight re-read";
}

TEST_F(LineCropReadingTest, EmptyRowIsReadAgainTightly) {
    const QImage image = page(400, 40);
    const QRectF line = fromPixels({100, 14, 50, 12}, image.size());
    const Platform::TextObservation onTheLine = observation({0.2, 0.2, 0.5, 0.6}, "Hello");
    struct Case {
        const char* what;
        QList<Platform::TextObservation> crop; // what the full-width crop shows
        QString text;
        bool tightUsed;
        int calls;
    };
    const QList<Case> cases = {
        {"nothing at all", {}, "Hello", true, 2},
        {"only something above the line's rows", {observation({0.3, 0.9, 0.2, 0.1}, "^^")}, "Hello", true, 2},
        // Something on the row that does not belong to the line: no rescue.
        {"only another column on the row", {observation({0.9, 0.2, 0.08, 0.6}, "far")}, "", false, 1},
    };
    for (const Case& c : cases) {
        ScriptedEngine scripted({{c.crop, std::nullopt, {}}, {{onTheLine}, std::nullopt, {}}});
        const auto [text, raw] = recognizeCropDetailed(image, line, 1, {}, scripted);
        EXPECT_EQ(text, c.text) << c.what;
        EXPECT_EQ(raw.tightUsed, c.tightUsed) << c.what;
        EXPECT_EQ(scripted.sizes().size(), c.calls) << c.what;
        if (c.tightUsed) {
            EXPECT_EQ(raw.tightText, std::optional<QString>("Hello")) << c.what;
            // The tight crop: the line with 3 line heights before it and 12 after.
            EXPECT_EQ(scripted.sizes()[1], QSize(50 + 36 + 144, 22)) << c.what;
            EXPECT_TRUE(raw.paste.extent) << c.what;
        }
    }

    // A recogniser that fails reads nothing either time.
    engine().setFailure(Platform::RecognitionError::engineFailed);
    const auto [text, raw] = recognizeCropDetailed(image, line, 1, {});
    EXPECT_TRUE(text.isEmpty());
    EXPECT_FALSE(raw.tightUsed);
    EXPECT_EQ(raw.tightText, std::optional<QString>(""));
    EXPECT_EQ(engine().calls().size(), 2);
}

TEST_F(LineCropReadingTest, PasteTokensBecomePixelBlocksInTheSourceImage) {
    // Nine characters over 90 pixels: the token "A1B2C3" spans columns
    // 130 to 190, over the line's rows widened by a tenth of its height.
    QImage image = page(400, 60);
    QPainter(&image).fillRect(100, 20, 90, 12, kRed);
    engine().addBlock(kRed, "ID A1B2C3");
    for (const double factor : {1.0, 2.0}) {
        const auto [text, raw] = read(image, {100, 20, 90, 12}, factor);
        EXPECT_EQ(text, "ID A1B2C3") << factor;
        EXPECT_EQ(raw.paste.masked, "ID \u25C6") << factor;
        EXPECT_EQ(raw.paste.unusable, 0) << factor;
        ASSERT_EQ(raw.paste.blocks.size(), 1) << factor;
        EXPECT_EQ(raw.paste.blocks[0].text, "A1B2C3");
        const QRectF block = raw.paste.blocks[0].rect;
        EXPECT_NEAR(block.left(), 130, 1) << factor;
        EXPECT_NEAR(block.right(), 190, 1) << factor;
        EXPECT_EQ(block.top(), 18) << factor;
        EXPECT_EQ(block.bottom(), 34) << factor;
    }
}

TEST_F(LineCropReadingTest, LostFullStopIsPutBackFromTheInk) {
    // Line height 20: a dot up to 4.6 pixels wide and high whose centre lies
    // 0.68 to 1.1 line heights below the line's top.
    struct Case {
        const char* what;
        QString read;
        std::optional<QRect> dot;
        QString text;
    };
    const QList<Case> cases = {
        {"a dot on the baseline", "Hello", QRect(166, 35, 3, 3), "Hello."},
        {"a dot at mid height", "Hello", QRect(166, 27, 3, 3), "Hello"},
        {"a blob too big", "Hello", QRect(166, 30, 8, 8), "Hello"},
        {"no dot", "Hello", std::nullopt, "Hello"},
        {"a text ending in a stop already", "Hello!", QRect(166, 35, 3, 3), "Hello!"},
    };
    for (const Case& c : cases) {
        QImage image = page(300, 60);
        QPainter painter(&image);
        painter.fillRect(100, 20, 60, 20, kRed);
        if (c.dot) painter.fillRect(*c.dot, Qt::black);
        painter.end();
        engine().addBlock(kRed, c.read);
        const auto [text, raw] = read(image, {100, 20, 60, 20}, 1);
        EXPECT_EQ(text, c.text) << c.what;
        EXPECT_EQ(raw.paste.masked, c.text) << c.what;
        EXPECT_EQ(raw.periodRestored, c.text != c.read) << c.what;
    }
}

} // namespace
