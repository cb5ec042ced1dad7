#include "Zephlet/Reading/OlderLines.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <stdexcept>

#include "Support/CapturedLog.h"
#include "Support/ChildScenario.h"
#include "Support/QtPrinters.h"
#include "Support/SimTest.h"
#include "Zephlet/Core/LaunchArguments.h"
#include "Zephlet/Core/TestMode.h"
#include "Zephlet/Reading/BandReading.h"
#include "Zephlet/Reading/ReadingSwitches.h"

namespace {

using namespace ReadingOCR;

const QColor kRed(200, 0, 0);
const QColor kBlue(0, 0, 200);
const QColor kGreen(0, 160, 0);
const QColor kGrey(120, 120, 120);

QImage page(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::white);
    return image;
}

// Rectangles equal to a hundredth of a pixel (boxes go through normalised
// coordinates and back).
bool near(const QRectF& a, const QRectF& b) {
    return std::abs(a.x() - b.x()) < 0.01 && std::abs(a.y() - b.y()) < 0.01 && std::abs(a.width() - b.width()) < 0.01 &&
           std::abs(a.height() - b.height()) < 0.01;
}

OCRRunOptions options(const QList<double>& scales, bool twoAgreeSkipsThird = false) {
    OCRRunOptions o;
    o.scales = scales;
    o.twoAgreeSkipsThird = twoAgreeSkipsThird;
    return o;
}

class OlderLinesTest : public SimTest {
protected:
    // A band 400 x 100: "good news" (red) and "see you" (blue) with a small
    // green "soon" that only crops at twice the size or more show.
    void SetUp() override {
        SimTest::SetUp();
        engine().addBlock(kRed, "good news");
        engine().addBlock(kBlue, "see you");
        engine().addBlock(kGreen, "soon");
        engine().setMinimumArea(20);
        image = page(400, 100);
        QPainter painter(&image);
        painter.fillRect(QRect(20, 10, 160, 12), kRed);
        painter.fillRect(QRect(20, 40, 100, 12), kBlue);
        painter.fillRect(QRect(126, 44, 4, 4), kGreen);
    }
    Platform::Sim::SimTextRecognition& engine() { return sim().textRecognition(); }

    QImage image;
};

TEST_F(OlderLinesTest, BandWithoutTextGivesAnEmptyRun) {
    const OCRRun run = runOCR(page(300, 60), options({2, 3, 4}));
    EXPECT_EQ(run, OCRRun{});
    EXPECT_EQ(engine().calls().size(), 1) << "the whole page only";
}

TEST_F(OlderLinesTest, TwoAgreeingPassesSkipTheThirdScale) {
    struct Case {
        const char* what;
        QList<double> scales;
        bool twoAgree;
        int passTimings;
    };
    const QList<Case> cases = {
        // "good news" agrees at scales 1 and 2 (2 crops); "see you" does not
        // (3 crops).
        {"scales 1, 2, 3 with the shortcut", {1, 2, 3}, true, 5},
        {"scales 1, 2, 3 without it", {1, 2, 3}, false, 6},
        {"scales 2, 3, 4", {2, 3, 4}, false, 6},
    };
    for (const Case& c : cases) {
        const OCRRun run = runOCR(image, options(c.scales, c.twoAgree));
        EXPECT_EQ(run.wholeSegments, 2) << c.what;
        EXPECT_EQ(run.wholeLines, 2) << c.what;
        EXPECT_EQ(run.passMs.size(), c.passTimings) << c.what;
        ASSERT_EQ(run.results.size(), 2) << c.what;
        const OCRLineResult& good = run.results[0];
        EXPECT_EQ(good.passes, QStringList({"good news", "good news", "good news"})) << c.what;
        EXPECT_TRUE(good.aligned()) << c.what;
        ASSERT_EQ(good.raw.size(), 3) << c.what;
        if (c.twoAgree)
            EXPECT_EQ(good.raw[2], good.raw[0]) << c.what << ": the first pass stands in";
        else
            EXPECT_EQ(good.raw[2].factor, c.scales[2]) << c.what;
        EXPECT_EQ(run.results[1].passes, c.scales[0] == 1
                                             ? QStringList({"see you", "see you soon", "see you soon"})
                                             : QStringList({"see you soon", "see you soon", "see you soon"}))
            << c.what;
        EXPECT_EQ(run.results[1].first, "see you") << c.what;
        EXPECT_EQ(run.results[1].box,
                  std::optional<QRectF>(Platform::RecognitionBox::fromPixels(QRectF(20, 40, 100, 12), image.size())))
            << c.what;
        EXPECT_EQ(run.results[1].heightPx, 12) << c.what;
    }
}

