#include "Zephlet/Screen/CaptureToast.h"

#include <QWidget>

#include "Support/SimTest.h"

namespace {

class CaptureToastTest : public SimTest {
protected:
    void TearDown() override {
        time().advance(10);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        SimTest::TearDown();
    }
};

TEST_F(CaptureToastTest, ANewToastReplacesTheOldOneAndKeepsItsFullTime) {
    CaptureToast::show(QStringLiteral("first"), 1.6);
    QWidget* first = CaptureToast::current();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(first->focusPolicy(), Qt::NoFocus);
    time().advance(1);
    CaptureToast::show(QStringLiteral("second"), 1.6);
    QWidget* second = CaptureToast::current();
    EXPECT_NE(second, first);
    time().advance(1); // the first one's timer: the second stays
    EXPECT_EQ(CaptureToast::current(), second);
    EXPECT_TRUE(second->isVisible());
    time().advance(0.7);
    EXPECT_EQ(CaptureToast::current(), nullptr);
}

// Without a compositing manager nothing is translucent: the window itself
// is cut to the rounded plate, so no grey corner shows; with one, the
// window is see-through and needs no cut.
TEST_F(CaptureToastTest, WithoutCompositingTheWindowIsCutToItsRoundedPlate) {
    for (const bool compositing : {false, true}) {
        SCOPED_TRACE(compositing);
        sim().windowOrder().setCompositing(compositing);
        CaptureToast::show(QStringLiteral("No image on the clipboard"), 1.6);
        QWidget* toast = CaptureToast::current();
        ASSERT_TRUE(toast);
        const QRegion mask = toast->mask();
        if (compositing) {
            EXPECT_TRUE(mask.isEmpty());
            EXPECT_TRUE(toast->testAttribute(Qt::WA_TranslucentBackground));
            continue;
        }
        ASSERT_FALSE(mask.isEmpty());
        const QRect r = toast->rect();
        EXPECT_TRUE(mask.contains(r.center()));
        EXPECT_TRUE(mask.contains(QPoint(r.center().x(), 1)));
        EXPECT_TRUE(mask.contains(QPoint(1, r.center().y())));
        for (const QPoint corner : {r.topLeft(), r.topRight(), r.bottomLeft(), r.bottomRight()})
            EXPECT_FALSE(mask.contains(corner)) << corner.x() << "," << corner.y();
        // What shows is the plate, never the window's grey.
        const QImage drawn = toast->grab().toImage();
        EXPECT_LT(qGray(drawn.pixel(r.center().x(), 2)), 40);
    }
}

TEST_F(CaptureToastTest, CentredOnThePointersScreen) {
    sim().desktop().setScreens({Platform::Screen{{0, 0, 1440, 900}, {0, 0, 1440, 875}, 2},
                                Platform::Screen{{1440, 0, 1280, 800}, {1440, 0, 1280, 780}, 1}});
    sim().desktop().setPointerLocation({2000, 100});
    EXPECT_EQ(CaptureToast::frame({100, 40}), QRectF(2030, 370, 100, 40));
    sim().desktop().setPointerLocation({-9000, 100}); // on no screen: the main one
    EXPECT_EQ(CaptureToast::frame({101, 41}), QRectF(670, 417, 101, 41));
    sim().desktop().setScreens({});
    EXPECT_EQ(CaptureToast::frame({100, 40}), QRectF(350, 280, 100, 40));
}

} // namespace
