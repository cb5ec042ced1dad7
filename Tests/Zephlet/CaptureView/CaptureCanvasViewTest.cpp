/*
 * Checks how the capture canvas lays translated text over a picture. PaintLayout turns segments
 * and translations into blocks, and update() takes those blocks with their covers, markers and a
 * draft flag and keeps one text view per block. Most tests then read pixels from grab(), so the
 * colours are chosen to be told apart: a near-white capture, green covers and black text. Others
 * work on a single block's view to check copying and very narrow layouts.
 */
#include "Zephlet/CaptureView/CaptureCanvasView.h"

#include <gtest/gtest.h>

#include <QGraphicsOpacityEffect>
#include <QTest>
#include <QTextCursor>

#include "Support/SimTest.h"
#include "Zephlet/Painting/PaintLayout.h"
#include "Zephlet/CaptureView/CaptureBlockTextView.h"

namespace {

const SegmentColors kGreenGround{{20, 160, 60}, {0, 0, 0}};

// The id doubles as the source text, and translations are looked up by it.
Segment line(const QString& id, const QRectF& frame) {
    Segment s;
    s.id = id;
    s.text = id;
    s.frame = frame;
    s.lineHeight = frame.height();
    s.confident = true;
    s.colors = kGreenGround;
    return s;
}

// Where dark text was drawn in a picture.
QRect ink(const QImage& image) {
    // Uniting with a null rectangle gives the other one, so the first dark pixel starts the
    // bounds, and a picture with none returns a null rectangle. The threshold of 50 leaves out the
    // green ground, whose grey value is (20 * 11 + 160 * 16 + 60 * 5) / 32 = 96.
    QRect found;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 50) found |= QRect(x, y, 1, 1);
    return found;
}

class CaptureCanvasViewTest : public SimTest {
protected:
    void SetUp() override {
        SimTest::SetUp();
        // A fixed family keeps text widths from following the machine's default font. The setting
        // is static and would outlast the test, so TearDown sets it again.
        PaintFont::setFamilyForTesting(QStringLiteral("DejaVu Sans"));
        QImage image(400, 200, QImage::Format_ARGB32_Premultiplied);
        image.fill(QColor(250, 250, 250));
        // 400 x 200 pixels at scale 2 make a canvas of 200 x 100 points, the same size that
        // blocks() lays out in.
        capture = CaptureImage{image, 2, std::nullopt};
    }
    void TearDown() override {
        PaintFont::setFamilyForTesting({});
        SimTest::TearDown();
    }
    // A segment without an entry in translations yields no block, so the result can be shorter
    // than segments.
    QList<PaintBlock> blocks(const QHash<QString, QString>& translations, const QList<Segment>& segments) {
        return PaintLayout::layout(segments, translations, QSizeF(200, 100));
    }
    static double opacity(const QWidget* w) {
        const auto* effect = qobject_cast<const QGraphicsOpacityEffect*>(w->graphicsEffect());
        // A view without an effect is drawn at full opacity, so unfading may either remove the
        // effect or set it to 1.
        return effect ? effect->opacity() : 1.0;
    }

    CaptureImage capture;
    const QList<Segment> two = {line(QStringLiteral("a"), QRectF(10, 10, 150, 12)),
                                line(QStringLiteral("b"), QRectF(10, 60, 150, 12))};
};

TEST_F(CaptureCanvasViewTest, ViewsAreRebuiltOnlyWhenBlocksChange) {
    CaptureCanvasView canvas(capture);
    EXPECT_EQ(canvas.size(), QSize(200, 100));
    const QList<PaintBlock> first = blocks({{QStringLiteral("a"), QStringLiteral("Hola")},
                                            {QStringLiteral("b"), QStringLiteral("Adiós")}}, two);
    ASSERT_EQ(first.size(), 2);
    canvas.update(first, {first[0].rect, first[1].rect}, {}, true);
    const QList<CaptureBlockTextView*> made = canvas.textViews();
    ASSERT_EQ(made.size(), 2);
    // A draft fades every block.
    for (const CaptureBlockTextView* v : made)
        EXPECT_DOUBLE_EQ(opacity(v), CaptureCanvasView::kDraftOpacity);

    // The same blocks, laid out again (their documents differ only in how
    // they were made): the views stay, and the final result unfades them.
    QList<PaintBlock> again = first;
    // The words stay the same while the document and its character format are new, so the canvas
    // has to compare content and not document identity.
    again[0].text = PaintText();
    again[0].text.append(QStringLiteral("Hola"), QTextCharFormat());
    canvas.update(again, {first[0].rect, first[1].rect}, {}, false);
    // This compares pointers: the same widgets must survive. A replaced view would lose the
    // reader's selection.
    EXPECT_EQ(canvas.textViews(), made);
    for (const CaptureBlockTextView* v : canvas.textViews())
        EXPECT_DOUBLE_EQ(opacity(v), 1.0);

    // A changed translation makes new views.
    const QList<PaintBlock> changed = blocks({{QStringLiteral("a"), QStringLiteral("Hola")},
                                              {QStringLiteral("b"), QStringLiteral("Hasta luego")}}, two);
    canvas.update(changed, {changed[0].rect, changed[1].rect}, {}, false);
    EXPECT_NE(canvas.textViews(), made);
    EXPECT_EQ(canvas.textViews().size(), 2);
}

