#include <QFont>
#include <QFontMetrics>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "Platform/LinesApart.h"
#include "Platform/OccasionalImages.h"
#include "Platform/Linux/TesseractRecognition.h"
#include "Support/SimTest.h"
#include "Zephlet/Reading/ImagePreparation.h"
#include "Zephlet/Reading/ReadingVote.h"

namespace {

using namespace Platform;
using Platform::Linux::TesseractRecognition;

// Levenshtein distance, for "read nearly right".
int distance(const QString& a, const QString& b) { return ReadingText::editDistance(a, b); }

QString withoutBlanks(QString text) { return text.remove(QLatin1Char(' ')); }

struct Rendered {
    QImage image;
    QRect textRect; // pixels, origin top left
};

// One line of text as a chat window shows it: 20-pixel type on a plain
// background with some room around it.
Rendered render(const QString& text, const QColor& background, const QColor& ink, bool chinese) {
    QFont font(chinese ? QStringLiteral("Noto Sans CJK SC") : QStringLiteral("DejaVu Sans"));
    font.setPixelSize(20);
    const QFontMetrics metrics(font);
    const QRect bounds = metrics.boundingRect(text);
    QImage image(bounds.width() + 80, 80, QImage::Format_ARGB32);
    image.fill(background);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(ink);
    const QPoint origin(40, 40 + metrics.ascent() / 2);
    painter.drawText(origin, text);
    painter.end();
    return {image, bounds.translated(origin)};
}

class TesseractRecognitionTest : public ::testing::Test {
protected:
    void SetUp() override {
        const QStringList available = engine.availableLanguages();
        if (!available.contains("zh-Hans") || !available.contains("en"))
            GTEST_SKIP() << "Tesseract's chi_sim and eng data are not installed in " << engine.dataPath().toStdString();
    }
    TesseractRecognition engine;
};

TEST_F(TesseractRecognitionTest, ReadsRenderedLinesLightAndDark) {
    struct Case {
        const char* what;
        QString text;
        bool chinese;
        bool dark;
    };
    const QList<Case> cases = {
        {"English, dark", QStringLiteral("The meeting moved to Friday"), false, true},
        {"Chinese, light", QString::fromUtf8("我们明天下午三点见面"), true, false},
    };
    RecognitionRequest request;
    request.languages = {"zh-Hans", "en"};
    for (const Case& c : cases) {
        const Rendered r = c.dark ? render(c.text, QColor(30, 30, 32), QColor(235, 235, 235), c.chinese)
                                  : render(c.text, Qt::white, QColor(20, 20, 20), c.chinese);
        // Dark pages are read inverted, as the readers do.
        const QImage image = c.dark ? *ReadingOCR::invertedImage(r.image) : r.image;
        const RecognitionResult result = engine.recognize(image, request);
        EXPECT_FALSE(result.error) << c.what << ": " << result.errorMessage.toStdString();
        ASSERT_EQ(result.observations.size(), 1) << c.what;
        const TextObservation& line = result.observations.first();
        ASSERT_EQ(line.candidates.size(), 1) << c.what;
        const RecognizedText& best = line.candidates.first();
        const QString& expected = c.text;
        EXPECT_LE(distance(c.chinese ? withoutBlanks(best.text) : best.text, expected), 1 + expected.size() / 10)
            << c.what << ": read " << best.text.toStdString();
        if (c.chinese) {
            EXPECT_FALSE(best.text.contains(QLatin1Char(' '))) << c.what << ": " << best.text.toStdString();
        }
        EXPECT_GT(best.confidence, 0.5f) << c.what;
        EXPECT_LE(best.confidence, 1.0f) << c.what;
        // The box, flipped back to pixels, lies on the drawn text.
        const QRectF pixels = RecognitionBox::toPixels(line.box, image.size());
        EXPECT_NEAR(pixels.left(), r.textRect.left(), 6) << c.what;
        EXPECT_NEAR(pixels.right(), r.textRect.right(), 8) << c.what;
        EXPECT_NEAR(pixels.center().y(), QRectF(r.textRect).center().y(), 6) << c.what;
        // Every glyph's range lies in the text.
        ASSERT_FALSE(best.glyphs.isEmpty()) << c.what;
        for (const RecognizedText::Glyph& g : best.glyphs)
            EXPECT_LE(g.start + g.length, best.text.size());
        const auto firstGlyph = best.boundingBox(0, 1);
        ASSERT_TRUE(firstGlyph);
        EXPECT_NEAR(RecognitionBox::toPixels(*firstGlyph, image.size()).left(), r.textRect.left(), 6) << c.what;
    }
}

TEST_F(TesseractRecognitionTest, BubblesOfBothPolaritiesInOneDarkWindow) {
    // A dark chat window: a grey bubble with light text and a green one
    // with dark text, read as they are, without inverting anything.
    QImage image(520, 160, QImage::Format_ARGB32);
    image.fill(QColor(17, 17, 17));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(16);
    painter.setFont(font);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(51, 51, 51));
    painter.drawRoundedRect(QRectF(20, 20, 330, 40), 8, 8);
    painter.setBrush(QColor(60, 190, 110));
    painter.drawRoundedRect(QRectF(170, 90, 330, 40), 8, 8);
    painter.setPen(QColor(230, 230, 230));
    painter.drawText(QPointF(34, 46), QStringLiteral("Are we meeting at three?"));
    painter.setPen(QColor(20, 20, 20));
    painter.drawText(QPointF(184, 116), QStringLiteral("Yes, see you in the lobby"));
    painter.end();

