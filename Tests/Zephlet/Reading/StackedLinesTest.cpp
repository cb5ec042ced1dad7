#include "Zephlet/Reading/StackedLines.h"

#include <QPainter>

#include <gtest/gtest.h>

#include "Support/QtPrinters.h"
#include "Support/SimTest.h"

namespace {

using namespace ReadingOCR;
using ReadingText::WholeLine;

WholeLine wholeLine(const QRectF& pixels, const QSize& size, const QString& first, float confidence = 0.9f) {
    return {Platform::RecognitionBox::fromPixels(pixels, size), first, std::nullopt, confidence, false};
}

TEST(StackedLinesTest, SideLimitsStopAtColumnsApart) {
    // A square image: a normalised line height of 0.05 is 0.05 in x too.
    const QSize size(1000, 1000);
    const WholeLine line{QRectF(0.1, 0.5, 0.2, 0.05), "left column", {}, 1, false};
    struct Case {
        const char* what;
        WholeLine other;
        Limits limits;
    };
    const QList<Case> cases = {
        {"two line heights apart on the right", {QRectF(0.41, 0.5, 0.2, 0.05), "right", {}, 1, false}, {0, 0.39}},
        {"closer than that", {QRectF(0.39, 0.5, 0.2, 0.05), "right", {}, 1, false}, {0, 1}},
        {"close on the left", {QRectF(0.0, 0.5, 0.05, 0.05), "x", {}, 1, false}, {0, 1}},
        {"no letter or number", {QRectF(0.41, 0.5, 0.2, 0.05), "•••", {}, 1, false}, {0, 1}},
        {"another row", {QRectF(0.41, 0.6, 0.2, 0.05), "right", {}, 1, false}, {0, 1}},
        // A page's line beside a menu's shortcut, a little higher: less
        // than half of it shares the line's rows, yet the crop's padding
        // would take in its lower half.
        {"beside, reaching into the crop's rows from above", {QRectF(0.41, 0.535, 0.2, 0.05), "page", {}, 1, false},
         {0, 0.39}},
        {"beside, reaching into them from below", {QRectF(0.41, 0.466, 0.2, 0.05), "page", {}, 1, false}, {0, 0.39}},
        {"beside, above the crop's rows", {QRectF(0.41, 0.57, 0.2, 0.05), "page", {}, 1, false}, {0, 1}},
    };
    for (const Case& c : cases) {
        const QList<Limits> limits = sideLimits({line, c.other}, size, 2.0);
        EXPECT_NEAR(limits[0].lower, c.limits.lower, 1e-9) << c.what;
        EXPECT_NEAR(limits[0].upper, c.limits.upper, 1e-9) << c.what;
    }
    // A line to the left limits from the left, 0.4 line heights after it.
    const QList<Limits> limits = sideLimits({{QRectF(0.5, 0.5, 0.2, 0.05), "b", {}, 1}, line}, size, 2.0);
    EXPECT_NEAR(limits[0].lower, 0.32, 1e-9);
}

TEST(StackedLinesTest, RowLimitsMeetHalfWayToTheLinesAboveAndBelow) {
    // Rows (from the top) of an image 100 high: lines at 10-20, 30-40 and
    // 34-44 (too close to count), and one far to the side.
    const QSize size(100, 100);
    const QList<WholeLine> lines = {
        wholeLine(QRectF(0, 10, 50, 10), size, "a"),
        wholeLine(QRectF(0, 30, 50, 10), size, "b"),
        wholeLine(QRectF(80, 50, 20, 10), size, "c"),
        wholeLine(QRectF(0, 18, 50, 10), size, "d"), // overlaps a, below it
    };
    const QList<Limits> limits = rowLimits(lines, 100);
    // a: below it d starts at 18 (inside a: half way, 19) and b at 30 (25).
    EXPECT_NEAR(limits[0].lower, 0, 1e-9);
    EXPECT_NEAR(limits[0].upper, 19, 1e-9);
    // b: above it a ends at 20 and d at 28; the nearer bound wins.
    EXPECT_NEAR(limits[1].lower, 28, 1e-9);
    EXPECT_NEAR(limits[1].upper, 100, 1e-9);
    // c shares no columns with anyone: the whole image, but at least its
    // own rows less 15 % of its height.
    EXPECT_NEAR(limits[2].lower, 0, 1e-9);
    EXPECT_NEAR(limits[2].upper, 100, 1e-9);
}

class StackedLinesSimTest : public SimTest {
protected:
    // A band 400 x 100: line 0 "good news" (red), line 1 "see you" (blue)
    // with a small green "soon" that only the larger scales see, line 2 a
    // time stamp (grey), line 3 a Japanese line (yellow) that only a
    // Japanese request reads.
    void SetUp() override {
        SimTest::SetUp();
        auto& engine = sim().textRecognition();
        engine.addBlock(QColor(200, 0, 0), "good news");
        engine.addBlock(QColor(0, 0, 200), "see you");
        engine.addBlock(QColor(0, 160, 0), "soon");
        engine.addBlock(QColor(120, 120, 120), "10:42");
        engine.addBlock({QColor(220, 200, 0), {"こんにちは"}, 1.0f, {"ja"}});
        engine.setMinimumArea(20);
        image = QImage(400, 100, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.fillRect(QRect(20, 10, 160, 12), QColor(200, 0, 0));
        painter.fillRect(QRect(20, 40, 100, 12), QColor(0, 0, 200));
        painter.fillRect(QRect(126, 44, 4, 4), QColor(0, 160, 0));
        painter.fillRect(QRect(300, 40, 60, 12), QColor(120, 120, 120));
        painter.fillRect(QRect(20, 75, 120, 12), QColor(220, 200, 0));
        lines = {wholeLine(QRectF(20, 10, 160, 12), image.size(), "good nevs"),
                 wholeLine(QRectF(20, 40, 110, 12), image.size(), "see you"),
                 wholeLine(QRectF(300, 40, 60, 12), image.size(), "10:42"),
                 wholeLine(QRectF(20, 75, 120, 12), image.size(), "こんにちは")};
    }

    std::optional<StackedLines> read(const QList<int>& indices, double backingScale, bool trustStamps,
                                     const std::function<bool()>& cancelled = [] { return false; }) {
        return recognizeLines(image, lines, indices, backingScale, false, trustStamps, 2.0, cancelled, calls);
    }

    QImage image;
    QList<WholeLine> lines;
    QList<double> calls;
};

TEST_F(StackedLinesSimTest, TwoPassesThenAThirdWhereTheyDisagree) {
    const auto read = this->read({0, 1}, 2, true);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->trusted, 0);
    // Line 0 agrees at scales 1 and 2: the first reading counts twice.
    EXPECT_EQ(read->results[0].passes, QStringList({"good news", "good news", "good news"}));
    EXPECT_EQ(read->results[0].first, "good nevs");
    EXPECT_TRUE(read->results[0].aligned());
    // Line 1 reads "soon" only from scale 2 on: a third pass settles it.
    EXPECT_EQ(read->results[1].passes, QStringList({"see you", "see you soon", "see you soon"}));
    const auto made = sim().textRecognition().calls();
    ASSERT_EQ(made.size(), 2) << "one stack for the first two scales, one for the third";
    EXPECT_EQ(calls.size(), 2);
    EXPECT_TRUE(made[0].request.languages.isEmpty());
    EXPECT_NEAR(read->results[1].heightPx, 12, 1e-9);
    EXPECT_EQ(read->results[1].box, lines[1].box);
}

TEST_F(StackedLinesSimTest, OnePassAtThreeScalesOnLowDensityScreens) {
    const auto read = this->read({1}, 1, true);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->results[1].passes, QStringList({"see you soon", "see you soon", "see you soon"}));
    EXPECT_EQ(sim().textRecognition().calls().size(), 1);
}

