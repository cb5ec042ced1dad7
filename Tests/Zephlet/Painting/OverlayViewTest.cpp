/*
 * Tests the widget that draws translated blocks, markers and the progress glow, both by the areas
 * it marks for repainting and by the pixels it produces. Setters compare new content with old,
 * mark what changed and start fades; takeMarked hands over those areas and empties the list, so a
 * test calls it once to discard old marks and again to see the effect of one step. Fades and the
 * glow's turn run on virtual time. Pixels are read from images drawn directly at a chosen scale,
 * on a transparent ground where alpha tells whether something was painted.
 */
#include "Zephlet/Painting/OverlayView.h"

#include <QConicalGradient>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>

#include "Support/SimTest.h"
#include "Zephlet/Painting/PaintTestSupport.h"
#include "Zephlet/Views/Appearance.h"

namespace {

class OverlayViewTest : public SimTest {
protected:
    void SetUp() override {
        SimTest::SetUp();
        PaintFont::setFamilyForTesting(QStringLiteral("DejaVu Sans"));
        view.resize(400, 300);
    }
    void TearDown() override {
        // The view is a member and outlives this method, so its timers have to end before the base
        // class takes its surroundings down.
        view.stopTimers();
        PaintFont::setFamilyForTesting({});
        SimTest::TearDown();
    }

    // Lays out one line to get a complete block, then overrides the parts the tests measure. The
    // given rectangle replaces whatever layout chose, so edges fall at known pixels, and the pure
    // red patch with black text makes a painted pixel easy to tell.
    static PaintBlock block(const QString& id, const QRectF& rect, const QString& text = QStringLiteral("Hi")) {
        Segment s = line(id, rect);
        const QList<PaintBlock> laid = PaintLayout::layout({s}, {{id, text}}, {400, 300}, 12);
        PaintBlock b = laid.value(0);
        b.rect = rect;
        b.colors = SegmentColors{{255, 0, 0}, {0, 0, 0}};
        return b;
    }