    RecognitionRequest request;
    request.languages = {"en"};
    const RecognitionResult result = engine.recognize(image, request);
    ASSERT_EQ(result.observations.size(), 2);
    EXPECT_LE(distance(result.observations[0].candidates[0].text, "Are we meeting at three?"), 2)
        << result.observations[0].candidates[0].text.toStdString();
    EXPECT_LE(distance(result.observations[1].candidates[0].text, "Yes, see you in the lobby"), 2)
        << result.observations[1].candidates[0].text.toStdString();
}

TEST_F(TesseractRecognitionTest, ALargeScreenIsReadInStripsWithBoxesInPlace) {
    // 2400 x 1600 pixels, twelve lines far apart: read in strips on
    // several threads, the lines come back top first where they were drawn.
    QImage image(2400, 1600, QImage::Format_ARGB32);
    image.fill(QColor(240, 240, 240));
    QPainter painter(&image);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(28);
    painter.setFont(font);
    painter.setPen(QColor(20, 20, 20));
    const QStringList words = {"alpha", "bravo", "charlie", "delta", "echo", "foxtrot",
                               "golf", "hotel", "india", "juliett", "kilo", "lima"};
    QList<int> baselines;
    for (int k = 0; k < words.size(); ++k) {
        baselines.append(80 + k * 128);
        painter.drawText(QPointF(100 + 60 * k, baselines.last()), QStringLiteral("Line %1 says %2").arg(k + 1).arg(words[k]));
    }
    painter.end();

    RecognitionRequest request;
    request.languages = {"en"};
    const RecognitionResult result = engine.recognize(image, request);
    EXPECT_FALSE(result.error);
    ASSERT_EQ(result.observations.size(), words.size());
    for (int k = 0; k < words.size(); ++k) {
        const TextObservation& line = result.observations[k];
        const QString expected = QStringLiteral("Line %1 says %2").arg(k + 1).arg(words[k]);
        EXPECT_LE(distance(line.candidates[0].text, expected), 2) << line.candidates[0].text.toStdString();
        const QRectF pixels = RecognitionBox::toPixels(line.box, image.size());
        EXPECT_NEAR(pixels.bottom(), baselines[k], 10) << expected.toStdString();
        EXPECT_NEAR(pixels.left(), 100 + 60 * k, 6) << expected.toStdString();
        const auto firstGlyph = line.candidates[0].boundingBox(0, 1);
        ASSERT_TRUE(firstGlyph);
        EXPECT_NEAR(RecognitionBox::toPixels(*firstGlyph, image.size()).left(), 100 + 60 * k, 6);
    }
}

