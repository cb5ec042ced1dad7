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
