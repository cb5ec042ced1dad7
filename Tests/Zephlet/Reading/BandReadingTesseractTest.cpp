// Band reading of rendered screens with the real Tesseract engine.

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>

#include <gtest/gtest.h>

#include "Platform/Linux/TesseractRecognition.h"
#include "Platform/Sim/SimServices.h"
#include "Support/LogRecorder.h"
#include "Zephlet/Reading/BandReading.h"
#include "Zephlet/Reading/ReadingVote.h"

namespace {

using namespace ReadingOCR;

// The simulated desktop with the real recogniser.
class TesseractServices final : public Platform::Services {
public:
    Platform::Clock& clock() override { return sim.clock(); }
    Platform::Scheduler& scheduler() override { return sim.scheduler(); }
    Platform::NetworkPath& networkPath() override { return sim.networkPath(); }
    Platform::LanguageRecognition& languageRecognition() override { return sim.languageRecognition(); }
    // The one service not taken from sim. Clock, scheduler and the rest stay simulated, so a test
    // here depends on the machine only through Tesseract, its language data and the fonts.
    Platform::TextRecognitionEngine& textRecognition() override { return tesseract; }
    Platform::Screens& screens() override { return sim.screens(); }
    Platform::Pasteboards& pasteboards() override { return sim.pasteboards(); }
    Platform::Permissions& permissions() override { return sim.permissions(); }
    Platform::InputSources& inputSources() override { return sim.inputSources(); }
    Platform::Workspace& workspace() override { return sim.workspace(); }
    Platform::WindowList& windowList() override { return sim.windowList(); }
    Platform::ProcessSignals& processSignals() override { return sim.processSignals(); }
    Platform::OnDeviceTranslation& translation() override { return sim.translation(); }
    Platform::PackageInstaller& packageInstaller() override { return sim.packageInstaller(); }
    Platform::ProcessTable& processTable() override { return sim.processTable(); }
    Platform::ServiceManager& serviceManager() override { return sim.serviceManager(); }
    Platform::UpdateFramework* updateFramework() override { return sim.updateFramework(); }
    Platform::KeyEventTaps& keyEventTaps() override { return sim.keyEventTaps(); }
    Platform::SyntheticKeys& syntheticKeys() override { return sim.syntheticKeys(); }
    Platform::GlobalHotKeys& globalHotKeys() override { return sim.globalHotKeys(); }
    Platform::SystemShortcuts& systemShortcuts() override { return sim.systemShortcuts(); }
    Platform::Accessibility& accessibility() override { return sim.accessibility(); }
    Platform::WindowOrder& windowOrder() override { return sim.windowOrder(); }
    Platform::InputMonitor& inputMonitor() override { return sim.inputMonitor(); }
    Platform::ScreenCapture& screenCapture() override { return sim.screenCapture(); }
    Platform::AudioInput& audioInput() override { return sim.audioInput(); }
    Platform::SpeechRecognition& speechRecognition() override { return sim.speechRecognition(); }