TEST_F(TesseractRecognitionTest, LinesApartAreReadAtOnceEachInPlace) {
    // A large read starts the strip readers' engines; a stack of line crops
    // (lines one under another, each under a blank band as tall as
    // itself) is then shared among them in bands, and each line reads as
    // drawn, its box where it was drawn.
    QImage large(2400, 1600, QImage::Format_ARGB32);
    large.fill(Qt::white);
    QPainter warm(&large);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(28);
    warm.setFont(font);
    warm.setPen(Qt::black);
    for (int k = 0; k < 10; ++k)
        warm.drawText(QPointF(100, 100 + 140 * k), QStringLiteral("Warming line %1").arg(k + 1));
    warm.end();
    RecognitionRequest request;
    request.languages = {"en"};
    ASSERT_FALSE(engine.recognize(large, request).error);

    const QStringList lines = {"The first crop of the stack", "second line reads alone", "Third and last line"};
    const int slot = 40;
    QImage stack(900, slot * (2 * int(lines.size()) + 1), QImage::Format_ARGB32);
    stack.fill(Qt::white);
    QPainter painter(&stack);
    font.setPixelSize(24);
    painter.setFont(font);
    painter.setPen(QColor(30, 30, 30));
    QList<int> tops;
    for (int k = 0; k < lines.size(); ++k) {
        tops.append(slot * (2 * k + 1));
        painter.drawText(QRect(10, tops.last(), 880, slot), Qt::AlignLeft | Qt::AlignVCenter, lines[k]);
    }
    painter.end();

    const Platform::LinesApart linesApart;
    const RecognitionResult apart = engine.recognize(stack, request);
    EXPECT_FALSE(apart.error);
    ASSERT_EQ(apart.observations.size(), lines.size());
    for (int k = 0; k < lines.size(); ++k) {
        const TextObservation& line = apart.observations[k];
        EXPECT_LE(distance(line.candidates[0].text, lines[k]), 1) << line.candidates[0].text.toStdString();
        const QRectF pixels = RecognitionBox::toPixels(line.box, stack.size());
        EXPECT_GE(pixels.top(), tops[k] - 2) << lines[k].toStdString();
        EXPECT_LE(pixels.bottom(), tops[k] + slot + 2) << lines[k].toStdString();
    }
}