TEST_F(StackedLinesSimTest, TimeStampsAreTrustedAsRead) {
    const auto read = this->read({2}, 2, true);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->trusted, 1);
    EXPECT_EQ(read->results[2].passes, QStringList({"10:42", "10:42", "10:42"}));
    EXPECT_EQ(read->results[2].paste.size(), 3);
    EXPECT_EQ(read->results[2].paste[0].masked, "10:42");
    EXPECT_TRUE(read->results[2].paste[0].blocks.isEmpty());
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_TRUE(sim().textRecognition().calls().isEmpty()) << "nothing to read again";

    // Not trusted, the time stamp is read again.
    const auto again = this->read({2}, 2, false);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->trusted, 0);
    EXPECT_EQ(again->results[2].passes, QStringList({"10:42", "10:42", "10:42"}));
    EXPECT_EQ(sim().textRecognition().calls().size(), 1);

    const auto none = this->read({}, 2, true);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->results.isEmpty());
}

TEST_F(StackedLinesSimTest, LinesTheEngineCallsSettledAreTrustedAsRead) {
    // The whole-image readings: line 0 at 0.95, line 1 at 0.5.
    lines[0].confidence = 0.95f;
    lines[1].confidence = 0.5f;
    sim().textRecognition().setSettledConfidence(0.9f);
    const auto read = this->read({0, 1}, 2, true);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->trusted, 1);
    EXPECT_EQ(read->results[0].passes, QStringList({"good nevs", "good nevs", "good nevs"}))
        << "taken as the whole image read it";
    EXPECT_EQ(read->results[1].passes, QStringList({"see you", "see you soon", "see you soon"}));

    // Taken as read but with two words run together, the line is unsure:
    // no confidence of the engine shows that misreading.
    lines[0].wordsRunTogether = true;
    const auto together = this->read({0}, 2, true);
    ASSERT_TRUE(together);
    EXPECT_EQ(together->trusted, 1);
    EXPECT_TRUE(together->results[0].engineUnsure);
    EXPECT_FALSE(together->results[0].cover(true).confident);
    lines[0].wordsRunTogether = false;

    // A code is read again however sure the engine was: its pixels are kept.
    lines[1].first = "code XK10QZ7";
    lines[1].confidence = 0.99f;
    const auto code = this->read({1}, 2, true);
    ASSERT_TRUE(code);
    EXPECT_EQ(code->trusted, 0);

    // Asked to trust nothing, every line is read again.
    sim().textRecognition().clearCalls();
    const auto all = this->read({0, 1}, 2, false);
    ASSERT_TRUE(all);
    EXPECT_EQ(all->trusted, 0);
    EXPECT_EQ(all->results[0].passes, QStringList({"good news", "good news", "good news"}));
}