    Platform::Sim::SimServices sim;
    Platform::Linux::TesseractRecognition tesseract;
};

// Edit distance with blanks left out (Tesseract and the page disagree on
// blanks next to CJK).
int distance(QString a, QString b) {
    // Both strings are taken by value because remove() edits them in place. "Ctrl+ N" against
    // "Ctrl+N" counts as 0.
    return ReadingText::editDistance(a.remove(QLatin1Char(' ')), b.remove(QLatin1Char(' ')));
}

// outgoing picks the side of the window as well as the fill and ink.
struct Bubble {
    QString text;
    bool outgoing;
};

// A chat window at `scale` pixels per point: bubbles of one line each,
// incoming on the left, outgoing on the right, with their rectangles in
// points.
QImage chat(const QList<Bubble>& bubbles, double scale, bool dark, QList<QRectF>* rects = nullptr) {
    // Lengths below are written in points and multiplied by s, so the same layout comes out at
    // each scale.
    const double s = scale;
    QFont body(QStringLiteral("Noto Sans CJK SC"));
    // A pixel size, unlike a point size, does not depend on the resolution of the paint device, so
    // 14 points at scale 2 are 28 pixels everywhere.
    body.setPixelSize(int(14 * s));
    const QFontMetricsF metrics(body);
    // Room for one line of text with 9 points above and below it, matching the offset at which the
    // text is drawn.
    const double bubbleHeight = metrics.height() + 18 * s;
    // Each bubble takes its height and a gap of 16 points. The first starts at 20, which leaves 10
    // + 16 = 26 points under the last.
    QImage image(int(420 * s), int(30 * s + bubbles.size() * (bubbleHeight + 16 * s)), QImage::Format_ARGB32);
    image.fill(dark ? QColor(17, 17, 17) : QColor(237, 237, 237));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    double y = 20 * s;
    for (const Bubble& b : bubbles) {
        const double w = metrics.horizontalAdvance(b.text) + 24 * s;
        // An outgoing bubble is placed from its right edge, 20 points short of the 420 point
        // width, so its left edge depends on its text.
        const double x = b.outgoing ? 420 * s - 20 * s - w : 20 * s;
        p.setPen(Qt::NoPen);
        p.setBrush(b.outgoing ? QColor(149, 236, 105) : (dark ? QColor(44, 44, 44) : QColor(Qt::white)));
        p.drawRoundedRect(QRectF(x, y, w, bubbleHeight), 6 * s, 6 * s);
        p.setFont(body);
        // Outgoing bubbles keep dark ink in both themes because their green fill stays the same;
        // only incoming ones turn light on dark.
        p.setPen(b.outgoing || !dark ? QColor(25, 25, 25) : QColor(220, 220, 220));
        p.drawText(QRectF(x + 12 * s, y + 9 * s, w, metrics.height()), Qt::AlignLeft, b.text);
        // Divided back into points, the unit of Segment::frame, so a test can compare the two
        // without knowing the scale.
        if (rects) rects->append(QRectF(x / s, y / s, w / s, bubbleHeight / s));
        y += bubbleHeight + 16 * s;
    }
    return image;
}

class BandReadingTesseractTest : public ::testing::Test {
protected:
    // The raw pointer is taken before install() receives ownership. It serves the tests until
    // TearDown() installs other services. Each test gets a new recogniser, so none finds engines
    // that an earlier test started.
    void SetUp() override {
        auto owned = std::make_unique<TesseractServices>();
        services = owned.get();
        Platform::Services::install(std::move(owned));
        const QStringList available = services->tesseract.availableLanguages();
        // Without both languages the test is skipped rather than failed; GoogleTest still calls
        // TearDown() after a skip in SetUp(), so the replacement services go in either way.
        if (!available.contains("zh-Hans") || !available.contains("en"))
            GTEST_SKIP() << "Tesseract's chi_sim and eng data are not installed";
    }
    void TearDown() override { Platform::Services::install(std::make_unique<Platform::Sim::SimServices>()); }

    // Reads the whole image as a single band with the capture tuning. `scale` must be the one the
    // image was drawn at, since it relates pixels to the points in which frames come back.
    BandRead readCapture(const QImage& image, double scale) {
        return readBands(image, scale, wholeImageBand(image.size()), std::nullopt, ReadingTuning::capture(),
                         [] { return false; });
    }