TEST_F(TesseractRecognitionTest, CallersAtOnceShareTheHelpersAndReadAsAlone) {
    // The older reader's line crops and a screen read come from several
    // threads at once, all through the same helpers: two large screens and
    // a stack of lines apart, read together, each read as it reads alone.
    QImage large(2400, 1600, QImage::Format_ARGB32);
    large.fill(QColor(240, 240, 240));
    QPainter painter(&large);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(28);
    painter.setFont(font);
    painter.setPen(QColor(20, 20, 20));
    QStringList screenLines;
    for (int k = 0; k < 12; ++k) {
        screenLines.append(QStringLiteral("Screen line %1 of twelve").arg(k + 1));
        painter.drawText(QPointF(100 + 60 * k, 80 + 128 * k), screenLines.last());
    }
    painter.end();
    const QStringList stackLines = {"The first crop of the stack", "second line reads alone", "Third and last line"};
    const int slot = 40;
    QImage stack(900, slot * (2 * int(stackLines.size()) + 1), QImage::Format_ARGB32);
    stack.fill(Qt::white);
    painter.begin(&stack);
    font.setPixelSize(24);
    painter.setFont(font);
    painter.setPen(QColor(30, 30, 30));
    for (int k = 0; k < stackLines.size(); ++k)
        painter.drawText(QRect(10, slot * (2 * k + 1), 880, slot), Qt::AlignLeft | Qt::AlignVCenter, stackLines[k]);
    painter.end();

    RecognitionRequest request;
    request.languages = {"en"};
    // The helpers' engines start with a first read alone.
    ASSERT_FALSE(engine.recognize(large, request).error);
    const auto texts = [](const RecognitionResult& result) {
        QStringList out;
        for (const TextObservation& o : result.observations)
            out.append(o.candidates.isEmpty() ? QString() : o.candidates.first().text);
        return out;
    };
    std::vector<RecognitionResult> results(3);
    {
        std::vector<std::thread> callers;
        for (int k = 0; k < 2; ++k)
            callers.emplace_back([&, k] { results[std::size_t(k)] = engine.recognize(large, request); });
        callers.emplace_back([&] {
            const Platform::LinesApart linesApart;
            results[2] = engine.recognize(stack, request);
        });
        for (std::thread& caller : callers)
            caller.join();
    }
    for (int k = 0; k < 3; ++k) {
        const QStringList& expected = k < 2 ? screenLines : stackLines;
        const QStringList read = texts(results[std::size_t(k)]);
        EXPECT_FALSE(results[std::size_t(k)].error);
        ASSERT_EQ(read.size(), expected.size()) << read.join(u'|').toStdString();
        for (qsizetype line = 0; line < read.size(); ++line)
            EXPECT_LE(distance(read[line], expected[line]), 2) << read[line].toStdString();
    }
}

// Engines that rested start again with the next read; once stopped (the
// program ending), reads are refused and nothing starts an engine.
TEST_F(TesseractRecognitionTest, EnginesRestAndStartAgainUntilStopped) {
    const Rendered line = render(QStringLiteral("Meet me at noon"), Qt::white, Qt::black, false);
    RecognitionRequest request;
    request.languages = {"en"};
    const auto text = [&] {
        const RecognitionResult result = engine.recognize(line.image, request);
        return result.observations.isEmpty() ? QString() : result.observations.first().candidates.first().text;
    };
    const QString first = text();
    EXPECT_LE(distance(first, QStringLiteral("Meet me at noon")), 1) << first.toStdString();
    EXPECT_TRUE(engine.release());
    EXPECT_TRUE(engine.release()) << "nothing left to end";
    EXPECT_EQ(text(), first);

    engine.prepare();
    engine.stop();
    const RecognitionResult refused = engine.recognize(line.image, request);
    EXPECT_EQ(refused.error, RecognitionError::engineFailed);
    EXPECT_TRUE(refused.observations.isEmpty());
    EXPECT_TRUE(engine.release());
}

// Small text on a large screen: enlarged, it is read in strips.
QImage smallTextPage() {
    QImage large(2400, 1600, QImage::Format_ARGB32);
    large.fill(Qt::white);
    QPainter painter(&large);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(15);
    painter.setFont(font);
    painter.setPen(Qt::black);
    for (int k = 0; k < 50; ++k)
        painter.drawText(QPointF(60, 60 + 30 * k),
                         QStringLiteral("Line %1 of a long page of small text read in pieces on several threads at "
                                        "once, each with an engine of its own, from the left edge of the screen to "
                                        "the right edge of it, wide")
                             .arg(k + 1));
    painter.end();
    return large;
}

// The strip readers' engines, started by a large image, on virtual time.
class TesseractStripEnginesTest : public SimTest {
protected:
    void SetUp() override {
        SimTest::SetUp();
        if (!engine.availableLanguages().contains("en"))
            GTEST_SKIP() << "Tesseract's eng data is not installed in " << engine.dataPath().toStdString();
    }
    TesseractRecognition engine;
};

