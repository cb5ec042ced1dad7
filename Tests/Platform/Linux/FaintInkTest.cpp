#include <QColor>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include "Platform/Linux/FaintInk.h"
#include "Platform/Linux/InkContrast.h"
#include "Support/GreyBytes.h"

namespace {

using namespace Platform::Linux;

// A word of "glyphs": bars 2 pixels wide and 12 high, 6 apart, with a
// bowl (a ring) among them, as small screen text is.
void drawWord(QPainter& painter, QPoint at, const QColor& ink) {
    for (int k = 0; k < 5; ++k)
        painter.fillRect(QRect(at.x() + 6 * k, at.y(), 2, 12), ink);
    painter.setPen(QPen(ink, 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QRect(at.x() + 32, at.y() + 4, 7, 8));
    painter.setPen(Qt::NoPen);
}

struct Prepared {
    std::vector<std::uint8_t> bytes;
    QSize size;
};

Prepared prepare(const QImage& image) {
    const auto out = InkContrast::prepared(greyOf(image), image.size());
    EXPECT_TRUE(out);
    return {out.value_or(std::vector<std::uint8_t>(std::size_t(image.width()) * image.height(), 255)), image.size()};
}

QList<bool> all(const FaintInk::Found& found) { return QList<bool>(found.lines.size(), true); }

TEST(FaintInkTest, FaintWordsAreFoundAndStretchedToFullInk) {
    // Words in greys from a time stamp's to the faintest hint, on white
    // and inside a light field; a heading in full ink beside them.
    struct Case {
        const char* what;
        int page;
        int ink;
    };
    const QList<Case> cases = {
        {"grey 200 on white", 255, 200},
        {"grey 225 on white", 255, 225},
        {"placeholder 200 in a 240 field", 240, 200},
        {"placeholder 215 in a 248 field", 248, 215},
    };
    for (const Case& c : cases) {
        QImage image(300, 120, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(228, 228, 228), 1));
        painter.setBrush(QColor(c.page, c.page, c.page));
        painter.drawRoundedRect(QRectF(20.5, 50.5, 240, 40), 8, 8);
        painter.setPen(Qt::NoPen);
        drawWord(painter, QPoint(30, 14), QColor(20, 20, 20));
        const QColor faint(c.ink, c.ink, c.ink);
        drawWord(painter, QPoint(36, 64), faint);
        drawWord(painter, QPoint(84, 64), faint);
        // Glyphs run together into one patch 60 wide, as small CJK text
        // is: a comb of strokes under a bar.
        painter.fillRect(QRect(136, 64, 60, 2), faint);
        for (int x = 136; x < 196; x += 4)
            painter.fillRect(QRect(x, 64, 2, 12), faint);
        painter.end();

        const Prepared p = prepare(image);
        const FaintInk::Found found = FaintInk::find(p.bytes, p.size, 14);
        ASSERT_EQ(found.lines.size(), 1) << c.what << ": the two faint words are one line, the heading none";
        const QRect& box = found.lines.first().box;
        EXPECT_TRUE(box.contains(QRect(36, 64, 160, 12))) << c.what;
        EXPECT_TRUE(QRect(22, 52, 238, 38).contains(box)) << c.what << ": the field's outline is no part of it";

        const std::vector<std::uint8_t> out = FaintInk::stretched(p.bytes, p.size, found, all(found));
        EXPECT_LT(at(out, p.size, 37, 70), 60) << c.what << ": a stroke is full ink";
        EXPECT_EQ(at(out, p.size, 31, 20), 255) << c.what << ": the heading is read already, and left out";
        for (int x = 20; x < 262; ++x)
            EXPECT_EQ(at(out, p.size, x, 50), 255) << c.what << ": the field's outline at " << x;
        EXPECT_EQ(at(out, p.size, 60, 30), 255) << c.what;

        const std::vector<std::uint8_t> none = FaintInk::stretched(p.bytes, p.size, found, {false});
        EXPECT_TRUE(std::all_of(none.begin(), none.end(), [](std::uint8_t v) { return v == 255; }))
            << c.what << ": an unwanted line stays white";
    }
}

TEST(FaintInkTest, OutlinesRulesSpecksAndFullInkAreNoFaintLines) {
    QImage image(400, 200, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // An empty light field, a faint rule across the page, a lone speck,
    // a line of dark text and one of mid-grey text the engine reads as is.
    painter.setPen(QPen(QColor(222, 222, 222), 1));
    painter.setBrush(QColor(245, 245, 245));
    painter.drawRoundedRect(QRectF(20.5, 20.5, 300, 40), 8, 8);
    painter.setPen(Qt::NoPen);
    painter.fillRect(QRect(10, 80, 380, 1), QColor(225, 225, 225));
    painter.fillRect(QRect(200, 100, 2, 2), QColor(215, 215, 215));
    // A faint bar three pixels thick, and a pill's outline as tall as a
    // line.
    painter.fillRect(QRect(10, 90, 300, 3), QColor(225, 225, 225));
    painter.setPen(QPen(QColor(215, 215, 215), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(250.5, 110.5, 90, 18), 9, 9);
    painter.setPen(Qt::NoPen);
    drawWord(painter, QPoint(20, 120), QColor(30, 30, 30));
    drawWord(painter, QPoint(20, 150), QColor(120, 120, 120));
    painter.end();

    const Prepared p = prepare(image);
    const FaintInk::Found found = FaintInk::find(p.bytes, p.size, 14);
    EXPECT_TRUE(found.lines.isEmpty()) << found.lines.size() << " lines, the first at " << found.lines.value(0).box.x()
                                       << "," << found.lines.value(0).box.y();
    const std::vector<std::uint8_t> out = FaintInk::stretched(p.bytes, p.size, found, all(found));
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](std::uint8_t v) { return v == 255; }));
}