    // Not owned; used to reach the recogniser behind the installed services.
    TesseractServices* services = nullptr;
    LogRecorder log;
};

TEST_F(BandReadingTesseractTest, ReadsChatBubblesLightAndDark) {
    const QList<Bubble> bubbles = {
        {QString::fromUtf8("今天下午三点开会，别迟到"), false},
        {QStringLiteral("Yes, see you in the lobby"), true},
        {QStringLiteral("The room is on the third floor"), false},
        // Once lost or misread: a capital I alone, and a short Chinese line.
        {QStringLiteral("Sure, I will print two copies"), true},
        {QString::fromUtf8("会议室在三楼东边"), false},
    };
    for (const bool dark : {false, true}) {
        QList<QRectF> rects;
        // Drawn at 2 pixels per point, while rects holds points: a frame reported in pixels would
        // lie outside its bubble.
        const QImage image = chat(bubbles, 2, dark, &rects);
        const BandRead read = readCapture(image, 2);
        QStringList texts;
        for (const Segment& segment : read.segments)
            texts << segment.text;
        // Stops here on a wrong count, since the checks below index segments by bubble. One bubble
        // split in two, or two joined, fails as well.
        ASSERT_EQ(read.segments.size(), bubbles.size())
            << (dark ? "dark: " : "light: ") << texts.join(QStringLiteral(" | ")).toStdString();
        for (qsizetype i = 0; i < bubbles.size(); ++i) {
            const Segment& segment = read.segments[i];
            const QString& truth = bubbles[i].text;
            // The allowance grows with the length, in whole numbers: 25 characters allow 1 + 2 = 3
            // edits, the line of 8 Chinese characters only 1.
            EXPECT_LE(distance(segment.text, truth), 1 + truth.size() / 10)
                << (dark ? "dark: " : "light: ") << segment.text.toStdString();
            // Each paragraph lies inside its bubble, in points.
            EXPECT_TRUE(rects[i].adjusted(-2, -2, 2, 2).contains(segment.frame))
                << segment.frame.x() << "," << segment.frame.y() << " in bubble " << i;
            // The type is 14 points high, so a line height of 10 to 30 fits it with room for the
            // font's own spacing.
            EXPECT_GT(segment.lineHeight, 10);
            EXPECT_LT(segment.lineHeight, 30);
            EXPECT_TRUE(segment.colors) << i;
        }
        EXPECT_TRUE(read.segments[3].text.startsWith(QStringLiteral("Sure, I will")))
            << (dark ? "dark: " : "light: ") << read.segments[3].text.toStdString();
        // The outgoing bubble is green with dark ink.
        ASSERT_TRUE(read.segments[1].colors);
        // Drawn as (149, 236, 105), so the second channel must exceed the first. The ink is drawn
        // at 25 and must stay under 100, which leaves room for blended glyph edges.
        const auto& background = read.segments[1].colors->background;
        EXPECT_GT(background[1], background[0]);
        EXPECT_LT(read.segments[1].colors->text[1], 100);
    }
    // One entry for each of the two reads, light and dark.
    EXPECT_EQ(log.count("watch_ocr"), 2);
}

TEST_F(BandReadingTesseractTest, ReadsAPageOfParagraphsAtOneX) {
    QImage image(560, 220, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QFont body(QStringLiteral("Noto Sans CJK SC"));
    body.setPixelSize(15);
    QPainter p(&image);
    p.setFont(body);
    p.setPen(QColor(30, 30, 30));
    // The sentence breaks in the middle of a date, so the second line starts with a number and a
    // full stop, much like a list item, and still has to join the first.
    const QStringList first = {QStringLiteral("The office will be closed from February 9 to"),
                               QStringLiteral("17. Please hand over open work before the")};
    const QString second = QStringLiteral("Order number XK10QZ7 ships on Monday.");
    // The baselines at 40 and 62 are one line step of 22 pixels apart and form a paragraph; the
    // next, at 150, is 88 below and starts another.
    p.drawText(QPointF(30, 40), first[0]);
    p.drawText(QPointF(30, 62), first[1]);
    p.drawText(QPointF(30, 150), second);
    p.end();

    const BandRead read = readCapture(image, 1);
    ASSERT_EQ(read.segments.size(), 2);
    // The blank put between the two lines does not matter, as distance() leaves blanks out.
    EXPECT_LE(distance(read.segments[0].text, first.join(' ')), 3) << read.segments[0].text.toStdString();
    EXPECT_LE(distance(read.segments[1].text, second), 2) << read.segments[1].text.toStdString();
    // The code is kept as the pixels it was read from.
    ASSERT_EQ(read.segments[1].keep.size(), 1) << read.segments[1].text.toStdString();
    // At scale 1 points and pixels are the same, so the limits below can be read off the drawing:
    // the code stands after "Order number", past x 100, and ends before 260, with the rest of the
    // sentence to its right.
    const KeptPiece& piece = read.segments[1].keep[0];
    EXPECT_EQ(piece.text, "XK10QZ7");
    ASSERT_TRUE(piece.image);
    EXPECT_GT(piece.rect.left(), 100);
    EXPECT_LT(piece.rect.right(), 260);
}

// A capture as wide as a row of screens (16,000 pixels), one line at each
// end: both are read, each where it stands.
TEST_F(BandReadingTesseractTest, ReadsBothEndsOfAVeryWideCapture) {
    QImage image(16000, 120, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QFont body(QStringLiteral("Noto Sans CJK SC"));
    body.setPixelSize(18);
    QPainter p(&image);
    p.setFont(body);
    p.setPen(QColor(30, 30, 30));
    const QString left = QStringLiteral("The office opens at nine tomorrow.");
    const QString right = QStringLiteral("Please send the report by Friday.");
    p.drawText(QPointF(30, 40), left);
    // Lower than the left line as well as far to its right, so the order of the two segments is
    // clear: 40 comes before 90.
    p.drawText(QPointF(15600, 90), right);
    p.end();

    const BandRead read = readCapture(image, 1);
    ASSERT_EQ(read.segments.size(), 2);
    EXPECT_LE(distance(read.segments[0].text, left), 2) << read.segments[0].text.toStdString();
    // Frames have to refer to the whole capture. One measured from the edge of a part of it would
    // give the right line a small x and fail the 15500 limit below.
    EXPECT_LT(read.segments[0].frame.left(), 100);
    EXPECT_LE(distance(read.segments[1].text, right), 2) << read.segments[1].text.toStdString();
    EXPECT_GT(read.segments[1].frame.left(), 15500);
}

TEST_F(BandReadingTesseractTest, ReadsFaintLinesAndPlaceholdersAtOneAndTwoX) {
    // Hints, a time stamp and placeholders as light themes draw them,
    // each barely darker than what it stands on, beside an empty field.
    struct Line {
        QString text;
        int ink;
        int field; // 0: on the page
    };
    // Apart from the first, each line is only 35 to 45 grey levels darker than its ground: 220 on
    // white differs by 35, 210 on a field of 248 by 38. The strong first line puts dark and faint
    // text in one capture.
    const QList<Line> lines = {
        {QStringLiteral("Project notes"), 20, 0},
        {QStringLiteral("Seen by 4 people"), 215, 0},
        {QString::fromUtf8("对方正在输入"), 210, 0},
        {QStringLiteral("Today 09:12"), 220, 0},
        {QStringLiteral("Add a comment"), 210, 248},
        {QString::fromUtf8("输入消息"), 200, 240},
    };
    // One pixel per point gives the faint strokes the fewest pixels; at two the same layout has to
    // yield the same lines.
    for (const int scale : {1, 2}) {
        const double s = scale;
        QImage image(int(560 * s), int(400 * s), QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        QFont font(QStringLiteral("Noto Sans CJK SC"));
        font.setPixelSize(int(13 * s));
        p.setFont(font);
        // Kept in points and multiplied only when drawing, so both scales step through the same
        // rows.
        double y = 20;
        for (const Line& line : lines) {
            // A line in a field takes the field's height and is centred in it; one on the page
            // takes 22 points.
            const double h = line.field ? 40 : 22;
            if (line.field) {
                p.setPen(QPen(QColor(228, 228, 228), s));
                p.setBrush(QColor(line.field, line.field, line.field));
                p.drawRoundedRect(QRectF(20 * s, y * s, 420 * s, h * s), 8 * s, 8 * s);
            }
            p.setPen(QColor(line.ink, line.ink, line.ink));
            p.drawText(QRectF(34 * s, y * s, 500 * s, h * s), Qt::AlignLeft | Qt::AlignVCenter, line.text);
            y += h + 16;
        }
        // The empty field: an outline and a fill with no text. It begins at 20 + 4 * 38 + 2 * 56 =
        // 284 points and must add no segment, which the count below checks.
        p.setPen(QPen(QColor(222, 222, 222), s));
        p.setBrush(QColor(245, 245, 245));
        p.drawRoundedRect(QRectF(20 * s, y * s, 420 * s, 40 * s), 8 * s, 8 * s);
        p.end();

        const BandRead read = readCapture(image, s);
        QStringList texts;
        for (const Segment& segment : read.segments)
            texts << segment.text;
        const std::string all = std::to_string(scale) + "x: " + texts.join(QStringLiteral(" | ")).toStdString();
        // Equal counts show that no faint line was lost and that the empty field was not read as
        // text. The comparison by index after it needs both.
        ASSERT_EQ(read.segments.size(), lines.size()) << all;
        for (qsizetype i = 0; i < lines.size(); ++i)
            EXPECT_LE(distance(read.segments[i].text, lines[i].text), 1 + lines[i].text.size() / 10) << all;
    }
}

// A menu as applications draw one: labels on the left, shortcuts in grey
// on the right, drawn on one row (the label's descenders reach below the
// shortcut, whose ascenders reach above the label). Each row's label is
// read before its shortcut, and the rows top to bottom.
TEST_F(BandReadingTesseractTest, AMenuIsReadRowByRowLabelBeforeShortcut) {
    const QList<std::pair<QString, QString>> items = {
        {QStringLiteral("New Window"), QStringLiteral("Ctrl+N")},
        {QStringLiteral("Open File…"), QStringLiteral("Ctrl+O")},
        {QStringLiteral("Save Page As…"), QStringLiteral("Ctrl+S")},
        {QStringLiteral("Print…"), QStringLiteral("Ctrl+P")},
        {QStringLiteral("Quit"), QStringLiteral("Ctrl+Q")},
    };
    for (const int scale : {1, 2}) {
        const double s = scale;
        // 20 points above and below five rows of 28 give 180 points at scale 1.
        QImage image(int(360 * s), int(40 * s + 28 * s * items.size()), QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        p.setRenderHint(QPainter::TextAntialiasing);
        QFont label(QStringLiteral("Noto Sans CJK SC"));
        label.setPixelSize(int(14 * s));
        QFont shortcut = label;
        shortcut.setPixelSize(int(13 * s));
        QStringList truth;
        for (qsizetype k = 0; k < items.size(); ++k) {
            // Label and shortcut share this rectangle and are both centred in it, but in type of
            // different size, so their boxes differ slightly in height and neither lies wholly
            // above the other.
            const QRectF row(28 * s, (20 + 28 * k) * s, 300 * s, 26 * s);
            p.setFont(label);
            p.setPen(QColor(28, 28, 28));
            p.drawText(row, Qt::AlignLeft | Qt::AlignVCenter, items[k].first);
            p.setFont(shortcut);
            p.setPen(QColor(118, 118, 118));
            p.drawText(row, Qt::AlignRight | Qt::AlignVCenter, items[k].second);
            // The expected order of a row: its label, then its shortcut.
            truth << items[k].first + QLatin1Char(' ') + items[k].second;
        }
        p.end();
        const BandRead read = readCapture(image, s);
        QStringList texts;
        for (const Segment& segment : read.segments)
            texts << segment.text;
        // Segments are joined without checking their number, so a row may come as one segment or
        // two as long as the order holds.
        const QString all = texts.join(QLatin1Char(' '));
        // Row order is what is looked at here: an ellipsis counts alike
        // read as one "…" or as three full stops.
        const QString wanted = truth.join(QLatin1Char(' ')).replace(QStringLiteral("…"), QStringLiteral("..."));
        // Two edits over the whole menu leave no room for a swap: even "Quit" and "Ctrl+Q" the
        // wrong way round cost more than that.
        EXPECT_LE(distance(QString(all).replace(QStringLiteral("…"), QStringLiteral("...")), wanted), 2)
            << scale << "x: " << all.toStdString();
    }
}

// A browser's menu bar over its open File menu, at 1x, with a page's lines
// on the right.
QImage fileMenu() {
    QImage image(640, 420, QImage::Format_ARGB32);
    image.fill(QColor(250, 250, 250));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    font.setPixelSize(14);
    p.setFont(font);
    p.setPen(QColor(28, 28, 28));
    double x = 12;
    for (const char* item : {"File", "Edit", "View", "History", "Bookmarks", "Tools", "Help"}) {
        const double w = QFontMetricsF(font).horizontalAdvance(QString::fromUtf8(item));
        p.drawText(QRectF(x, 6, w + 2, 22), Qt::AlignLeft | Qt::AlignVCenter, QString::fromUtf8(item));
        // Items stand 22 pixels apart whatever their width, measured in the font they are drawn
        // in.
        x += w + 22;
    }
    p.setPen(QColor(205, 205, 205));
    p.setBrush(Qt::white);
    // The panel runs from y 34 to 394 and holds all ten rows: the last starts at 42 + 32 * 9 = 330
    // and ends at 356.
    p.drawRoundedRect(QRectF(8, 34, 340, 360), 6, 6);
    // An empty second string stands for an item without a shortcut, so rows with and without one
    // alternate down the menu.
    const QList<std::pair<const char*, const char*>> items = {
        {"New Tab", "Ctrl+T"},      {"New Window", "Ctrl+N"}, {"New Private Window", "Ctrl+Shift+P"},
        {"Open File…", "Ctrl+O"},   {"Save Page As…", "Ctrl+S"}, {"Email Link…", ""},
        {"Print…", "Ctrl+P"},       {"Import from Another Browser…", ""}, {"Work Offline", ""},
        {"Quit", "Ctrl+Q"}};
    for (qsizetype k = 0; k < items.size(); ++k) {
        const QRectF row(36, 42 + 32 * k, 296, 26);
        p.setFont(font);
        p.setPen(QColor(28, 28, 28));
        p.drawText(row, Qt::AlignLeft | Qt::AlignVCenter, QString::fromUtf8(items[k].first));
        // A copy, so the next label is drawn again at 14 pixels.
        QFont small = font;
        small.setPixelSize(13);
        p.setFont(small);
        p.setPen(QColor(118, 118, 118));
        p.drawText(row, Qt::AlignRight | Qt::AlignVCenter, QString::fromUtf8(items[k].second));
    }
    p.setFont(font);
    p.setPen(QColor(28, 28, 28));
    // These lines start at x 380, 32 pixels right of the panel, and lie level with its rows, so
    // the reader has to keep page and menu apart by the gap.
    for (qsizetype k = 0; k < 3; ++k)
        p.drawText(QRectF(380, 90 + 40 * k, 250, 24), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringList{"Release notes", "Tabs can be pinned", "Downloads resume"}[k]);
    return image;
}

// A screen reads the same whether it is read alone or right after a large
// one, whose read left the strip readers' engines started (a run of
// captures, a watch after its pane's first read): what the engines
// happen to have started never changes the text.
TEST_F(BandReadingTesseractTest, AScreenReadsTheSameAloneAndAfterALargeOne) {
    // Drawn once and read twice, so a difference between the two reads cannot come from the
    // pixels.
    const QImage menu = fileMenu();
    const auto texts = [&] {
        QStringList out;
        for (const Segment& segment : readCapture(menu, 1).segments)
            out << segment.text;
        return out;
    };
    // Must be the first read of the test: the recogniser is new from SetUp() and no earlier screen
    // has started its engines.
    const QStringList alone = texts();
    // Two empty results would be equal too and show nothing.
    ASSERT_FALSE(alone.isEmpty());

    QImage large(2400, 1600, QImage::Format_ARGB32);
    large.fill(Qt::white);
    QPainter p(&large);
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    font.setPixelSize(15);
    p.setFont(font);
    p.setPen(Qt::black);
    for (int k = 0; k < 50; ++k)
        p.drawText(QPointF(60, 60 + 30 * k),
                   QStringLiteral("Line %1 of a long page of small text that is read in strips on several threads").arg(k + 1));
    p.end();
    (void)readCapture(large, 1);
    // The condition the test rests on: without several engines started, the second read of the
    // menu would begin much like the first.
    ASSERT_GE(services->tesseract.startedEngines(), 2) << "the large screen started the strip readers' engines";
    // Compared exactly rather than by distance(), since even one changed character counts here.
    EXPECT_EQ(texts(), alone);
}

// A screen of panes side by side at 2x: each pane's rectangle in points
// and its lines, top to bottom, as a reader should give them.
struct PaneScreen {
    // lines[k] is the text of panes[k], so both lists must be filled in the same order.
    const char* what;
    QImage image;
    QList<QRectF> panes;
    QList<QStringList> lines;
};

// A settings window at 2x whose three panes stand a few points apart, the
// text of each starting right by the divider.
PaneScreen plainSettings() {
    const double s = 2;
    // Only the name and the canvas are set here; panes and lines start empty and are filled below.
    PaneScreen out{"plain settings", QImage(int(1000 * s), int(300 * s), QImage::Format_ARGB32), {}, {}};
    out.image.fill(Qt::white);
    QPainter p(&out.image);
    p.setRenderHint(QPainter::TextAntialiasing);
    // The panes share edges and cover the width without a gap: 0 to 180, 180 to 700 and 700 to
    // 1000. The middle one keeps the white ground.
    out.panes = {QRectF(0, 0, 180, 300), QRectF(180, 0, 520, 300), QRectF(700, 0, 300, 300)};
    p.fillRect(QRectF(0, 0, 180 * s, 300 * s), QColor(234, 234, 236));
    p.fillRect(QRectF(700 * s, 0, 300 * s, 300 * s), QColor(248, 248, 248));
    // Each divider is one point wide and lies at the left edge of the pane to its right, 6 points
    // before that pane's text.
    for (const double divider : {180.0, 700.0})
        p.fillRect(QRectF(divider * s, 0, s, 300 * s), QColor(214, 214, 214));
    out.lines = {
        {QStringLiteral("General"), QStringLiteral("Backups"), QStringLiteral("Privacy"),
         QStringLiteral("Notifications"), QStringLiteral("Storage")},
        {QStringLiteral("Turn on backups to keep a copy of every file"),
         QStringLiteral("Back up every hour while the computer is plugged in"),
         QStringLiteral("Keep daily copies for a month, then weekly ones"),
         QStringLiteral("Last backup: today at 12:18, 4.2 GB copied"),
         QStringLiteral("Warn me when a backup has not finished")},
        {QStringLiteral("Jóhanna Berg"), QStringLiteral("Paul Young"), QStringLiteral("Agnieszka Nowak"),
         QStringLiteral("Greg Lopez"), QStringLiteral("Dora Quigley")},
    };
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    font.setPixelSize(int(14 * s));
    p.setFont(font);
    p.setPen(QColor(30, 30, 30));
    // Rows have the same height and step in all three panes, so their lines stand level and only
    // the narrow gaps and the tints separate them.
    for (qsizetype k = 0; k < out.panes.size(); ++k)
        for (qsizetype i = 0; i < out.lines[k].size(); ++i)
            p.drawText(QRectF((out.panes[k].left() + 6) * s, (20 + 40 * i) * s, (out.panes[k].width() - 12) * s, 26 * s),
                       Qt::AlignLeft | Qt::AlignVCenter, out.lines[k][i]);
    return out;
}

// The same kind of window as people have it: a heading over the settings,
// lines running up to the next pane, and a list of people with the time of
// their last message in small grey type at the pane's right edge, 6 points
// from the window's side.
PaneScreen settingsWithTimes() {
    const double s = 2;
    PaneScreen out{"settings with a heading and times", QImage(int(1280 * s), int(420 * s), QImage::Format_ARGB32),
                   {}, {}};
    out.image.fill(QColor(242, 242, 242));
    QPainter p(&out.image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // The space in points between text and pane edge; the text boxes below stop short of their
    // pane's right edge by this much.
    const double gap = 6;
    // The widths 230, 660 and 390 add up to the 1280 points of the window.
    out.panes = {QRectF(0, 0, 230, 420), QRectF(230, 0, 660, 420), QRectF(890, 0, 390, 420)};
    p.fillRect(QRectF(0, 0, 230 * s, 420 * s), QColor(234, 234, 236));
    p.fillRect(QRectF(230 * s, 0, 660 * s, 420 * s), Qt::white);
    p.fillRect(QRectF(890 * s, 0, 390 * s, 420 * s), QColor(248, 248, 248));
    for (const double divider : {230.0, 890.0})
        p.fillRect(QRectF(divider * s, 0, s, 420 * s), QColor(214, 214, 214));
    // Takes points and returns a font sized in pixels for this scale, so headings and times can be
    // given in points.
    const auto font = [&](double points, bool bold = false) {
        QFont f(QStringLiteral("Noto Sans CJK SC"));
        f.setPixelSize(int(points * s));
        f.setBold(bold);
        return f;
    };
    const QStringList sections = {QStringLiteral("General"), QStringLiteral("Backups"), QStringLiteral("Privacy"),
                                  QStringLiteral("Notifications"), QStringLiteral("Keyboard shortcuts")};
    p.setFont(font(14));
    p.setPen(QColor(30, 30, 30));
    // The three panes step by 34, 40 and 44 points, so after the first row their lines no longer
    // stand level, unlike in plainSettings().
    for (qsizetype k = 0; k < sections.size(); ++k)
        p.drawText(QRectF(14 * s, (20 + 34 * k) * s, (230 - 14 - gap) * s, 24 * s), Qt::AlignLeft | Qt::AlignVCenter,
                   sections[k]);
    const QStringList settings = {QStringLiteral("Backups"),
                                  QStringLiteral("Turn on backups to keep a copy of every file you change"),
                                  QStringLiteral("Back up every hour while the computer is plugged in"),
                                  QStringLiteral("Last backup: today at 12:18, 4.2 GB copied"),
                                  QStringLiteral("Skip folders larger than 20 GB when the disk is almost full"),
                                  QStringLiteral("Warn me when a backup has not finished for three days")};
    // The first entry is the heading, bold and 20 points against 14 for the rest, so one pane
    // holds two sizes of type.
    for (qsizetype k = 0; k < settings.size(); ++k) {
        p.setFont(font(k == 0 ? 20 : 14, k == 0));
        p.setPen(QColor(40, 40, 40));
        p.drawText(QRectF((230 + gap) * s, (20 + 40 * k) * s, (660 - 2 * gap) * s, 28 * s),
                   Qt::AlignLeft | Qt::AlignVCenter, settings[k]);
    }
    const QList<std::pair<QString, QString>> people = {
        {QStringLiteral("Jóhanna Berg"), QStringLiteral("12:18")}, {QStringLiteral("Paul Young"), QStringLiteral("11:42")},
        {QStringLiteral("Agnieszka Nowak"), QStringLiteral("09:05")}, {QStringLiteral("Greg Lopez"), QStringLiteral("Yesterday")},
        {QStringLiteral("Dora Quigley"), QStringLiteral("Mon")}};
    QStringList list;
    for (qsizetype k = 0; k < people.size(); ++k) {
        // Name and time share this box, from x 896 to 1274. The name starts at its left and the
        // time ends at its right, with a wide gap between them that must not split the row out of
        // order.
        const QRectF row((890 + gap) * s, (20 + 44 * k) * s, (390 - 2 * gap) * s, 26 * s);
        p.setFont(font(15));
        p.setPen(QColor(30, 30, 30));
        p.drawText(row, Qt::AlignLeft | Qt::AlignVCenter, people[k].first);
        p.setFont(font(12));
        p.setPen(QColor(110, 110, 110));
        p.drawText(row, Qt::AlignRight | Qt::AlignVCenter, people[k].second);
        // Name and time count as one line of the expected text, so the reader has to finish a row
        // before going on to the next.
        list << people[k].first + QLatin1Char(' ') + people[k].second;
    }
    out.lines = {sections, settings, list};
    return out;
}

// Panes a few points apart at 2x: every line is read once (no two
// segments lie over each other, as when the recogniser gives a line near
// the divider twice), inside its pane, and each pane reads close to its
// text.
TEST_F(BandReadingTesseractTest, PanesAFewPointsApartAreReadOnceEach) {
    for (const PaneScreen& screen : {plainSettings(), settingsWithTimes()}) {
        SCOPED_TRACE(screen.what);
        const BandRead read = readCapture(screen.image, 2);
        QStringList texts;
        for (const Segment& segment : read.segments)
            texts << segment.text;
        const std::string all = texts.join(QStringLiteral(" | ")).toStdString();
        // Each pair is compared once. Frames that only touch share no area and pass; a line given
        // twice would cover itself and fail.
        for (qsizetype a = 0; a < read.segments.size(); ++a)
            for (qsizetype b = a + 1; b < read.segments.size(); ++b) {
                const QRectF both = read.segments[a].frame.intersected(read.segments[b].frame);
                EXPECT_FALSE(both.width() > 0 && both.height() > 0)
                    << read.segments[a].text.toStdString() << " over " << read.segments[b].text.toStdString();
            }
        for (qsizetype k = 0; k < screen.panes.size(); ++k) {
            QStringList mine;
            // A segment belongs to the pane that holds its centre. One that ran across a divider
            // would still be given to a single pane, adding foreign text there and leaving its
            // neighbour short, so the distance below shows it.
            for (const Segment& segment : read.segments)
                if (screen.panes[k].contains(segment.frame.center())) mine << segment.text;
            const QString truth = screen.lines[k].join(QLatin1Char(' '));
            // The allowance grows slowly: the 45 characters of the first plain pane allow 2 edits,
            // the 226 of the middle one 2 + 4 = 6. A missing line exceeds it.
            EXPECT_LE(distance(mine.join(QLatin1Char(' ')), truth), 2 + truth.size() / 50)
                << "pane " << k << ": " << all;
        }
    }
}

} // namespace