TEST_F(CaptureCanvasViewTest, PeekingShowsThePictureAlone) {
    CaptureCanvasView canvas(capture);
    const QList<PaintBlock> one = blocks({{QStringLiteral("a"), QStringLiteral("Hola")}}, two);
    ASSERT_EQ(one.size(), 1);
    // Segment b has no translation and so no block, only this dot. Its centre is (2 + 3, 63 + 3) =
    // (5, 66), the pixel sampled below.
    const QList<PaintMarker> dots = {{QStringLiteral("b"), PaintMarker::Kind::unsure, QRectF(2, 63, 6, 6)}};
    canvas.update(one, {one[0].rect}, dots, false);
    const QImage shown = canvas.grab().toImage();
    EXPECT_EQ(shown.pixelColor(QPoint(190, 90)), QColor(250, 250, 250));
    EXPECT_NE(shown.pixelColor(QPoint(5, 66)), QColor(250, 250, 250)) << "the dot is drawn";

    canvas.setPeeking(true);
    EXPECT_TRUE(canvas.textViews()[0]->isHidden());
    const QImage peeked = canvas.grab().toImage();
    EXPECT_EQ(peeked.pixelColor(QPoint(5, 66)), QColor(250, 250, 250)) << "no dot";
    // (12, 12) lies within segment a's frame, where the green cover would show if it were still
    // painted.
    EXPECT_EQ(peeked.pixelColor(QPoint(12, 12)), QColor(250, 250, 250)) << "no cover";
    // Views made while peeking are hidden from the start.
    const QList<PaintBlock> other = blocks({{QStringLiteral("a"), QStringLiteral("Buenas")}}, two);
    // The peeking state belongs to the canvas and not to the views, so update() has to apply it to
    // each view it makes.
    canvas.update(other, {other[0].rect}, {}, false);
    ASSERT_EQ(canvas.textViews().size(), 1);
    EXPECT_TRUE(canvas.textViews()[0]->isHidden());
    canvas.setPeeking(false);
    EXPECT_FALSE(canvas.textViews()[0]->isHidden());
}

TEST_F(CaptureCanvasViewTest, CoversPairWithBlocksInOrder) {
    CaptureCanvasView canvas(capture);
    const QList<Segment> three = {line(QStringLiteral("a"), QRectF(10, 10, 150, 12)),
                                  line(QStringLiteral("b"), QRectF(10, 40, 150, 12)),
                                  line(QStringLiteral("c"), QRectF(10, 70, 150, 12))};
    const QList<PaintBlock> laid = blocks({{QStringLiteral("a"), QStringLiteral("uno")},
                                           {QStringLiteral("b"), QStringLiteral("dos")},
                                           {QStringLiteral("c"), QStringLiteral("tres")}}, three);
    ASSERT_EQ(laid.size(), 3);
    // Two covers for three blocks: cover i takes the ground colour of block i, and the missing
    // third must not be read past the end of the list. The covers sit at x 150 to 170, beyond the
    // short words, so the pixels sampled at x = 160 show plain ground and no glyphs.
    canvas.update(laid, {QRectF(150, 10, 20, 10), QRectF(150, 40, 20, 10)}, {}, false);
    const QImage shown = canvas.grab().toImage();
    EXPECT_EQ(shown.pixelColor(QPoint(160, 15)), QColor(20, 160, 60));
    EXPECT_EQ(shown.pixelColor(QPoint(160, 45)), QColor(20, 160, 60));
    EXPECT_EQ(shown.pixelColor(QPoint(195, 75)), QColor(250, 250, 250)) << "the third block has no cover";
    // Only painted parts take clicks.
    EXPECT_TRUE(canvas.paintedRegion().contains(QPoint(160, 15)));
    EXPECT_FALSE(canvas.paintedRegion().contains(QPoint(195, 95)));
}

