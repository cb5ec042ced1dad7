// The annotation tools as the screen-translation session shows them: the
// stored style, the style bar beside the toolbar, marks drawn over the
// selection.
#include "Support/SimTest.h"
#include "Zephlet/Core/Defaults.h"
#include "Zephlet/Screen/ScreenTestSupport.h"
#include "Zephlet/Screen/ScreenTranslator.h"
#include "Zephlet/Screen/SelectionOverlay.h"
#include "Zephlet/Screen/SelectionView.h"

namespace {

using namespace ScreenEvents;
using Item = CaptureToolbar::Item;

class AnnotationSessionTest : public SimTest {
protected:
    void SetUp() override {
        SimTest::SetUp();
        previous = Defaults::setStandard(std::make_unique<Defaults>());
        translator = std::make_unique<ScreenTranslator>();
        const quint32 window = sim().desktop().addWindow({0, 42, {}, {}, QRectF(0, 0, 1440, 900)});
        sim().screenCapture().setWindowPainter(
            window, [](QPainter& p, QSizeF size) { p.fillRect(QRectF(QPointF(), size), Qt::white); });
    }
    void TearDown() override {
        translator.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Defaults::setStandard(std::move(previous));
        SimTest::TearDown();
    }
    SelectionView& view() { return *translator->overlay().views().first().view; }

    std::unique_ptr<Defaults> previous;
    std::unique_ptr<ScreenTranslator> translator;
};

TEST_F(AnnotationSessionTest, StyleBarFollowsTheToolAndStoresTheStyle) {
    Defaults::standard().setString(QStringLiteral("capture.annotation.color"), QStringLiteral("green"));
    translator->begin();
    drag(view(), {100, 300}, {500, 500});
    time().runPending();
    AnnotationCanvas& canvas = *translator->canvas();
    AnnotationStyleBar& bar = *translator->styleBar();
    EXPECT_EQ(canvas.style().color, AnnotationColor::green);
    EXPECT_TRUE(bar.isHidden());

    translator->perform(Item::mosaic);
    EXPECT_FALSE(bar.isHidden());
    EXPECT_EQ(bar.buttons().size(), 3);
    // Below the toolbar (which is below the selection), left-aligned with
    // the mosaic button.
    const QRect toolbar = translator->toolbar()->geometry();
    EXPECT_EQ(bar.geometry().top(), toolbar.bottom() + 1 + 6);
    EXPECT_EQ(bar.geometry().left(), toolbar.left() + translator->toolbar()->buttonFrame(Item::mosaic)->left());

    translator->perform(Item::arrow);
    ASSERT_EQ(bar.buttons().size(), 9);
    // Three sizes, then red, yellow, green and blue.
    press(*bar.buttons()[6], {12, 12});
    release(*bar.buttons()[6], {12, 12});
    EXPECT_EQ(canvas.style().color, AnnotationColor::blue);
    EXPECT_EQ(Defaults::standard().string(QStringLiteral("capture.annotation.color")), QStringLiteral("blue"));

    // A mark drawn over the selection takes the style; undo removes it.
    drag(canvas, {10, 10}, {200, 100});
    ASSERT_EQ(canvas.annotations().size(), 1);
    EXPECT_EQ(canvas.annotations()[0].color, AnnotationColor::blue);
    EXPECT_FALSE(translator->toolbar()->disabled().contains(Item::undo));
    EXPECT_FALSE(view().adjustable());
    translator->perform(Item::undo);
    time().runPending();
    EXPECT_TRUE(canvas.annotations().isEmpty());

    translator->perform(Item::arrow); // off again: the bar hides
    EXPECT_TRUE(bar.isHidden());

    // A right click on the canvas reaches the selection view, which drops
    // the tool and keeps the selection.
    translator->perform(Item::pen);
    time().runPending();
    ASSERT_TRUE(canvas.tool());
    press(canvas, {100, 100}, Qt::RightButton);
    release(canvas, {100, 100}, Qt::RightButton);
    EXPECT_FALSE(canvas.tool());
    EXPECT_TRUE(view().selection());
}

} // namespace