// Large images keep the strip readers' engines while they follow each
// other; a read that needs no strips ends them once none has come for a
// while (a watch reads its pane large once, then small new messages), and
// the next large image starts them again and reads as the first did.
TEST_F(TesseractStripEnginesTest, EndAfterAPauseInLargeImagesAndStartAgain) {
    const QImage large = smallTextPage();
    const Rendered small = render(QStringLiteral("Meet me at noon"), Qt::white, Qt::black, false);
    RecognitionRequest request;
    request.languages = {"en"};
    const auto readLarge = [&] {
        const RecognitionResult result = engine.recognize(large, request);
        EXPECT_FALSE(result.error);
        QStringList lines;
        for (const TextObservation& o : result.observations)
            lines << o.candidates.first().text;
        return lines;
    };
    const auto readSmall = [&] {
        const RecognitionResult result = engine.recognize(small.image, request);
        return result.observations.isEmpty() ? QString() : result.observations.first().candidates.first().text;
    };

    const QStringList first = readLarge();
    ASSERT_GE(first.size(), 50);
    const qsizetype withStrips = engine.startedEngines();
    ASSERT_GE(withStrips, 2) << "the large image was read in strips on several threads";

    time().advance(TesseractRecognition::kStripEnginesKept - 0.5);
    EXPECT_LE(distance(readSmall(), QStringLiteral("Meet me at noon")), 1);
    EXPECT_EQ(engine.startedEngines(), withStrips) << "kept just after a large image";

    time().advance(1);
    EXPECT_LE(distance(readSmall(), QStringLiteral("Meet me at noon")), 1);
    EXPECT_EQ(engine.startedEngines(), 1) << "after a pause only the reader's own engine is left";
    EXPECT_LE(distance(readSmall(), QStringLiteral("Meet me at noon")), 1);
    EXPECT_EQ(engine.startedEngines(), 1);

    time().advance(10);
    EXPECT_EQ(readLarge(), first);
    EXPECT_GE(engine.startedEngines(), 2) << "the strips started again";
}

// Large images that come now and then (a watch's) start one strip
// reader's engine a read, not three, and read as they would otherwise.
TEST_F(TesseractStripEnginesTest, OccasionalImagesStartOneStripEngineARead) {
    const QImage large = smallTextPage();
    RecognitionRequest request;
    request.languages = {"en"};
    const auto read = [&] {
        QStringList lines;
        for (const TextObservation& o : engine.recognize(large, request).observations)
            lines << o.candidates.first().text;
        return lines;
    };
    QStringList occasional;
    {
        const Platform::OccasionalImages now;
        occasional = read();
        EXPECT_EQ(engine.startedEngines(), 2) << "the reader's own and one strip reader's";
        EXPECT_EQ(read(), occasional);
        EXPECT_LE(engine.startedEngines(), 3) << "one more";
    }
    ASSERT_GE(occasional.size(), 50);
    EXPECT_EQ(read(), occasional) << "read as in a run of screens";
    EXPECT_GE(engine.startedEngines(), 3);
}