TEST_F(CaptureCanvasViewTest, CopyGivesKeptPiecesTheirOwnText) {
    Segment s = line(QStringLiteral("a"), QRectF(10, 10, 180, 14));
    QImage piece(20, 10, QImage::Format_ARGB32_Premultiplied);
    piece.fill(Qt::black);
    // The ⟦1⟧ in the translation marks where the first kept piece goes. Layout puts the piece's
    // image there, and the piece's own text, v2.0, is what a copy must give back.
    s.keep = {KeptPiece{QStringLiteral("v2.0"), QRectF(60, 10, 20, 14), piece}};
    const QList<PaintBlock> laid =
        PaintLayout::layout({s}, {{s.id, QStringLiteral("versión ⟦1⟧ lista")}}, QSizeF(200, 100));
    ASSERT_EQ(laid.size(), 1);
    ASSERT_EQ(laid[0].text.imageCount(), 1);
    CaptureBlockTextView view(laid[0]);

    // A known value on the pasteboard shows that copying with no selection leaves the old content
    // alone instead of clearing it.
    sim().pasteboard().general().setString(QStringLiteral("before"));
    view.copySelection();
    EXPECT_EQ(sim().pasteboard().general().string(), QStringLiteral("before")) << "nothing selected";

    QTextCursor all = view.textCursor();
    all.select(QTextCursor::Document);
    view.setTextCursor(all);
    view.copySelection();
    EXPECT_EQ(sim().pasteboard().general().string(), QStringLiteral("versión v2.0 lista"));
    // Across the piece only.
    QTextCursor part = view.textCursor();
    // The image takes one position in the document: versión fills 0 to 6, a space 7, the image 8,
    // a space 9, and lista starts at 10. Positions 4 to 12 therefore hold eight characters, which
    // become eleven once the image is replaced by v2.0.
    part.setPosition(4);
    part.setPosition(12, QTextCursor::KeepAnchor);
    view.setTextCursor(part);
    EXPECT_EQ(view.selectedPlainText(), QStringLiteral("ión v2.0 li"));
}

// A capture shown smaller (or larger) than its points: every block's text
// is drawn where the image draws it at that size, and the pointer reaches
// the words it is over.
TEST_F(CaptureCanvasViewTest, BlockTextFollowsTheViewsScale) {
    const QList<PaintBlock> laid =
        blocks({{QStringLiteral("a"), QStringLiteral("Bienvenidos amigo")}}, two.mid(0, 1));
    ASSERT_EQ(laid.size(), 1);
    CaptureCanvasView canvas(capture);
    canvas.update(laid, {laid[0].rect}, {}, false);
    canvas.show();
    const QRect full = ink(canvas.grab().toImage());
    ASSERT_GT(full.width(), 60) << "the text is drawn at full size";

    // Each round is compared with the full-size measurement and not with the previous round, so
    // rounding does not add up.
    for (const double f : {0.5, 0.88, 1.5}) {
        SCOPED_TRACE(f);
        canvas.resize(QSizeF(200 * f, 100 * f).toSize());
        ASSERT_NEAR(canvas.factor(), f, 0.01);
        CaptureBlockTextView* view = canvas.textViews().value(0);
        ASSERT_NE(view, nullptr);
        // The double click that ends the previous round leaves a word selected, and its highlight
        // would change the pixels that ink() measures.
        view->setTextCursor(QTextCursor(view->document())); // no selection drawn
        const QRect shown = ink(canvas.grab().toImage());
        // Two pixels of tolerance allow for glyph edges and positions that round differently at
        // each size.
        EXPECT_NEAR(shown.left(), full.left() * f, 2);
        EXPECT_NEAR(shown.right(), full.right() * f, 2) << "the line ends where it ends in the image, uncut";
        EXPECT_NEAR(shown.top(), full.top() * f, 2);
        EXPECT_NEAR(shown.bottom(), full.bottom() * f, 2);

        // A double click on the last word selects that word.
        const QPoint onLastWord = QPoint(shown.right() - int(6 * f), shown.center().y()) - view->pos();
        // The offset from the line's end scales with the text, 3 pixels at 0.5 and 9 at 1.5, so
        // the click stays on the last word. Subtracting the view's position turns canvas
        // coordinates into the view's own.
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, onLastWord);
        EXPECT_EQ(view->textCursor().selectedText(), QStringLiteral("amigo"));
    }
}

TEST_F(CaptureCanvasViewTest, ABlockNarrowerThanItsIndentStillLaysOut) {
    PaintBlock b = blocks({{QStringLiteral("a"), QStringLiteral("Hola")}}, two).value(0);
    b.rect.setWidth(2);
    // An inset of 5 in a width of 2 leaves less than nothing for the text. The width has to be
    // held at 1, because QTextDocument takes a width of -1 to mean no wrapping at all.
    b.textInset = 5;
    CaptureBlockTextView view(b);
    EXPECT_EQ(view.document()->textWidth(), 1);
    EXPECT_GE(view.width(), 1);
}

} // namespace
