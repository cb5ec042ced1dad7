#include <QColor>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include "Platform/Linux/PageCuts.h"
#include "Support/GreyBytes.h"

namespace {

using namespace Platform::Linux;

// A "line of text": glyph-like strokes 2 pixels wide, `height` tall, from
// `left` over `width` pixels.
void drawLine(QPainter& painter, int left, int top, int width, int height, const QColor& ink) {
    for (int x = left; x + 2 <= left + width; x += 5) {
        painter.fillRect(QRect(x, top, 2, height), ink);
        painter.fillRect(QRect(x, top + height / 2, 4, 2), ink);
    }
}

struct Pane {
    int left, width;
    QColor background, ink;
};

// Panes side by side, each with lines on the same rows as its neighbours'
// (a strip cut across them would join them), plus a picture-like avatar.
QImage screen(const QList<Pane>& panes, int height, int lineHeight) {
    int width = 0;
    for (const Pane& p : panes)
        width = std::max(width, p.left + p.width);
    QImage image(width, height, QImage::Format_ARGB32);
    QPainter painter(&image);
    for (const Pane& p : panes) {
        painter.fillRect(QRect(p.left, 0, p.width, height), p.background);
        for (int y = 20; y + lineHeight < height - 20; y += 2 * lineHeight)
            drawLine(painter, p.left + 24, y, p.width - 48, lineHeight, p.ink);
    }
    return image;
}

TEST(PageCutsTest, PanesAreCutApartBeforeTheirLines) {
    struct Case {
        const char* what;
        QList<Pane> panes;
        int lineHeight;
    };
    const QList<Case> cases = {
        {"sidebar, chat and a dark editor",
         {{0, 500, QColor(246, 246, 246), QColor(30, 30, 30)},
          {500, 1500, QColor(237, 237, 237), QColor(25, 25, 25)},
          {2000, 1200, QColor(30, 30, 30), QColor(212, 212, 212)}},
         14},
        {"two panes of the same colour with a gutter",
         {{0, 1400, Qt::white, Qt::black}, {1400, 1400, Qt::white, Qt::black}},
         20},
    };
    for (const Case& c : cases) {
        const QImage image = screen(c.panes, 1600, c.lineHeight);
        const auto grey = greyOf(image);
        const QList<QRect> pieces = PageCuts::pieces(grey, image.size(), 2 * c.lineHeight, 2, 2'000'000);
        ASSERT_GT(pieces.size(), qsizetype(c.panes.size())) << c.what;
        for (const QRect& piece : pieces) {
            int panesTouched = 0;
            for (const Pane& p : c.panes) {
                const int inside = std::min(piece.right() + 1, p.left + p.width - 24) - std::max(piece.left(), p.left + 24);
                if (inside > 0) ++panesTouched;
            }
            EXPECT_EQ(panesTouched, 1) << c.what << ": a piece joins panes at x " << piece.left() << " to "
                                       << piece.right();
        }
        // Nothing lost: every line's every stroke lies in a piece, and no
        // strip cut runs through a line.
        for (const Pane& p : c.panes)
            for (int y = 20; y + c.lineHeight < 1600 - 20; y += 2 * c.lineHeight) {
                const QRect line(p.left + 24, y, p.width - 48, c.lineHeight);
                const bool held = std::any_of(pieces.begin(), pieces.end(), [&](const QRect& piece) {
                    return piece.contains(line.topLeft()) && piece.contains(line.bottomLeft()) &&
                           piece.contains(QPoint(line.left() + line.width() - 8, line.center().y()));
                });
                EXPECT_TRUE(held) << c.what << ": the line at " << p.left << "," << y << " is cut";
            }
    }
}

TEST(PageCutsTest, APaneHoldingMostOfTheTextIsCutIntoShares) {
    // A dense editor beside two sparse panes: the editor is cut into
    // strips of about a quarter of the text each, the sparse panes stay
    // whole; no strip crosses a pane and no line is cut.
    QImage image(3000, 1400, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.fillRect(QRect(0, 0, 500, 1400), QColor(246, 246, 246));
    painter.fillRect(QRect(1700, 0, 1300, 1400), QColor(30, 30, 30));
    QList<QRect> lines;
    for (int y = 40; y < 1300; y += 160)
        lines.append(QRect(24, y, 300, 14));
    for (int y = 40; y < 1300; y += 160)
        lines.append(QRect(540, y, 600, 14));
    for (int y = 30; y < 1360; y += 22)
        lines.append(QRect(1724, y, 1200, 14));
    for (const QRect& line : lines)
        drawLine(painter, line.left(), line.top(), line.width(), line.height(),
                 line.left() >= 1700 ? QColor(212, 212, 212) : QColor(25, 25, 25));
    painter.end();
    const auto grey = greyOf(image);
    const QList<PageCuts::Piece> pieces = PageCuts::cut(grey, image.size(), 28, 1, 2'000'000);
    QList<PageCuts::Piece> editor;
    double all = 0;
    for (const PageCuts::Piece& piece : pieces) {
        EXPECT_TRUE(piece.column.contains(piece.rect));
        if (piece.rect.left() >= 1650) editor.append(piece);
        all += piece.work;
        EXPECT_TRUE(piece.rect.right() < 1650 || piece.rect.left() >= 1650) << piece.rect.left();
    }
    ASSERT_GE(editor.size(), 3);
    EXPECT_EQ(pieces.size() - editor.size(), 2);
    for (const PageCuts::Piece& strip : editor)
        EXPECT_LT(strip.work, 0.35 * all) << strip.rect.top();
    for (const QRect& line : lines) {
        const bool held = std::any_of(pieces.begin(), pieces.end(), [&](const PageCuts::Piece& piece) {
            return piece.rect.contains(line.topLeft()) && piece.rect.contains(line.bottomRight());
        });
        EXPECT_TRUE(held) << "the line at " << line.left() << "," << line.top() << " is cut";
    }
}

TEST(PageCutsTest, TextHeightIsMeasuredPaneByPane) {
    // The right pane's lines fill the rows between the left pane's: across
    // the whole width, every row crosses text.
    QImage image(1400, 600, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    for (int y = 20; y < 560; y += 28) {
        drawLine(painter, 20, y, 600, 14, Qt::black);
        drawLine(painter, 760, y + 14, 600, 14, Qt::black);
    }
    painter.end();
    EXPECT_EQ(PageCuts::textHeight(greyOf(image), image.size()), 14);
    EXPECT_FALSE(PageCuts::textHeight({}, QSize(10, 10)));
}

TEST(PageCutsTest, SmallImagesAreReadWholeAndBlankOnesNotAtAll) {
    QImage small = screen({{0, 800, Qt::white, Qt::black}}, 600, 16);
    auto grey = greyOf(small);
    EXPECT_EQ(PageCuts::pieces(grey, small.size(), 32, 2, 2'000'000), QList<QRect>{small.rect()});

    QImage blank(3000, 2000, QImage::Format_ARGB32);
    blank.fill(QColor(240, 240, 240));
    grey = greyOf(blank);
    EXPECT_TRUE(PageCuts::pieces(grey, blank.size(), 32, 2, 2'000'000).isEmpty());
}

TEST(PageCutsTest, BlankMarginsAreLeftOut) {
    // Small text in the top-left corner of a large canvas: only that corner
    // (and half a gutter around it) is read.
    QImage canvas(3840, 2160, QImage::Format_ARGB32);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    for (int y = 40; y < 600; y += 30)
        drawLine(painter, 40, y, 700, 14, Qt::black);
    painter.end();
    const auto grey = greyOf(canvas);
    const QList<QRect> pieces = PageCuts::pieces(grey, canvas.size(), 28, 2, 2'000'000);
    ASSERT_FALSE(pieces.isEmpty());
    QRect all;
    for (const QRect& piece : pieces)
        all |= piece;
    const QRect ink(40, 40, 702, 555);
    EXPECT_TRUE(all.contains(ink)) << all.x() << "," << all.y() << " " << all.width() << "x" << all.height();
    EXPECT_TRUE(ink.adjusted(-15, -15, 15, 15).contains(all));
}

} // namespace