TEST_F(OlderLinesTest, AgreementComparesMeaningOfTextsAndMaskedTexts) {
    // Crops read from a script: the two first passes per case, the third
    // "third".
    struct Case {
        const char* what;
        QString first, second;
        QString firstMasked, secondMasked;
        bool secondFails;
        bool agreed;
    };
    const QList<Case> cases = {
        {"same text", "all good", "all good", "all good", "all good", false, true},
        {"same meaning: blanks, I read for l", "Il good", "ll  good", "Il good", "ll  good", false, true},
        {"other words", "cat", "cut", "cat", "cut", false, false},
        {"masked texts differ", "code AB1", "code AB1", "code \u25C6", "code \u25C6 \u25C6", false, false},
        {"the second reading failed", "all good", "", "all good", "", true, false},
    };
    for (const Case& c : cases) {
        OCRRunOptions o = options({1, 2, 3}, true);
        o.readCrop = [&](const QImage&, const QRectF&, double factor, const CropReadingOptions&) {
            CropRaw raw;
            raw.factor = factor;
            if (factor == 1) {
                raw.paste.masked = c.firstMasked;
                return std::pair{c.first, raw};
            }
            if (factor == 2) {
                if (c.secondFails) throw std::runtime_error("unreadable");
                raw.paste.masked = c.secondMasked;
                return std::pair{c.second, raw};
            }
            raw.paste.masked = QStringLiteral("third");
            return std::pair{QStringLiteral("third"), raw};
        };
        const OCRRun run = runOCR(image, o);
        ASSERT_EQ(run.results.size(), 2) << c.what;
        const OCRLineResult& line = run.results[0];
        EXPECT_EQ(run.passMs.size(), c.agreed ? 4 : 6) << c.what;
        QStringList expected{c.first};
        if (!c.secondFails) expected.append(c.second);
        expected.append(c.agreed ? c.first : QStringLiteral("third"));
        EXPECT_EQ(line.passes, expected) << c.what;
        EXPECT_EQ(line.paste.size(), expected.size()) << c.what;
        EXPECT_EQ(line.raw.size(), expected.size()) << c.what;
    }
}

TEST_F(OlderLinesTest, TimeStampsLetterlessAndSettledLinesAreTrusted) {
    struct Case {
        QString text;
        bool trusted;
        float confidence = 1.0f;
        std::optional<float> settled;
    };
    const QList<Case> cases = {{"10:42 \u2713", true, 1.0f, std::nullopt},
                               {"\u4E0B\u53483:05", true, 1.0f, std::nullopt},
                               {"\u53E3", true, 1.0f, std::nullopt},
                               {"ok", false, 1.0f, std::nullopt},
                               {"ok", true, 0.95f, 0.9f},
                               {"ok", false, 0.5f, 0.9f}};
    for (const Case& c : cases) {
        engine().clearBlocks();
        engine().clearCalls();
        engine().setSettledConfidence(c.settled);
        engine().addBlock(kGrey, c.text, c.confidence);
        QImage line = page(200, 40);
        QPainter(&line).fillRect(QRect(20, 14, 60, 12), kGrey);
        const OCRRun run = runOCR(line, options({2, 3, 4}));
        ASSERT_EQ(run.results.size(), 1) << c.text.toStdString();
        EXPECT_EQ(run.trustedLines, c.trusted ? 1 : 0) << c.text.toStdString();
        EXPECT_EQ(run.results[0].passes, QStringList({c.text, c.text, c.text})) << c.text.toStdString();
        if (c.trusted) {
            EXPECT_EQ(engine().calls().size(), 1) << "no crop for " << c.text.toStdString();
            EXPECT_TRUE(run.passMs.isEmpty());
            EXPECT_TRUE(run.results[0].raw.isEmpty());
            EXPECT_EQ(run.results[0].paste.size(), 3);
        } else {
            EXPECT_EQ(run.passMs.size(), 3);
            EXPECT_EQ(run.results[0].raw.size(), 3);
        }
    }
}