    QImage render(double scale) {
        QImage image((QSizeF(view.size()) * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
        // Lets the view keep drawing in points while the image holds device pixels: at scale 2 the
        // 400 by 300 view fills 800 by 600 pixels.
        image.setDevicePixelRatio(scale);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        view.draw(painter, QRectF(QPointF(), QSizeF(view.size())), scale);
        return image;
    }

    // Past every fade.
    void settle() {
        time().advance(0.5);
        // The fades mark areas of their own as they run; dropping them leaves the next call's
        // marks alone in the list.
        view.takeMarked();
    }

    OverlayView view;
};

// The area the view marks for a block or marker: one point more on each side, enough for the
// device pixel by which a patch is drawn beyond its rectangle.
QRectF grown(const QRectF& r) { return r.adjusted(-1, -1, 1, 1); }

TEST_F(OverlayViewTest, TheSameBlocksAgainMarkNothing) {
    const QList<PaintBlock> blocks = {block("a", {10, 10, 100, 20}), block("b", {10, 40, 100, 20})};
    view.setBlocks(blocks);
    EXPECT_EQ(view.takeMarked(), (QList<QRectF>{grown(blocks[0].rect), grown(blocks[1].rect)}));
    settle();
    view.setBlocks(blocks);
    // The blocks are compared by content, so handing over an equal list costs no repaint and
    // restarts no fade.
    EXPECT_TRUE(view.takeMarked().isEmpty());
    EXPECT_FALSE(view.fading());
}

TEST_F(OverlayViewTest, AMovedBlockRepaintsBothPlacesAndDoesNotFadeAgain) {
    view.setBlocks({block("a", {10, 10, 100, 20}), block("b", {10, 100, 100, 20})});
    settle();
    view.setBlocks({block("a", {10, 50, 100, 20}), block("b", {10, 100, 100, 20})});
    // The new place is listed before the old one. Block "b" did not change and is absent.
    EXPECT_EQ(view.takeMarked(), (QList<QRectF>{grown({10, 50, 100, 20}), grown({10, 10, 100, 20})}));
    EXPECT_FALSE(view.fading());
    // A block whose id changed because a line joined it keeps showing too.
    view.setBlocks({block(QStringLiteral("a\u001Ec"), {10, 50, 100, 40}), block("b", {10, 100, 100, 20})});
    EXPECT_FALSE(view.fading());
    // Gone blocks are repainted away.
    view.takeMarked();
    view.setBlocks({});
    // One area for each of the two blocks removed.
    EXPECT_EQ(view.takeMarked().size(), 2);
}

TEST_F(OverlayViewTest, NewBlocksFadeInOverAFifthOfASecond) {
    const PaintBlock a = block("a", {10, 10, 100, 20});
    view.setBlocks({a});
    const struct {
        double at;
        double opacity;
    } steps[] = {{0, 0}, {0.1, 0.5}, {0.2, 1}};
    // The steps give absolute times while advance takes a difference, so the time reached so far
    // is kept here. The fade is linear over 0.2 s, which makes 0.1 s exactly half.
    double now = 0;
    for (const auto& s : steps) {
        time().advance(s.at - now);
        now = s.at;
        EXPECT_NEAR(view.fadeOpacity("a"), s.opacity, 1e-6) << s.at;
    }
    // Half way the patch is drawn at half strength.
    OverlayView other;
    // The first view has finished its fade by now, so a fresh one is needed to catch the half-way
    // state.
    other.resize(400, 300);
    other.setBlocks({a});
    time().advance(0.1);
    QImage image((QSize(400, 300)), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    other.draw(painter, QRectF(0, 0, 400, 300), 1);
    painter.end();
    // This pixel is near the patch's top right corner, clear of the short text, so its alpha is
    // that of the patch alone. The tolerance leaves room for rounding to 8 bits.
    EXPECT_NEAR(image.pixelColor(105, 12).alphaF(), 0.5, 0.05);
    // TearDown stops the timers of the fixture's view, not of this local one.
    other.stopTimers();
    time().advance(0.2);
    EXPECT_FALSE(view.fading());
    // Without fading in, drawn whole at once.
    OverlayView still;
    // Has to be set before the blocks, because setBlocks is what starts a fade.
    still.fadesIn = false;
    still.setBlocks({a});
    EXPECT_FALSE(still.fading());
    EXPECT_EQ(still.fadeOpacity("a"), 1);
}

TEST_F(OverlayViewTest, CoveringByMoreThanTwoPointsBothWaysHides) {
    // The block spans 10 to 110 across and 10 to 30 down. A cover ending at 12.1 both ways
    // overlaps it by 2.1 by 2.1 and hides it, while one ending at 12 across overlaps by 2 by 20
    // and does not: the area is larger, but each direction must exceed 2 on its own.
    const QRectF r(10, 10, 100, 20);
    const struct {
        QRectF cover;
        bool covered;
    } cases[] = {
        {{0, 0, 12, 100}, false},      // 2 points across
        {{0, 0, 12.1, 12.1}, true},    // 2.1 both ways
        {{0, 0, 200, 12}, false},      // 2 points down
        {{109, 29, 50, 50}, false},    // a corner
        {{110, 10, 10, 10}, false},    // touching
    };
    for (const auto& c : cases) {
        view.setCovered({c.cover});
        EXPECT_EQ(view.isCovered(r), c.covered) << c.cover.x() << "," << c.cover.width();
    }
}

TEST_F(OverlayViewTest, UncoveredBlocksFadeInButMarkersDoNot) {
    const PaintBlock a = block("a", {10, 10, 100, 20});
    const PaintMarker m{QStringLiteral("m"), PaintMarker::Kind::unsure, QRectF(10, 40, 6, 6)};
    // The cover comes first and takes in both the block and the marker, so setting them starts no
    // fade.
    view.setCovered({QRectF(0, 0, 300, 300)});
    view.setBlocks({a});
    view.setMarkers({m});
    EXPECT_FALSE(view.fading()); // covered: nothing to fade in
    settle();
    // Uncovering counts as appearing: the block starts again from opacity 0, while the marker is
    // due at full strength in the next drawing.
    view.setCovered({});
    const QList<QRectF> marked = view.takeMarked();
    EXPECT_TRUE(marked.contains(grown(a.rect)));
    EXPECT_TRUE(marked.contains(grown(m.rect)));
    EXPECT_TRUE(view.fading());
    EXPECT_EQ(view.fadeOpacity("a"), 0);
    const QImage image = render(1);
    EXPECT_GT(image.pixelColor(13, 43).alpha(), 200); // the dot, at once
    EXPECT_EQ(image.pixelColor(105, 12).alpha(), 0);  // the block, not yet
    // The same list again does nothing.
    view.takeMarked();
    // An equal list returns without marking, so repeated reports of the same covers cause no
    // repainting.
    view.setCovered({});
    EXPECT_TRUE(view.takeMarked().isEmpty());
}

TEST_F(OverlayViewTest, WithoutBlocksOnlyTheGlowShows) {
    view.setBlocks({block("a", {50, 50, 100, 20})});
    settle();
    view.applyGlow(WatchProgress::reading, ProgressLayout::ring(std::nullopt, QSizeF(400, 300)));
    // Switches the drawing off without touching the list, so the blocks can come back without
    // being laid out again.
    view.setDrawsBlocks(false);
    const QImage image = render(1);
    EXPECT_EQ(image.pixelColor(100, 55).alpha(), 0);
    // The base line along the ring, 3 points in.
    EXPECT_GT(image.pixelColor(200, 3).alpha(), 0);
    EXPECT_EQ(view.blocks().size(), 1); // kept
}

TEST_F(OverlayViewTest, ThePatchGrowsByOneDevicePixel) {
    for (const double scale : {1.0, 2.0}) {
        view.fadesIn = false;
        view.setBlocks({block("a", {10, 10, 100, 20})});
        const QImage image = render(scale);
        // The first device pixel of the ungrown patch: 10 at 1x and 20 at 2x. The growth adds
        // pixel 9 or 19 and leaves 8 or 18 clear, so it is a whole point at 1x but half a point at
        // 2x.
        const int left = int(10 * scale);
        EXPECT_EQ(image.pixelColor(left - 1, int(20 * scale)), QColor(255, 0, 0)) << scale;
        EXPECT_EQ(image.pixelColor(left - 2, int(20 * scale)).alpha(), 0) << scale;
        // The shape without a compositor holds the grown patch.
        EXPECT_TRUE(view.drawnRegion(scale).contains(QPoint(9, 20)));
        // The region is in points at both scales, unlike the pixels above.
        EXPECT_FALSE(view.drawnRegion(scale).contains(QPoint(7, 20)));
        // Empties the view so that the next scale starts with no earlier block.
        view.setBlocks({});
    }
}

// Without a compositor the window is cut to what is drawn, on whole
// points: every pixel of the cut is painted wherever the block's edges
// fall (one left unpainted shows as a black line along the box).
TEST_F(OverlayViewTest, WithoutACompositorEveryPixelOfTheShapeIsPainted) {
    view.fadesIn = false;
    view.setCompositing(false);
    // The rectangles have edges on fractions, on halves and on whole points, since rounding to the
    // region's whole points can go wrong differently in each case.
    for (const double scale : {1.0, 2.0})
        for (const QRectF& rect : {QRectF(10.4, 10.6, 100.3, 20.5), QRectF(10.5, 40.5, 100, 20), QRectF(12, 70, 80, 18)}) {
            SCOPED_TRACE(QStringLiteral("%1x at %2,%3").arg(scale).arg(rect.x()).arg(rect.y()).toStdString());
            view.setBlocks({block("a", rect)});
            const QImage image = render(scale);
            int unpainted = 0;
            // The region is in points and QRect's bottom and right are inclusive, hence the + 1
            // before scaling. At 2x each point stands for four pixels, and all must be opaque,
            // which rules out soft edges and bare corners inside the shape.
            for (const QRect& r : view.drawnRegion(scale))
                for (int y = int(r.top() * scale); y < int((r.bottom() + 1) * scale); ++y)
                    for (int x = int(r.left() * scale); x < int((r.right() + 1) * scale); ++x)
                        if (image.pixelColor(x, y).alpha() < 255) ++unpainted;
            EXPECT_EQ(unpainted, 0);
            view.setBlocks({});
        }
}

TEST_F(OverlayViewTest, TheGlowTurnsOnlyWhileBusyAndOnlyWithACompositor) {
    const auto ring = ProgressLayout::ring(std::nullopt, QSizeF(400, 300));
    view.applyGlow(WatchProgress::translating, ring);
    EXPECT_TRUE(view.glowSpinning());
    time().advance(1.1);
    // Half a turn in 1.1 s means a full turn takes about 2.2 s.
    EXPECT_NEAR(view.glowTurn(), 0.5, 0.02);
    // Only the ring's band is repainted.
    for (const QRectF& r : view.takeMarked())
        EXPECT_TRUE(r.width() <= 6 || r.height() <= 6) << r.width() << "x" << r.height();
    // Each condition is tried alone and then put back, so that a stopped glow can be laid to that
    // one condition.
    view.setReduceMotion(true);
    EXPECT_FALSE(view.glowSpinning());
    view.setReduceMotion(false);
    view.setCompositing(false);
    EXPECT_FALSE(view.glowSpinning());
    view.setCompositing(true);
    view.applyGlow(WatchProgress::idle, ring);
    EXPECT_FALSE(view.glowSpinning());
    // Going idle marks the ring to wipe it; those marks are dropped before looking for later ones.
    view.takeMarked();
    time().advance(1);
    EXPECT_TRUE(view.takeMarked().isEmpty()); // nothing while idle
}

TEST_F(OverlayViewTest, AGlowStepRepaintsItsBandAsAWholeRepaintWould) {
    view.fadesIn = false;
    // One block across the ring's left strip, one far from it.
    view.setBlocks({block("edge", {1, 100, 100, 20}), block("middle", {150, 140, 100, 20})});
    view.setMarkers({{QStringLiteral("m"), PaintMarker::Kind::pending, {2, 200, 6, 6}}});
    view.applyGlow(WatchProgress::translating, ProgressLayout::ring(std::nullopt, QSizeF(400, 300)));
    settle();
    // Long enough for one step of the glow, whose marks make up the band.
    time().advance(1.0 / 30);
    QRegion band;
    for (const QRectF& r : view.takeMarked())
        band += r.toAlignedRect();
    // The band must be separate strips. A single rectangle would take in the middle of the view,
    // and the comparison would say little about partial repaints.
    ASSERT_GT(band.rectCount(), 1);
    QImage whole(view.size(), QImage::Format_ARGB32_Premultiplied);
    whole.fill(Qt::transparent);
    view.render(&whole);
    QImage step(view.size(), QImage::Format_ARGB32_Premultiplied);
    // Opaque green shows what the step left alone, and also whether the view clears its band
    // before drawing: where the whole image is transparent, the green has to be gone.
    step.fill(Qt::green);
    // QWidget::render puts the region's top left corner at the given offset, so passing that same
    // corner keeps both images aligned. The empty flags leave out the window background, so
    // clearing the green is up to the view's own painting.
    view.render(&step, band.boundingRect().topLeft(), band, QWidget::RenderFlags());
    int differing = 0;
    for (int y = 0; y < whole.height(); ++y)
        for (int x = 0; x < whole.width(); ++x) {
            const QRgb expected = band.contains(QPoint(x, y)) ? whole.pixel(x, y) : QColor(Qt::green).rgba();
            if (step.pixel(x, y) != expected) ++differing;
        }
    EXPECT_EQ(differing, 0);
}

// The turning glow looks as a gradient pen along the ring draws it: the
// same colours, width and phase at each step, at 1x and 2x, with one beam
// and two, around a window (with its base line) and a pane (without).
TEST_F(OverlayViewTest, TheGlowLooksAsAGradientPenAlongTheRingDrawsIt) {
    const QColor accent = Appearance::accent(QGuiApplication::palette());
    struct Case {
        const char* what;
        WatchProgress state;
        std::optional<QRectF> pane;
        int leastLit = 100; // pixels the beams light, so there is something to compare
    } cases[] = {
        {"window, reading", WatchProgress::reading, std::nullopt},
        {"window, translating", WatchProgress::translating, std::nullopt},
        {"pane, translating", WatchProgress::translating, QRectF(40.3, 30.6, 250.5, 120.2)},
        // A one-line pane: the ring is a little taller than its two corners.
        {"short pane, translating", WatchProgress::translating, QRectF(40.3, 30.6, 250.5, 10.2), 20},
    };
    int worst = 0;
    for (const Case& c : cases)
        for (const double scale : {1.0, 2.0})
            for (const double step : {0.0, 0.37, 1.3}) {
                // Without a pane the ring runs around the whole view; with one it follows the
                // pane's rectangle, here on fractions of a point.
                const auto ring = ProgressLayout::ring(c.pane, QSizeF(view.size()));
                ASSERT_TRUE(ring);
                view.applyGlow(c.state, ring);
                time().advance(step);
                // The clock stands still from here until the turn is read for the expected image,
                // so both show the same phase.
                const QImage drawn = render(scale);

                QImage expected(drawn.size(), QImage::Format_ARGB32_Premultiplied);
                expected.setDevicePixelRatio(scale);
                expected.fill(Qt::transparent);
                QPainter p(&expected);
                p.setRenderHint(QPainter::Antialiasing);
                QPainterPath path;
                path.addRoundedRect(ring->rect, ring->radius, ring->radius);
                // The base line goes under the beams, as a pane's ring does without it.
                if (!ring->hasOutline) {
                    QColor base = accent;
                    base.setAlphaF(0.3f);
                    p.setPen(QPen(base, 2));
                    p.drawPath(path);
                }
                const auto [colors, locations] =
                    ProgressLayout::sweepStops(c.state == WatchProgress::reading ? 1 : 2, accent);
                // Qt measures the angle counterclockwise from three o'clock, so 90 is the top and
                // subtracting turns the sweep clockwise: a turn of 0.25 gives 0, which is three
                // o'clock.
                QConicalGradient sweep(ring->rect.center(), 90 - view.glowTurn() * 360);
                // The stops are placed clockwise but the gradient runs counterclockwise, so each
                // is mirrored. A stop at 0.25 goes to 0.75, which is 270 degrees on from the top,
                // again three o'clock.
                for (qsizetype i = 0; i < colors.size(); ++i) sweep.setColorAt(1.0 - locations[i], colors[i]);
                p.setPen(QPen(QBrush(sweep), 4));
                p.drawPath(path);
                p.end();

                int most = 0, lit = 0;
                for (int y = 0; y < drawn.height(); ++y)
                    for (int x = 0; x < drawn.width(); ++x) {
                        const QRgb a = drawn.pixel(x, y), b = expected.pixel(x, y);
                        most = std::max({most, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                         std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
                        // The base line at 0.3 has an alpha of about 77 and stays below this
                        // limit, so the count is of pixels lit by the beams.
                        if (qAlpha(b) > 128) ++lit;
                    }
                // Two steps out of 255 in any channel are allowed for rounding between the two
                // ways of drawing.
                EXPECT_LE(most, 2) << c.what << " at " << scale << "x, " << step << " s";
                EXPECT_GT(lit, c.leastLit) << c.what;
                worst = std::max(worst, most);
                // Takes the glow away so that the next round starts without one.
                view.applyGlow(WatchProgress::idle, std::nullopt);
            }
    RecordProperty("largest_difference", worst);
}

} // namespace