TEST_F(TesseractRecognitionTest, PanesSideBySideAreReadApart) {
    // Three panes with lines on the same rows, small text on a large image:
    // read in pieces, no line joins two panes, and tiny images read as
    // nothing, without a word from the library.
    const QList<std::pair<QRect, QColor>> panes = {{QRect(0, 0, 700, 1500), QColor(246, 246, 246)},
                                                   {QRect(700, 0, 1200, 1500), QColor(237, 237, 237)},
                                                   {QRect(1900, 0, 900, 1500), QColor(30, 30, 30)}};
    const QStringList words = {"alpha", "bravo", "charlie", "delta", "echo", "foxtrot", "golf", "hotel"};
    QImage image(2800, 1500, QImage::Format_ARGB32);
    QPainter painter(&image);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(14);
    painter.setFont(font);
    for (qsizetype p = 0; p < panes.size(); ++p) {
        const auto& [rect, background] = panes[p];
        painter.fillRect(rect, background);
        painter.setPen(p == 2 ? QColor(212, 212, 212) : QColor(25, 25, 25));
        for (qsizetype k = 0; k < words.size(); ++k)
            painter.drawText(QPointF(rect.left() + 30, 60 + 40 * k),
                             QStringLiteral("Pane %1 line %2 %3").arg(p + 1).arg(k + 1).arg(words[k]));
    }
    painter.end();

    RecognitionRequest request;
    request.languages = {"en"};
    const RecognitionResult result = engine.recognize(image, request);
    EXPECT_FALSE(result.error);
    int lines = 0;
    for (const TextObservation& o : result.observations) {
        const QRectF box = RecognitionBox::toPixels(o.box, image.size());
        int touched = 0;
        for (const auto& [rect, background] : panes)
            if (QRectF(rect).intersected(box).width() > 4) ++touched;
        EXPECT_EQ(touched, 1) << "joined across panes: " << o.candidates[0].text.toStdString();
        if (o.candidates[0].text.contains("line")) ++lines;
    }
    EXPECT_GE(lines, 22) << "of 24 lines";

    for (const QSize size : {QSize(1, 1), QSize(1, 40), QSize(300, 5)}) {
        QImage tiny(size, QImage::Format_ARGB32);
        tiny.fill(Qt::black);
        testing::internal::CaptureStderr();
        const RecognitionResult nothing = engine.recognize(tiny, request);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(nothing.error);
        EXPECT_TRUE(nothing.observations.isEmpty());
        EXPECT_EQ(said, "") << size.width() << "x" << size.height();
    }
}

TEST(TesseractRecognitionTextTest, BarsStandingForICapital) {
    const QList<std::pair<QString, QString>> cases = {
        {"Sure, | will print two copies", "Sure, I will print two copies"},
        {"| think so", "I think so"},
        {"Yes. | can", "Yes. I can"},
        {"Home | About | Contact", "Home | About | Contact"},
        {"a | b", "a | b"},
        {"left |", "left |"},
        {"no bars here", "no bars here"},
    };
    for (const auto& [read, expected] : cases)
        EXPECT_EQ(TesseractRecognition::barsReadAsI(read), expected) << read.toStdString();
}