TEST_F(OlderLinesTest, OnlyTheFirstLinesUpToTheCapAreHandled) {
    QImage five = page(300, 200);
    QPainter painter(&five);
    const QList<QColor> colors = {kRed, kBlue, kGrey, QColor(200, 0, 200), QColor(0, 150, 150)};
    for (int i = 0; i < 5; ++i) {
        painter.fillRect(QRect(20, 10 + 40 * i, 120, 12), colors[i]);
        engine().addBlock(colors[i], QStringLiteral("line %1 here").arg(QChar(u'a' + i)));
    }
    painter.end();
    const OCRRun run = runOCR(five, [] {
        OCRRunOptions o = options({2, 3, 4});
        o.maxLines = 2;
        return o;
    }());
    EXPECT_EQ(run.wholeLines, 5);
    ASSERT_EQ(run.results.size(), 2);
    EXPECT_EQ(run.results[0].first, "line a here");
    EXPECT_EQ(run.results[1].first, "line b here");
    EXPECT_EQ(run.passMs.size(), 6);

    OCRRunOptions none = options({2, 3, 4});
    none.maxLines = 0;
    const OCRRun nothing = runOCR(five, none);
    EXPECT_EQ(nothing.wholeLines, 5);
    EXPECT_TRUE(nothing.results.isEmpty());
    EXPECT_TRUE(nothing.passMs.isEmpty());
}

TEST_F(OlderLinesTest, OnlyTheChosenLinesAreReadAgain) {
    QList<QRectF> asked;
    OCRRunOptions o = options({2, 3, 4});
    o.rereadOnly = [&](const QList<QRectF>& lines) {
        asked = lines;
        return QSet<int>{1, 7};
    };
    const OCRRun run = runOCR(image, o);
    ASSERT_EQ(asked.size(), 2);
    EXPECT_TRUE(near(asked[0], QRectF(20, 10, 160, 12)));
    EXPECT_TRUE(near(asked[1], QRectF(20, 40, 100, 12)));
    ASSERT_EQ(run.results.size(), 2);
    // A line not read again keeps its whole-page reading only.
    EXPECT_TRUE(run.results[0].passes.isEmpty());
    EXPECT_TRUE(run.results[0].raw.isEmpty());
    EXPECT_EQ(run.results[0].first, "good news");
    EXPECT_TRUE(run.results[0].box);
    EXPECT_EQ(run.results[1].passes.size(), 3);
    EXPECT_EQ(run.passMs.size(), 3);
}

TEST_F(OlderLinesTest, SideTimeIsStrippedAndRepairsAppliedOnRequest) {
    // A message with its time far to the right on the same row; the crop
    // reads the time into the line.
    QImage row = page(400, 40);
    QPainter painter(&row);
    painter.fillRect(QRect(20, 14, 100, 12), kBlue);
    painter.fillRect(QRect(340, 14, 40, 12), kGrey);
    painter.end();
    engine().addBlock(kGrey, "10:42");
    struct Case {
        const char* what;
        bool fullWidth;
        bool tidy;
        QString pass;
        int raw;
    };
    const QList<Case> cases = {
        {"full width and tidy", true, true, "mail x@y.com", 3},
        {"full width", true, false, "mail x @ y.com", 3},
        {"neither", false, false, "mail x @ y.com 10:42", 0},
    };
    for (const Case& c : cases) {
        OCRRunOptions o = options({2, 3, 4});
        o.fullWidth = c.fullWidth;
        o.tidy = c.tidy;
        o.readCrop = [](const QImage&, const QRectF&, double factor, const CropReadingOptions&) {
            CropRaw raw;
            raw.factor = factor;
            raw.paste.masked = QStringLiteral("mail x @ y.com 10:42");
            return std::pair{QStringLiteral("mail x @ y.com 10:42"), raw};
        };
        const OCRRun run = runOCR(row, o);
        ASSERT_EQ(run.results.size(), 2) << c.what;
        EXPECT_EQ(run.trustedLines, 1) << c.what << ": the time itself";
        const OCRLineResult& line = run.results[0];
        EXPECT_EQ(line.passes, QStringList({c.pass, c.pass, c.pass})) << c.what;
        EXPECT_EQ(line.paste.value(0).masked, c.pass) << c.what;
        EXPECT_EQ(line.raw.size(), c.raw) << c.what;
    }
}