TEST_F(StackedLinesSimTest, KanaLinesAreReadAsJapanese) {
    const auto read = this->read({0, 3}, 2, true);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->results[3].passes, QStringList({"こんにちは", "こんにちは", "こんにちは"}));
    const auto made = sim().textRecognition().calls();
    ASSERT_EQ(made.size(), 2);
    EXPECT_TRUE(made[0].request.languages.isEmpty());
    EXPECT_EQ(made[1].request.languages, QStringList({"ja", "en"}));
}

TEST_F(StackedLinesSimTest, CancellationAnswersNothing) {
    EXPECT_FALSE(this->read({0, 1}, 2, true, [] { return true; }));
    EXPECT_TRUE(calls.isEmpty());
    // Cancelled once the first pass is read: the third pass never starts.
    EXPECT_FALSE(this->read({0, 1}, 2, true, [&] { return !calls.isEmpty(); }));
    EXPECT_EQ(calls.size(), 1);
}

TEST_F(StackedLinesSimTest, ACropThatCannotBeCutGivesEmptyPasses) {
    // A line beyond the image's right edge: no crop at any scale.
    lines.append(wholeLine(QRectF(420, 10, 40, 12), image.size(), "gone away"));
    const auto read = this->read({4}, 1, true);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->results[4].passes, QStringList({"", "", ""}));
    EXPECT_EQ(read->results[4].paste.size(), 3);
}

} // namespace
