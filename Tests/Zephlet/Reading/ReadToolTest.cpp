/*
 * Runs the command-line reader inside the test process on images painted and saved here, and
 * checks its exit status, output and error text. The simulated recognition engine is told
 * beforehand which text belongs to which colour, so a filled rectangle stands for a line of text.
 * Blocks therefore have to be added before the tool runs. The tests cover plain reading, reading
 * by bands with segments and a log line, and the older band path, which runs as a child scenario
 * with its own services and launch arguments.
 */
#include "Zephlet/Reading/ReadTool.h"

#include <QFile>
#include <QPainter>

#include <algorithm>
#include <gtest/gtest.h>

#include "Support/ChildScenario.h"
#include "Support/SimTest.h"
#include "Support/TempDir.h"
#include "Zephlet/Core/LaunchArguments.h"
#include "Zephlet/Core/TestMode.h"

namespace {

class ReadToolTest : public SimTest {
protected:
    struct Run {
        int status = 0;
        QString out;
        QString err;
    };
    // The streams write into the strings of the result, so both are flushed before it is returned.
    Run read(const QStringList& arguments) {
        Run run;
        QTextStream out(&run.out);
        QTextStream err(&run.err);
        run.status = ReadTool::run(arguments, out, err);
        out.flush();
        err.flush();
        return run;
    }
    // A second image saved under the same name replaces the first, so a test with several images
    // passes its own names. EXPECT is used because gtest's ASSERT macros need a function that
    // returns void.
    QString save(const QImage& image, const QString& name = "page.png") {
        const QString path = dir.file(name);
        EXPECT_TRUE(image.save(path));
        return path;
    }
    TempDir dir;
};

// The lower rectangle is painted and registered first, so the expected order can only come from
// the positions on the page. The tab and the newline inside the recognized text come out as
// blanks, which keeps one row per line and one tab between rectangle and text.
TEST_F(ReadToolTest, PrintsLinesInReadingOrderInImagePixels) {
    QImage image(300, 120, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.fillRect(30, 70, 120, 20, QColor(0, 0, 200));
    painter.fillRect(10, 10, 80, 18, QColor(200, 0, 0));
    painter.end();
    sim().textRecognition().addBlock(QColor(0, 0, 200), "second\tline\nbroken");
    sim().textRecognition().addBlock(QColor(200, 0, 0), QString::fromUtf8("第一行"));

    const Run run = read({save(image)});
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, QString::fromUtf8("10,10,80,18\t第一行\n30,70,120,20\tsecond line broken\n"));
    EXPECT_TRUE(run.err.isEmpty());
    // Nothing to read is no failure.
    QImage blank(50, 50, QImage::Format_ARGB32);
    blank.fill(Qt::white);
    const Run empty = read({"--whole", save(blank, "blank.png")});
    EXPECT_EQ(empty.status, 0);
    EXPECT_TRUE(empty.out.isEmpty());
}

// Inverting turns the text's 235 into 255 - 235 = 20, the colour the block is registered under.
// The printed rectangle is still the one painted.
TEST_F(ReadToolTest, DarkPagesAreReadInverted) {
    QImage image(200, 100, QImage::Format_ARGB32);
    image.fill(QColor(20, 20, 20));
    QPainter(&image).fillRect(10, 60, 100, 20, QColor(235, 235, 235));
    // After inverting, the light text is dark grey on white.
    sim().textRecognition().addBlock(QColor(20, 20, 20), "light text");
    const Run run = read({save(image)});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "10,60,100,20\tlight text\n");
}