// The three full stops the engine gives for an ellipsis closing a word,
// in the fonts screens use at 1x and 2x: one "…" again in a proportional
// font; a monospaced font's full stops, a cell each, and full stops that
// close no word stay as they are.
TEST_F(TesseractRecognitionTest, EllipsesClosingAWordArePutBack) {
    const struct {
        const char* family;
        int pixels;
        const char* drawn;
        const char* wanted;
    } cases[] = {
        {"Noto Sans CJK SC", 14, "Save Page As…", "Save Page As…"},
        // One short word of narrow letters is too little to tell its
        // characters' spacing from a monospaced cell: kept as read.
        {"Noto Sans CJK SC", 14, "Print…", "Print..."},
        {"Noto Sans CJK SC", 28, "Import from Another Browser…", "Import from Another Browser…"},
        {"DejaVu Sans", 15, "Open File…", "Open File…"},
        {"DejaVu Sans", 15, "Loading, please wait...", "Loading, please wait…"},
        {"DejaVu Sans Mono", 15, "Downloading packages...", "Downloading packages..."},
        {"DejaVu Sans Mono", 26, "Reading state information...", "Reading state information..."},
        {"DejaVu Sans", 15, "Pages 1...12 of the report", "Pages 1...12 of the report"},
    };
    RecognitionRequest request;
    request.languages = {"en"};
    for (const auto& c : cases) {
        QFont font(QString::fromUtf8(c.family));
        font.setPixelSize(c.pixels);
        const QString drawn = QString::fromUtf8(c.drawn);
        QImage image(QFontMetrics(font).horizontalAdvance(drawn) + 4 * c.pixels, 4 * c.pixels, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setFont(font);
        painter.setPen(QColor(30, 30, 30));
        painter.drawText(image.rect(), Qt::AlignCenter, drawn);
        painter.end();
        const RecognitionResult result = engine.recognize(image, request);
        ASSERT_EQ(result.observations.size(), 1) << c.drawn;
        const RecognizedText& read = result.observations.first().candidates.first();
        EXPECT_EQ(read.text, QString::fromUtf8(c.wanted)) << c.family << " " << c.pixels;
        // Every glyph still stands for characters of the text, in order.
        qsizetype end = 0;
        for (const RecognizedText::Glyph& glyph : read.glyphs) {
            EXPECT_GE(glyph.start, end) << c.drawn;
            end = glyph.start + glyph.length;
        }
        EXPECT_LE(end, read.text.size()) << c.drawn;
    }
}

TEST_F(TesseractRecognitionTest, TwoLinesTopFirstAndRegions) {
    QImage image(420, 120, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(20);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(20, 40, QStringLiteral("First line of text"));
    painter.drawText(20, 95, QStringLiteral("Second line here"));
    painter.end();

    RecognitionRequest request;
    request.languages = {"en"};
    const RecognitionResult both = engine.recognize(image, request);
    ASSERT_EQ(both.observations.size(), 2);
    EXPECT_GT(both.observations[0].box.y(), both.observations[1].box.y()); // origin bottom left
    EXPECT_LE(distance(both.observations[1].candidates[0].text, "Second line here"), 2);

    request.region = QRectF(0, 0, 1, 0.45); // the lower part only
    const RecognitionResult lower = engine.recognize(image, request);
    ASSERT_EQ(lower.observations.size(), 1);
    EXPECT_LE(distance(lower.observations[0].candidates[0].text, "Second line here"), 2);
    EXPECT_LT(lower.observations[0].box.y(), 0.45); // still normalised to the whole image

    // A region beside another text, not across the whole width: read as
    // an image of its own, with its boxes in place.
    QImage sideBySide(760, 80, QImage::Format_ARGB32);
    sideBySide.fill(Qt::white);
    QPainter both2(&sideBySide);
    both2.setFont(font);
    both2.setPen(Qt::black);
    both2.drawText(20, 50, QStringLiteral("Left words"));
    both2.drawText(420, 50, QStringLiteral("Right side text"));
    both2.end();
    RecognitionRequest right;
    right.languages = {"en"};
    right.region = QRectF(0.5, 0, 0.5, 1);
    const RecognitionResult rightOnly = engine.recognize(sideBySide, right);
    ASSERT_EQ(rightOnly.observations.size(), 1);
    EXPECT_LE(distance(rightOnly.observations[0].candidates[0].text, "Right side text"), 1)
        << rightOnly.observations[0].candidates[0].text.toStdString();
    EXPECT_NEAR(RecognitionBox::toPixels(rightOnly.observations[0].box, sideBySide.size()).left(), 420, 4);

    // A blank image has nothing to read.
    QImage blank(200, 60, QImage::Format_ARGB32);
    blank.fill(Qt::white);
    const RecognitionResult nothing = engine.recognize(blank, request);
    EXPECT_FALSE(nothing.error);
    EXPECT_TRUE(nothing.observations.isEmpty());
}

TEST_F(TesseractRecognitionTest, FaintLinesAreReadAndNothingIsMadeUp) {
    // Small light-grey lines on white and placeholders barely darker than
    // their fields, as light themes draw hints, beside a dark line, an
    // empty field and a faint rule, which hold no text.
    struct Line {
        QString text;
        int ink;
        int field; // 0: on the page
        bool chinese;
    };
    const QList<Line> lines = {
        {QStringLiteral("Project notes for the spring launch"), 25, 0, false},
        {QStringLiteral("edited 2 hours ago by Maria"), 200, 0, false},
        {QStringLiteral("Seen by 4 people"), 215, 0, false},
        {QString::fromUtf8("对方正在输入"), 210, 0, true},
        {QStringLiteral("Search or start a new chat"), 200, 245, false},
        {QStringLiteral("Add a comment"), 210, 248, false},
    };
    for (const int scale : {1, 2}) {
        QImage image(560 * scale, 420 * scale, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        int y = 16;
        for (const Line& line : lines) {
            if (line.field) {
                painter.setPen(QPen(QColor(228, 228, 228), scale));
                painter.setBrush(QColor(line.field, line.field, line.field));
                painter.drawRoundedRect(QRect(20 * scale, y * scale, 420 * scale, 40 * scale), 8 * scale, 8 * scale);
            }
            QFont font(line.chinese ? QStringLiteral("Noto Sans CJK SC") : QStringLiteral("DejaVu Sans"));
            font.setPixelSize(13 * scale);
            painter.setFont(font);
            painter.setPen(QColor(line.ink, line.ink, line.ink));
            const QRect rect(32 * scale, y * scale, 500 * scale, (line.field ? 40 : 24) * scale);
            painter.drawText(rect, Qt::AlignLeft | Qt::AlignVCenter, line.text);
            y += line.field ? 54 : 34;
        }
        painter.setPen(QPen(QColor(222, 222, 222), scale));
        painter.setBrush(QColor(245, 245, 245));
        painter.drawRoundedRect(QRect(20 * scale, y * scale, 420 * scale, 40 * scale), 8 * scale, 8 * scale);
        painter.fillRect(QRect(10 * scale, (y + 60) * scale, 500 * scale, scale), QColor(225, 225, 225));
        painter.end();

        RecognitionRequest request;
        request.languages = {"zh-Hans", "en"};
        const RecognitionResult result = engine.recognize(image, request);
        EXPECT_FALSE(result.error) << scale << "x";
        QStringList read;
        for (const TextObservation& o : result.observations)
            read << o.candidates.first().text;
        for (const Line& line : lines) {
            const bool found = std::any_of(read.begin(), read.end(), [&](const QString& text) {
                return line.chinese ? distance(withoutBlanks(text), line.text) <= 1
                                    : distance(withoutBlanks(text), withoutBlanks(line.text)) <= 1 + line.text.size() / 10;
            });
            EXPECT_TRUE(found) << scale << "x: " << line.text.toStdString() << " not in: " << read.join(" / ").toStdString();
        }
        EXPECT_EQ(read.size(), lines.size()) << scale << "x, the empty field or the rule read as text: "
                                             << read.join(" / ").toStdString();
    }
}

TEST(TesseractRecognitionSetupTest, LanguagesAndMissingData) {
    struct Case {
        const char* language;
        const char* model;
    };
    for (const Case& c : QList<Case>{{"zh-Hans", "chi_sim"},
                                     {"zh-Hant", "chi_tra"},
                                     {"zh-TW", "chi_tra"},
                                     {"zh", "chi_sim"},
                                     {"zh_CN", "chi_sim"},
                                     {"en", "eng"},
                                     {"en-US", "eng"},
                                     {"ja-JP", "jpn"},
                                     {"ko", "kor"},
                                     {"xx", ""}})
        EXPECT_EQ(TesseractRecognition::modelName(c.language), c.model) << c.language;

    TesseractRecognition nowhere(QStringLiteral("/nonexistent/tessdata"));
    EXPECT_TRUE(nowhere.availableLanguages().isEmpty());
    QImage image(50, 20, QImage::Format_ARGB32);
    image.fill(Qt::white);
    const RecognitionResult result = nowhere.recognize(image, {});
    EXPECT_EQ(result.error, RecognitionError::languageUnavailable);
    EXPECT_FALSE(result.errorMessage.isEmpty());
    EXPECT_EQ(nowhere.automaticLanguages(), (QStringList{"zh-Hans", "en"}));
}

} // namespace
