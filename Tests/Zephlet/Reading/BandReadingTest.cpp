#include "Zephlet/Reading/BandReading.h"

#include <QPainter>

#include <gtest/gtest.h>

#include "Support/LogRecorder.h"
#include "Support/QtPrinters.h"
#include "Support/SimTest.h"
#include "Foundation/Geometry.h"

namespace {

using namespace ReadingOCR;
using ReadingLayout::Band;

const auto never = [] { return false; };

// A page the simulated recogniser reads: every line a solid block of its
// own colour, read as its text.
class BandReadingTest : public SimTest {
protected:
    void SetUp() override {
        SimTest::SetUp();
        image = QImage(400, 600, QImage::Format_ARGB32);
        image.fill(Qt::white);
    }

    void line(const QRect& rect, const QString& text, const QColor& color) {
        QPainter(&image).fillRect(rect, color);
        sim().textRecognition().addBlock(color, text);
    }
    // A distinct colour for the k-th line.
    static QColor colour(int k) { return QColor::fromHsv((k * 47) % 360, 255, 120 + (k * 13) % 100); }

    Band whole() const {
        const QRectF all(0, 0, image.width(), image.height());
        return {all, {all}};
    }
    static Band band(double top, double height, const QList<QRectF>& changed = {}) {
        const QRectF rect(0, top, 400, height);
        return {rect, changed.isEmpty() ? QList<QRectF>{rect} : changed};
    }

    BandRead read(const QList<Band>& bands, double scale = 2, const std::function<bool()>& cancelled = never,
                  const PartialSegments& partial = {}, std::optional<double> knownWidest = std::nullopt) {
        return readBands(image, scale, bands, knownWidest, ReadingTuning::watch(), cancelled, partial);
    }

    static QStringList texts(const QList<Segment>& segments) {
        QStringList out;
        for (const Segment& s : segments)
            out << s.text;
        return out;
    }