TEST_F(OlderLinesTest, FoldingGivesALineWithoutBoxTheZeroRectangle) {
    const OCRRun run = runOCR(image, options({2, 3, 4}));
    QList<OCRLineResult> results = run.results;
    OCRLineResult boxless;
    boxless.first = QStringLiteral("lost");
    results.append(boxless);
    const OlderFold fold = foldGroups(results, image, std::nullopt);
    ASSERT_EQ(fold.rects.size(), 3);
    EXPECT_TRUE(near(fold.rects[0], QRectF(20, 10, 160, 12)));
    EXPECT_EQ(fold.rects[2], QRectF());
    QList<int> all;
    for (const QList<int>& group : fold.groups)
        all.append(group);
    std::sort(all.begin(), all.end());
    EXPECT_EQ(all, (QList<int>{0, 1, 2})) << "every line in exactly one paragraph";
    // Known widths count.
    EXPECT_GE(foldGroups(results, image, 300.0).referenceWidth, 300);
}

TEST_F(OlderLinesTest, BandReadLineByLineAndReported) {
    struct Case {
        const char* what;
        bool dark;
    };
    for (const Case& c : {Case{"light", false}, Case{"dark", true}}) {
        QImage band = image;
        if (c.dark) {
            // Light text on a dark page: read inverted.
            band = page(400, 100);
            band.fill(QColor(20, 20, 20));
            QPainter painter(&band);
            painter.fillRect(QRect(20, 10, 160, 12), QColor(235, 235, 235));
            painter.fillRect(QRect(20, 40, 100, 12), QColor(235, 235, 235));
            painter.end();
            engine().clearBlocks();
            engine().addBlock(QColor(20, 20, 20), "light text");
        }
        CapturedLog log;
        OlderBandJob job;
        job.crop = band;
        job.changed = {QRectF(20, 40, 100, 12)};
        job.scale = 1;
        job.dark = c.dark;
        job.touchWidth = 12;
        job.imageHeight = 100;
        job.startedAt = time().monotonic();
        const OlderBand read = readBandOlder(job);
        ASSERT_EQ(read.results.size(), 2) << c.what;
        ASSERT_EQ(read.rects.size(), 2) << c.what;
        EXPECT_TRUE(near(read.rects[1], QRectF(20, 40, 100, 12))) << c.what;
        // Only the changed line is read again, at scales 2, 3 and 4.
        EXPECT_TRUE(read.results[0].passes.isEmpty()) << c.what;
        const QString expected = c.dark ? "light text" : "see you soon";
        EXPECT_EQ(read.results[1].passes, QStringList({expected, expected, expected})) << c.what;
        EXPECT_FALSE(read.groups.isEmpty()) << c.what;
        const QStringList events = log.events();
        ASSERT_EQ(events.size(), 1) << c.what;
        EXPECT_EQ(events[0], "watch_ocr band=100 lines=2 ms=0 passes=3 trusted=0 wholeMs=0") << c.what;
    }
}

ZL_CHILD_SCENARIO(bandsReadByTheOlderPath) {
    // Nothing reaches the real event log.
    TestMode::setActive(true);
    LaunchArguments::setForTesting(QStringList{"--f3a-old"});
    if (ReadingOCR::useStacked()) return 1;
    auto services = std::make_unique<Platform::Sim::SimServices>();
    auto& engine = services->textRecognition();
    Platform::Services::install(std::move(services));
    engine.addBlock(kRed, "good news.");
    engine.addBlock(kBlue, "see you");
    engine.addBlock(kGreen, "soon");
    engine.setMinimumArea(20);
    QImage image = page(400, 100);
    QPainter painter(&image);
    painter.fillRect(QRect(20, 10, 160, 12), kRed);
    painter.fillRect(QRect(20, 40, 100, 12), kBlue);
    painter.fillRect(QRect(126, 44, 4, 4), kGreen);
    painter.end();
    const QRectF all(0, 0, 400, 100);
    const BandRead read = readBands(image, 1, {{all, {QRectF(20, 40, 100, 12)}}}, std::nullopt, ReadingTuning::watch(),
                                    [] { return false; });
    if (read.segments.size() != 1 || read.segments[0].text != "see you soon") return 2;
    // Full-width crops, padded by 24 on each side, at twice the size: the
    // older path's, never a stack.
    const auto calls = engine.calls();
    const bool fullWidth = std::any_of(calls.begin(), calls.end(),
                                       [](const auto& c) { return c.imageSize.width() == 2 * (400 + 2 * 24); });
    return fullWidth ? 20 : 3;
}

TEST(OlderBandPathTest, BandReaderTakesTheOlderPathWhenSwitched) {
    EXPECT_EQ(ChildScenario::run("bandsReadByTheOlderPath"), 20);
}

} // namespace
