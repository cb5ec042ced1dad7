/*
 * Drives the annotation style bar through its child buttons and reads back geometry, marks, style
 * and accessibility data. A test sets the bar's tool and style and then calls rebuild(), which
 * brings the buttons into line with them. Clicks run the other way: a button press changes
 * bar.style, calls onChange and moves the on marks with no rebuild() from the test.
 */
#include "Zephlet/CaptureView/AnnotationStyleBar.h"

#include <QAccessible>
#include <QTest>

#include "Support/SimTest.h"
#include "Zephlet/Core/Localized.h"

namespace {

class AnnotationStyleBarTest : public SimTest {
protected:
    void TearDown() override {
        // Objects released with deleteLater() wait for an event that a test without a running
        // event loop may never deliver. Sending those events here destroys them while the SimTest
        // environment still stands.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        SimTest::TearDown();
    }
    AnnotationStyleButton* button(AnnotationStyleBar& bar, const QString& name) {
        for (AnnotationStyleButton* b : bar.buttons())
            if (b->objectName() == name) return b;
        return nullptr;
    }
};

TEST_F(AnnotationStyleBarTest, NineButtonsOrThreeForMosaic) {
    AnnotationStyleBar bar;
    EXPECT_EQ(bar.buttons().size(), 9);
    EXPECT_EQ(bar.size(), QSize(269, 36));
    // Indexes 0 to 2 are the sizes, so the colours start at 3. Both kinds are centred in the
    // 36-point height: (36 - 28) / 2 = 4 and (36 - 24) / 2 = 6.
    EXPECT_EQ(bar.buttons()[3]->geometry(), QRect(109, 6, 24, 24)); // red, after the separator
    EXPECT_EQ(bar.buttons()[0]->geometry(), QRect(6, 4, 28, 28));
    bar.tool = AnnotationTool::mosaic;
    bar.rebuild();
    EXPECT_EQ(bar.buttons().size(), 3);
    EXPECT_EQ(bar.width(), 100);
    EXPECT_TRUE(bar.separator()->isHidden());
    bar.tool = AnnotationTool::pen;
    bar.rebuild();
    EXPECT_EQ(bar.buttons().size(), 9);
    EXPECT_EQ(bar.width(), 269);
    EXPECT_FALSE(bar.separator()->isHidden());
    EXPECT_EQ(bar.buttons()[0]->title(), L10n::text("Capture", "capture.style.thin", QStringLiteral("细")));
}

TEST_F(AnnotationStyleBarTest, ASizeChangesOnlyTheToolsSize) {
    AnnotationStyleBar bar;
    bar.tool = AnnotationTool::mosaic;
    // The mosaic tool uses the last of the three sizes, which starts at medium, so the small
    // button is off until it is clicked.
    bar.style = {AnnotationColor::green, AnnotationSize::large, AnnotationSize::small, AnnotationSize::medium};
    bar.rebuild();
    std::optional<AnnotationStyle> reported;
    bar.onChange = [&](const AnnotationStyle& s) { reported = s; };
    AnnotationStyleButton* small = button(bar, QStringLiteral("capture.style.size.small"));
    ASSERT_TRUE(small);
    EXPECT_FALSE(small->isOn());
    QTest::mouseClick(small, Qt::LeftButton, {}, QPoint(14, 14));
    const AnnotationStyle want{AnnotationColor::green, AnnotationSize::large, AnnotationSize::small,
                               AnnotationSize::small};
    // An empty optional never equals a value, so this also proves that onChange ran.
    EXPECT_EQ(reported, want);
    EXPECT_EQ(bar.style, want);
    // The pointer was taken before the click, so the mark has to change on the existing button.
    EXPECT_TRUE(small->isOn());
    EXPECT_EQ(small->title(), L10n::text("Capture", "capture.style.small", QStringLiteral("小")));

    // A release outside the button after pressing it does nothing.
    reported.reset();
    AnnotationStyleButton* large = button(bar, QStringLiteral("capture.style.size.large"));
    // The button is 28 points wide, so x = 40 lies outside it.
    QTest::mousePress(large, Qt::LeftButton, {}, QPoint(14, 14));
    QTest::mouseRelease(large, Qt::LeftButton, {}, QPoint(40, 14));
    EXPECT_FALSE(reported);
    // Nor does a click on the bar's background, which keeps it for itself.
    QTest::mouseClick(&bar, Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_FALSE(reported);
}

TEST_F(AnnotationStyleBarTest, OnMarksFollowTheToolsSizeAndTheColour) {
    AnnotationStyleBar bar;
    bar.tool = AnnotationTool::text;
    // Three different sizes show which one the text tool reads: the middle one, medium.
    bar.style = {AnnotationColor::black, AnnotationSize::large, AnnotationSize::medium, AnnotationSize::small};
    bar.rebuild();
    QStringList on;
    for (AnnotationStyleButton* b : bar.buttons())
        if (b->isOn()) on << b->objectName();
    EXPECT_EQ(on,
              (QStringList{QStringLiteral("capture.style.size.medium"), QStringLiteral("capture.style.color.black")}));

    QTest::mouseClick(button(bar, QStringLiteral("capture.style.color.yellow")), Qt::LeftButton, {}, QPoint(12, 12));
    EXPECT_EQ(bar.style.color, AnnotationColor::yellow);
    EXPECT_FALSE(button(bar, QStringLiteral("capture.style.color.black"))->isOn());
}

TEST_F(AnnotationStyleBarTest, AccessibleAsRadioButtonsInAToolBar) {
    AnnotationStyleBar bar;
    bar.show();
    QAccessibleInterface* barFace = QAccessible::queryAccessibleInterface(&bar);
    ASSERT_TRUE(barFace);
    EXPECT_EQ(barFace->role(), QAccessible::ToolBar);
    AnnotationStyleButton* red = button(bar, QStringLiteral("capture.style.color.red"));
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(red);
    ASSERT_TRUE(face);
    EXPECT_EQ(face->role(), QAccessible::RadioButton);
    EXPECT_TRUE(face->state().checked);
    EXPECT_EQ(face->text(QAccessible::Value), QStringLiteral("1"));
    EXPECT_EQ(face->text(QAccessible::Name), AnnotationColors::title(AnnotationColor::red));

    AnnotationStyleButton* blue = button(bar, QStringLiteral("capture.style.color.blue"));
    QAccessibleInterface* blueFace = QAccessible::queryAccessibleInterface(blue);
    ASSERT_TRUE(blueFace && blueFace->actionInterface());
    // An assistive press has to reach the same style change as a mouse click.
    blueFace->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(bar.style.color, AnnotationColor::blue);
    EXPECT_FALSE(face->state().checked);
}

} // namespace