    QImage image;
    LogRecorder log;
};

TEST_F(BandReadingTest, BandsAreReadFromTheBottomAndListedFromTheTop) {
    line(QRect(20, 40, 200, 20), "top of the page", colour(0));
    line(QRect(20, 440, 160, 20), "bottom of the page", colour(1));
    const BandRead read = this->read({band(0, 200), band(300, 300)});

    EXPECT_EQ(texts(read.segments), QStringList({"top of the page", "bottom of the page"}));
    // The lower band is read and logged first.
    ASSERT_EQ(log.count("watch_ocr"), 2);
    EXPECT_EQ(log.entries[0].fields["band"], "150");
    EXPECT_EQ(log.entries[1].fields["band"], "100");
    for (const auto& entry : log.entries) {
        EXPECT_EQ(entry.fields["lines"], "1");
        EXPECT_EQ(entry.fields["trusted"], "0");
        EXPECT_EQ(entry.fields["cancelled"], "0");
        EXPECT_EQ(entry.fields["first"], "-") << "one chunk per band, the top band's held back";
        EXPECT_EQ(entry.fields["passes"], "1") << "two scales agree: one stack, no third pass";
    }
    EXPECT_TRUE(log.entries[0].fields["chunks"].startsWith("1:"));

    const Segment& top = read.segments[0];
    EXPECT_EQ(top.frame, QRectF(10, 20, 100, 10)); // points at scale 2
    EXPECT_EQ(top.id, Segment::makeID("top of the page", QRectF(10, 20, 100, 10)));
    EXPECT_EQ(top.source, Segment::Source::recognition);
    EXPECT_TRUE(top.confident);
    EXPECT_DOUBLE_EQ(top.lineHeight, 10);
    ASSERT_TRUE(top.colors);
    EXPECT_EQ(top.colors->background, (QList<std::uint8_t>{255, 255, 255}));
    const QColor c = colour(0);
    EXPECT_EQ(top.colors->text, (QList<std::uint8_t>{std::uint8_t(c.red()), std::uint8_t(c.green()),
                                                     std::uint8_t(c.blue())}));
    EXPECT_TRUE(top.keep.isEmpty());
    EXPECT_EQ(top.roomBelow, 0);
    EXPECT_TRUE(top.space.isNull());
}

TEST_F(BandReadingTest, AnEmptyBandLogsNothingRead) {
    const BandRead read = this->read({whole()});
    EXPECT_TRUE(read.segments.isEmpty());
    EXPECT_FALSE(read.widest);
    ASSERT_EQ(log.count("watch_ocr"), 1);
    const Log::Fields fields = log.last("watch_ocr");
    EXPECT_EQ(fields["lines"], "0");
    EXPECT_EQ(fields["passes"], "0");
    EXPECT_EQ(fields["chunks"], "");
    EXPECT_EQ(fields["first"], "-");
    EXPECT_EQ(fields["band"], "300");

    // No bands at all: nothing read, nothing logged.
    log.entries.clear();
    EXPECT_TRUE(this->read({}).segments.isEmpty());
    EXPECT_TRUE(log.entries.isEmpty());
}

// Eight lines 16 pixels high, 6 apart: two at the top, a wide gap, then
// six: the lowest six make the first chunk, the two above it the second.
class BandReadingChunksTest : public BandReadingTest {
protected:
    void SetUp() override {
        BandReadingTest::SetUp();
        for (int k = 0; k < 8; ++k) {
            const int top = k < 2 ? 40 + k * 22 : 200 + (k - 2) * 22;
            line(QRect(20, top, 120 + 10 * k, 16), QStringLiteral("line number %1").arg(k), colour(k));
        }
    }
};

TEST_F(BandReadingChunksTest, ChunksAreDeliveredFromTheBottomUp) {
    // The band at position 1 of two: every chunk goes out early.
    QList<QList<Segment>> delivered;
    const BandRead read =
        this->read({band(0, 20, {QRectF(0, 0, 400, 20)}), band(20, 560)}, 2, never,
                   [&](const QList<Segment>& segments) { delivered.append(segments); });
    ASSERT_EQ(delivered.size(), 2);
    for (const Segment& s : delivered[0])
        EXPECT_GT(s.frame.top(), 99) << "the lowest chunk first: " << s.text.toStdString();
    for (const Segment& s : delivered[1])
        EXPECT_LT(s.frame.bottom(), 100) << s.text.toStdString();
    EXPECT_EQ(delivered[0].size() + delivered[1].size(), read.segments.size());
    // Top to bottom in the result, whatever the reading order.
    for (qsizetype i = 1; i < read.segments.size(); ++i)
        EXPECT_LE(read.segments[i - 1].frame.top(), read.segments[i].frame.top());
    // (A solid block is no zero: the glyph check reads its shape as O.)
    EXPECT_EQ(read.segments.first().text, "line number O") << texts(read.segments).join('|').toStdString();
    EXPECT_DOUBLE_EQ(read.segments.first().frame.top(), 20);

    const Log::Fields fields = log.entries.first().fields;
    EXPECT_EQ(fields["lines"], "8");
    const QStringList chunks = fields["chunks"].split(',');
    ASSERT_EQ(chunks.size(), 2);
    EXPECT_TRUE(chunks[0].startsWith("6:"));
    EXPECT_TRUE(chunks[1].startsWith("2:"));
    EXPECT_NE(fields["first"], "-");
}

TEST_F(BandReadingChunksTest, TheTopBandHoldsBackItsLastChunk) {
    QList<QList<Segment>> delivered;
    const auto collect = [&](const QList<Segment>& segments) { delivered.append(segments); };
    const BandRead read = this->read({whole()}, 2, never, collect);
    ASSERT_EQ(delivered.size(), 1) << "the lowest chunk only";
    for (const Segment& s : delivered[0])
        EXPECT_GT(s.frame.top(), 99);
    EXPECT_GT(read.segments.size(), delivered[0].size());

    // Without a partial callback (the capture reader) the full list only.
    log.entries.clear();
    EXPECT_EQ(texts(this->read({whole()}).segments), texts(read.segments));
    EXPECT_EQ(log.last("watch_ocr")["first"], "-");
}

TEST_F(BandReadingChunksTest, OnlyTouchedLinesAreReadAgain) {
    // A change over line 1 alone: it is read again with line 0, stacked
    // closely above it; the other lines keep their whole-page reading and
    // their paragraphs, untouched, are dropped.
    const BandRead read = this->read({band(0, 600, {QRectF(20, 62, 130, 16)})});
    ASSERT_EQ(read.segments.size(), 1) << texts(read.segments).join('|').toStdString();
    EXPECT_TRUE(read.segments[0].text.endsWith("line number 1")) << read.segments[0].text.toStdString();
    // Lines 0 and 1 at scales 1 and 2: one stack.
    EXPECT_EQ(log.last("watch_ocr")["passes"], "1");
    EXPECT_EQ(sim().textRecognition().calls().size(), 2);
}

TEST_F(BandReadingTest, CancellationEndsTheReadAtItsNextStep) {
    for (int k = 0; k < 8; ++k) {
        const int top = k < 2 ? 40 + k * 22 : 200 + (k - 2) * 22;
        line(QRect(20, top, 120 + 10 * k, 16), QStringLiteral("line number %1").arg(k), colour(k));
    }
    line(QRect(20, 500, 100, 16), "lowest band", colour(9));
    const QList<Band> bands{band(0, 420), band(440, 160)};
    auto& engine = sim().textRecognition();

    // Before anything: no band is read, nothing logged.
    const BandRead before = this->read(bands, 2, [] { return true; });
    EXPECT_TRUE(before.segments.isEmpty());
    EXPECT_TRUE(engine.calls().isEmpty());
    EXPECT_TRUE(log.entries.isEmpty());

    // After the lower band's stacks: the upper band is never read.
    int bandsLogged = 0;
    const BandRead after = this->read(bands, 2, [&] { return log.count("watch_ocr") > bandsLogged; });
    EXPECT_EQ(texts(after.segments), QStringList({"lowest band"}));
    EXPECT_EQ(log.count("watch_ocr"), 1);
    EXPECT_EQ(log.last("watch_ocr")["cancelled"], "0") << "asked as the band is logged: not yet";

    // During the upper band's stacks: its first chunk is kept, the second
    // is never read again, and the band is logged as cancelled.
    log.entries.clear();
    engine.clearCalls();
    bandsLogged = 1;
    QList<QList<Segment>> delivered;
    // Whole page and the first chunk's stack of the lower band (2), then the
    // upper band's whole page and its first chunk's stack (4).
    const BandRead during = this->read(
        bands, 2, [&] { return engine.calls().size() >= 4; },
        [&](const QList<Segment>& segments) { delivered.append(segments); });
    ASSERT_EQ(log.count("watch_ocr"), 2);
    const Log::Fields upper = log.entries[1].fields;
    EXPECT_EQ(upper["cancelled"], "1");
    EXPECT_EQ(upper["chunks"].split(',').size(), 2) << "the cut chunk is timed too";
    EXPECT_EQ(engine.calls().size(), 4) << "no stack after the cancellation";
    QStringList read = texts(during.segments);
    EXPECT_TRUE(read.contains("lowest band"));
    EXPECT_FALSE(read.join(' ').contains("line number 0")) << "the top chunk was never finished";
    EXPECT_TRUE(read.join(' ').contains("line number 7"));
    EXPECT_TRUE(delivered.size() <= 1) << "no delivery once cancelled";
}

TEST_F(BandReadingTest, TimeStampLinesAreTrustedAsRead) {
    line(QRect(20, 40, 200, 20), "see you at noon", colour(0));
    line(QRect(300, 40, 60, 20), "10:42", colour(1));
    const BandRead read = this->read({whole()});
    EXPECT_EQ(log.last("watch_ocr")["trusted"], "1");
    EXPECT_TRUE(texts(read.segments).contains("see you at noon"));
}

// Pieces of one row come in the row's reading direction, whatever their
// heights: a label whose descenders reach lowest before its shortcut; a
// mirrored Arabic menu right to left, each Latin shortcut after its label,
// and a time after the Arabic name beside it.
TEST_F(BandReadingTest, PiecesOfARowComeInItsReadingDirection) {
    line(QRect(20, 44, 140, 22), "Save Page As", colour(0));
    line(QRect(300, 40, 60, 20), "Ctrl+S", colour(1));
    line(QRect(20, 164, 140, 22), "Print", colour(2));
    line(QRect(300, 160, 60, 20), "Ctrl+P", colour(3));
    const BandRead english = this->read({whole()});
    EXPECT_EQ(texts(english.segments), (QStringList{"Save Page As", "Ctrl+S", "Print", "Ctrl+P"}));

    image.fill(Qt::white);
    line(QRect(20, 44, 60, 20), "Ctrl+O", colour(4));
    line(QRect(280, 46, 80, 22), "فتح ملف", colour(5));
    line(QRect(20, 164, 60, 20), "Ctrl+Q", colour(6));
    line(QRect(300, 166, 60, 22), "خروج", colour(7));
    line(QRect(20, 284, 60, 18), "12:18", colour(8));
    line(QRect(300, 280, 60, 24), "ليلى", colour(9));
    const BandRead arabic = this->read({whole()});
    EXPECT_EQ(texts(arabic.segments), (QStringList{"فتح ملف", "Ctrl+O", "خروج", "Ctrl+Q", "ليلى", "12:18"}));
}

TEST_F(BandReadingTest, TransparentBackgroundsAreReadAsTheWhiteTheyAreShownOn) {
    // Stored transparent pixels are black: taken as they are, the image is
    // judged dark and inverted, and its dark text is lost.
    image.fill(Qt::transparent);
    line(QRect(20, 40, 200, 20), "dark text on nothing", QColor(30, 30, 90));
    line(QRect(20, 300, 200, 20), "a second line", QColor(20, 90, 20));
    const BandRead read = this->read({whole()});
    EXPECT_EQ(texts(read.segments), (QStringList{"dark text on nothing", "a second line"}));
}

TEST_F(BandReadingTest, ALineTakenAsReadIsAsSureAsTheEngineSaid) {
    // A settled line is read once; repeating that reading must not make it
    // a unanimous vote: the engine's own confidence decides the mark.
    struct Case {
        float read;
        bool confident;
    };
    const QList<Case> cases = {
        {0.87f, false}, // a settled misread the engine was barely sure of
        {0.95f, true},
    };
    for (const Case& c : cases) {
        sim().textRecognition().setSettledConfidence(0.85f);
        line(QRect(20, 40, 200, 20), "Seeyou atthe meeting", colour(0));
        line(QRect(20, 300, 60, 20), "12:30", colour(1));
        // The same blocks again, with the engine's confidences.
        sim().textRecognition().addBlock({colour(0), {"Seeyou atthe meeting"}, c.read, {}});
        sim().textRecognition().addBlock({colour(1), {"12:30"}, 0.5f, {}});
        const BandRead read = this->read({whole()});
        EXPECT_EQ(log.last("watch_ocr")["trusted"], "2") << c.read;
        ASSERT_EQ(read.segments.size(), 2);
        EXPECT_EQ(read.segments[0].confident, c.confident) << c.read;
        EXPECT_TRUE(read.segments[1].confident) << "a time stamp is never marked";
    }
}

TEST_F(BandReadingTest, AtMostTwoHundredLinesABand) {
    // 250 rows of one colour, 4 pixels apart: the whole-page lines are kept
    // from the top; the lowest 50 are never read again, grouped or turned
    // into segments, even where a change touches them.
    image = QImage(200, 2000, QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        QPainter p(&image);
        for (int k = 0; k < 250; ++k)
            p.fillRect(QRect(10, 2 + k * 8, 100, 4), QColor(0, 0, 160));
    }
    sim().textRecognition().addBlock(QColor(0, 0, 160), "row");
    const QRectF all(0, 0, 200, 2000);
    const BandRead read = readBands(image, 1, {{all, {QRectF(0, 1900, 200, 100)}}}, std::nullopt,
                                    ReadingTuning::watch(), never, {});
    EXPECT_TRUE(read.segments.isEmpty());
    EXPECT_EQ(log.last("watch_ocr")["lines"], "200");
    EXPECT_EQ(log.last("watch_ocr")["passes"], "0");
    EXPECT_EQ(sim().textRecognition().calls().size(), 1) << "the whole page only";
}

TEST_F(BandReadingTest, ParagraphsTheBandEdgeCutsAreDropped) {
    line(QRect(20, 101, 200, 20), "just below the edge", colour(0));
    line(QRect(20, 300, 200, 20), "well inside", colour(1));
    // A band starting at row 100 (not the image top) cuts the first line.
    EXPECT_EQ(texts(read({band(100, 300)}).segments), QStringList({"well inside"}));
    // The same line in a band that starts at the image top is kept.
    image.fill(Qt::white);
    line(QRect(20, 1, 200, 20), "just below the edge", colour(0));
    EXPECT_EQ(texts(read({band(0, 200)}).segments), QStringList({"just below the edge"}));
    // A band ending 2 pixels below a line's bottom, above the image's
    // bottom, cuts it too.
    EXPECT_TRUE(read({band(0, 23)}).segments.isEmpty());
}

TEST_F(BandReadingTest, WhatTouchesALine) {
    // A line 100 points wide at scale 2 (200 pixels); touch width 24 pixels.
    const QRectF lineRect(100, 100, 200, 20);
    struct Case {
        const char* what;
        QRectF change;
        bool touches;
    };
    const QList<Case> cases = {
        {"12 pixels of overlap, within the line", QRectF(150, 100, 12, 20), false},
        {"24 pixels of overlap", QRectF(150, 100, 24, 20), true},
        {"starts inside, reaches the end", QRectF(290, 95, 12, 30), true},
        {"starts inside, ends short of the end", QRectF(280, 95, 12, 30), false},
        {"starts inside, reaches the end, too tall", QRectF(290, 0, 12, 300), false},
        {"starts at the line's left edge", QRectF(100, 100, 12, 20), false},
        {"only touches the line's bottom edge", QRectF(100, 120, 200, 20), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(touches(lineRect, c.change, 24, 1000), c.touches) << c.what;
}

TEST_F(BandReadingTest, PasteTokensAreKeptAsPixels) {
    line(QRect(20, 40, 300, 24), "Order XK10QZ7 shipped", colour(0));
    const BandRead read = this->read({whole()});
    ASSERT_EQ(read.segments.size(), 1);
    const Segment& segment = read.segments[0];
    EXPECT_EQ(segment.text, "Order XK10QZ7 shipped");
    ASSERT_EQ(segment.keep.size(), 1);
    const KeptPiece& piece = segment.keep[0];
    EXPECT_EQ(piece.text, "XK10QZ7");
    // Over the token's characters (7 of the 21 the line's 150 points
    // share, from the 7th), with the line's rows and a margin; points.
    EXPECT_NEAR(piece.rect.left(), 10 + 6 * 150.0 / 21, 1);
    EXPECT_NEAR(piece.rect.width(), 7 * 150.0 / 21, 1.5);
    EXPECT_LE(piece.rect.top(), 20);
    EXPECT_GE(piece.rect.bottom(), 32);
    ASSERT_TRUE(piece.image);
    const QRectF pixels(piece.rect.x() * 2, piece.rect.y() * 2, piece.rect.width() * 2, piece.rect.height() * 2);
    EXPECT_EQ(piece.image->size(), Geometry::pixelRegion(pixels, image.size())->size());
}

TEST_F(BandReadingTest, TheWidestLineIsFoundInPoints) {
    // Three lines of one width make it the supported width.
    for (int k = 0; k < 3; ++k)
        line(QRect(20, 40 + 30 * k, 240, 16), QStringLiteral("same width %1").arg(k), colour(k));
    const BandRead read = this->read({whole()});
    ASSERT_TRUE(read.widest);
    EXPECT_NEAR(*read.widest, 120, 2);
}

} // namespace