TEST(FaintInkTest, ShortOrEmptyInputFindsNothing) {
    EXPECT_TRUE(FaintInk::find({}, QSize(10, 10), 12).lines.isEmpty()) << "fewer bytes than pixels";
    EXPECT_TRUE(FaintInk::find({}, QSize(), 12).lines.isEmpty());
    const FaintInk::Found none;
    EXPECT_EQ(FaintInk::stretched(std::vector<std::uint8_t>(100, 0), QSize(10, 10), none, {}).size(), 100u);
    EXPECT_TRUE(FaintInk::stretched({}, QSize(10, 10), none, {}).size() == 100u);
}

// A line as the engine gives it: each character a glyph whose box spans
// `widths[k]` pixels after a gap of `gaps[k]` (blanks in the text get no
// glyph), drawn as solid bars on white; the image and the reading.
struct Spaced {
    std::vector<std::uint8_t> grey;
    QSize size;
    Platform::RecognizedText text;
    QRectF box;
};

Spaced spaced(const QString& text, const QList<int>& gaps) {
    Spaced out;
    out.size = QSize(400, 40);
    out.grey.assign(std::size_t(out.size.width()) * out.size.height(), 255);
    out.text.text = text;
    out.box = QRectF(10, 10, 380, 20);
    int x = 10;
    int g = 0;
    for (qsizetype k = 0; k < text.size(); ++k) {
        if (text[k] == QLatin1Char(' ')) continue;
        x += gaps.value(g++, 2);
        for (int y = 12; y < 28; ++y)
            for (int dx = 0; dx < 8; ++dx)
                out.grey[std::size_t(y) * out.size.width() + x + dx] = 20;
        out.text.glyphs.append({k, 1, Platform::RecognitionBox::fromPixels(QRectF(x, 12, 8, 16), QSizeF(out.size))});
        x += 8;
    }
    return out;
}

TEST(FaintInkTest, WordBreaksTheEngineLeftOutAreFoundInTheInk) {
    struct Case {
        const char* what;
        QString read;
        QList<int> gaps; // before each glyph
        QString expected;
    };
    const QList<Case> cases = {
        {"a gap as wide as the line's breaks", "Seen by4", {0, 2, 2, 2, 9, 2, 9}, "Seen by 4"},
        {"gaps inside words stay", "Seen by4", {0, 2, 2, 2, 9, 2, 3}, "Seen by4"},
        {"half a break is no break", "Seen by4", {0, 2, 2, 2, 10, 2, 5}, "Seen by4"},
        {"no break to compare with", "Seenby4", {0, 2, 2, 2, 9, 2, 9}, "Seenby4"},
        {"a number is never broken", "Room 1011", {0, 2, 2, 2, 9, 2, 9, 9}, "Room 1011"},
        {"two left out", "Enterto sendnow", {0, 2, 2, 2, 2, 9, 2, 10, 2, 2, 2, 9, 2, 2}, "Enter to send now"},
    };
    for (const Case& c : cases) {
        const Spaced line = spaced(c.read, c.gaps);
        const Platform::RecognizedText out = FaintInk::withWordBreaks(line.text, line.box, line.grey, line.size);
        EXPECT_EQ(out.text, c.expected) << c.what;
        // Every glyph still names its own character.
        ASSERT_EQ(out.glyphs.size(), line.text.glyphs.size()) << c.what;
        for (qsizetype k = 0; k < out.glyphs.size(); ++k)
            EXPECT_EQ(out.text.mid(out.glyphs[k].start, 1), line.text.text.mid(line.text.glyphs[k].start, 1)) << c.what;
    }
    // CJK characters are no words to break.
    const Spaced cjk = spaced(QString::fromUtf8("已读 3人"), {0, 2, 9, 9});
    EXPECT_EQ(FaintInk::withWordBreaks(cjk.text, cjk.box, cjk.grey, cjk.size).text, QString::fromUtf8("已读 3人"));
}

} // namespace