TEST_F(ReadToolTest, LanguagesGoToTheEngine) {
    QImage image(100, 50, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter(&image).fillRect(10, 10, 60, 20, Qt::black);
    // This block is tied to Japanese, so the same image gives no text in the automatic run and one
    // line once ja is asked for.
    sim().textRecognition().addBlock({Qt::black, {"konnichiwa"}, 1.0f, {"ja"}});
    const QString path = save(image);
    EXPECT_TRUE(read({path}).out.isEmpty()); // automatic: Chinese and English
    const Run japanese = read({"--lang", "ja,en", path});
    EXPECT_EQ(japanese.out, "10,10,60,20\tkonnichiwa\n");
    // The engine gets the languages in the order they were typed.
    EXPECT_EQ(sim().textRecognition().automaticLanguages(), (QStringList{"ja", "en"}));

    const Run missing = read({"--lang", "xx,yy", path});
    EXPECT_EQ(missing.status, 1);
    EXPECT_TRUE(missing.err.contains("no recognition data installed for xx,yy")) << missing.err.toStdString();
}

TEST_F(ReadToolTest, FailuresSayWhatIsWrong) {
    QFile junk(dir.file("junk.png"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not an image at all");
    junk.close();
    // The size is part of the file name, so the tiny images don't overwrite each other.
    const auto tiny = [&](int w, int h) {
        QImage image(w, h, QImage::Format_ARGB32);
        image.fill(Qt::black);
        return save(image, QStringLiteral("tiny-%1x%2.png").arg(w).arg(h));
    };
    // Status 2 stands for wrong arguments, status 1 for a file or image that can't be read.
    // Arguments are judged first: x.png is not created here, yet its cases end with 2 and not with
    // "no such file". The message is only a part of the error text.
    struct Case {
        QStringList arguments;
        int status;
        const char* message;
    };
    const QList<Case> cases = {
        {{dir.file("missing.png")}, 1, "no such file"},
        {{dir.path()}, 1, "no such file"},
        {{dir.file("junk.png")}, 1, "not a readable image"},
        {{}, 2, "usage: zephlet-read"},
        {{"--lang"}, 2, "--lang needs a list"},
        {{"--fast", "x.png"}, 2, "unknown option --fast"},
        {{"a.png", "b.png"}, 2, "only one image"},
        {{"--bands", dir.file("junk.png")}, 1, "not a readable image"},
        {{tiny(1, 1)}, 1, "too small to read (1x1 pixels"},
        {{tiny(1, 300)}, 1, "too small to read (1x300 pixels"},
        {{"--bands", tiny(300, 7)}, 1, "too small to read (300x7 pixels"},
        {{"--scale", "2", "x.png"}, 2, "go with --bands"},
        {{"--bands", "--scale", "0.5", "x.png"}, 2, "--scale needs a number"},
        {{"--bands", "--scale"}, 2, "--scale needs a number"},
        {{"--bands", "--changed", "1,2,3", "x.png"}, 2, "--changed needs a rectangle"},
        {{"--bands", "--changed", "1,2,0,4", "x.png"}, 2, "--changed needs a rectangle"},
    };
    for (const Case& c : cases) {
        const Run run = read(c.arguments);
        EXPECT_EQ(run.status, c.status) << c.arguments.join(' ').toStdString();
        EXPECT_TRUE(run.err.contains(QString::fromUtf8(c.message))) << run.err.toStdString();
        EXPECT_TRUE(run.out.isEmpty());
    }
    // Holds for all the cases together: each one fails before the engine is called.
    EXPECT_TRUE(sim().textRecognition().calls().isEmpty());
}

// A page of two paragraphs at 2 pixels per point: an order line with a
// code that is kept as pixels, and a reply further down.
class ReadToolBandsTest : public ReadToolTest {
protected:
    // The base fixture is set up first, then the blocks go to its simulated engine. At 2 pixels
    // per point the order line at 20,40,300,24 is 10,20,150,12 in points, and the reply at
    // 20,160,140,24 is 10,80,70,12.
    void SetUp() override {
        ReadToolTest::SetUp();
        QImage image(400, 240, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.fillRect(20, 40, 300, 24, QColor(200, 0, 0));
        painter.fillRect(20, 160, 140, 24, QColor(0, 0, 200));
        painter.end();
        sim().textRecognition().addBlock(QColor(200, 0, 0), "Order XK10QZ7 shipped");
        sim().textRecognition().addBlock(QColor(0, 0, 200), "See you\tsoon");
        path = save(image);
    }
    QString path;
};

// Rectangles are printed in points, and the band of 120 matches the page's 240 pixels at scale 2.
// The kept piece follows the segment it belongs to; only its code is checked, not its place.
TEST_F(ReadToolBandsTest, PrintsSegmentsKeptPiecesAndTheLog) {
    const Run run = read({"--bands", "--scale", "2", path});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    const QStringList lines = run.out.split('\n', Qt::SkipEmptyParts);
    // Asserted, not expected, because the checks below index the list.
    ASSERT_EQ(lines.size(), 4) << run.out.toStdString();
    EXPECT_EQ(lines[0], "segment\t10,20,150,12\tconfident\tbackground 255,255,255 text 200,0,0\t"
                        "Order XK10QZ7 shipped");
    EXPECT_TRUE(lines[1].startsWith("kept\t")) << lines[1].toStdString();
    EXPECT_TRUE(lines[1].contains("\tXK10QZ7\t")) << lines[1].toStdString();
    EXPECT_EQ(lines[2], "segment\t10,80,70,12\tconfident\tbackground 255,255,255 text 0,0,200\tSee you soon");
    EXPECT_TRUE(lines[3].startsWith("log\twatch_ocr band=120 cancelled=0 chunks=2:")) << lines[3].toStdString();
    EXPECT_TRUE(lines[3].contains(" lines=2 ")) << lines[3].toStdString();
    EXPECT_TRUE(lines[3].contains(" first=- ")) << lines[3].toStdString();
    EXPECT_TRUE(run.err.isEmpty());
}

// In pixels the change is 20,160,140,24, exactly the reply's rectangle. Two rows remain, one
// segment and the log, so the order's kept piece is gone too.
TEST_F(ReadToolBandsTest, ChangesPickTheBandsToRead) {
    // A change on the reply only (points): the band around it is read and
    // the order line, outside it, is not.
    const Run run = read({"--bands", "--scale", "2", "--watch", "--changed", "10,80,70,12", path});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    const QStringList lines = run.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2) << run.out.toStdString();
    EXPECT_TRUE(lines[0].endsWith("\tSee you soon")) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].startsWith("log\twatch_ocr ")) << lines[1].toStdString();
}

TEST(ReadToolPrintableTest, ControlCharactersBecomeBlanks) {
    // The literal is split after \x01 because a hex escape takes in every hex digit that follows,
    // and the f would become part of it.
    EXPECT_EQ(ReadTool::printable(QString::fromUtf8("a\tb\nc\rd\u2028e\x01"
                                                    "f")),
              "a b c d e f");
    EXPECT_EQ(ReadTool::printable(QString::fromUtf8("你好 ok")), QString::fromUtf8("你好 ok"));
}

// The returned number tells which step failed: 1 saving the image, 2 the tool's status, 3 a
// missing segment, 4 the log line. Success is 20, so a plain exit with 0 does not pass.
ZL_CHILD_SCENARIO(readToolOlderBands) {
    // Nothing reaches the real event log; the arguments are the program's
    // own, as zephlet-read's are.
    TestMode::setActive(true);
    TempDir dir;
    const QString path = dir.file("bands.png");
    const QStringList arguments{"--bands", "--f3a-old", path};
    // The same list goes to the launch arguments here and to the tool below.
    LaunchArguments::setForTesting(arguments);
    auto services = std::make_unique<Platform::Sim::SimServices>();
    // The reference is taken before the services are moved away. Moving the unique_ptr hands over
    // ownership and leaves the object where it is, so the engine can still be given blocks after
    // the install.
    auto& engine = services->textRecognition();
    Platform::Services::install(std::move(services));
    engine.addBlock(QColor(200, 0, 0), "good news.");
    engine.addBlock(QColor(0, 0, 200), "see you");
    QImage image(400, 100, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.fillRect(QRect(20, 10, 160, 12), QColor(200, 0, 0));
    painter.fillRect(QRect(20, 40, 100, 12), QColor(0, 0, 200));
    painter.end();
    if (!image.save(path)) return 1;
    QString printed;
    QTextStream out(&printed);
    QString errors;
    QTextStream err(&errors);
    if (ReadTool::run(arguments, out, err) != 0) return 2;
    out.flush();
    // Both paragraphs as segments, and the older path's own log line: it
    // reads no chunks.
    const QStringList lines = printed.split('\n', Qt::SkipEmptyParts);
    // One single line has to match both ends; what stands between them, and the order of the
    // lines, is left open.
    const auto has = [&](const QString& start, const QString& end) {
        return std::any_of(lines.begin(), lines.end(),
                           [&](const QString& l) { return l.startsWith(start) && l.endsWith(end); });
    };
    if (!has("segment\t", "\tgood news.") || !has("segment\t", "\tsee you")) return 3;
    // Without --scale the band of 100 equals the image's height in pixels. The line count follows
    // it directly, unlike the log of the newer path, which has the cancelled and chunks fields in
    // between.
    if (!has("log\twatch_ocr band=100 lines=2 ", " passes=6 trusted=0 wholeMs=0")) return 4;
    return 20;
}

TEST_F(ReadToolTest, OlderPathReadsBandsWhenAsked) { EXPECT_EQ(ChildScenario::run("readToolOlderBands"), 20); }

} // namespace
