#include "Zephlet/Views/EqualWidthHStack.h"

#include <QSpacerItem>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

QList<QRect> place(EqualWidthHStack& stack, const QRect& bounds) {
    stack.setGeometry(bounds);
    QList<QRect> out;
    for (int i = 0; i < stack.count(); ++i) out.append(stack.itemAt(i)->geometry());
    return out;
}

TEST(EqualWidthHStackTest, AsksForTheWidestChildTimesTheCountAndSharesTheRoom) {
    EqualWidthHStack stack(12);
    stack.addItem(new QSpacerItem(80, 20));
    stack.addItem(new QSpacerItem(120, 30));
    EXPECT_EQ(stack.sizeHint(), QSize(252, 30));
    EXPECT_EQ(place(stack, QRect(0, 0, 300, 40)), (QList<QRect>{QRect(0, 0, 144, 40), QRect(156, 0, 144, 40)}));
    // Offset bounds keep the same columns.
    EXPECT_EQ(place(stack, QRect(10, 5, 300, 40)), (QList<QRect>{QRect(10, 5, 144, 40), QRect(166, 5, 144, 40)}));
    // Narrower than the gap: empty columns, never negative ones.
    for (const QRect& column : place(stack, QRect(0, 0, 8, 40))) EXPECT_EQ(column.width(), 0);
}

// In a right-to-left window the first child (a yes before a no) leads on
// the right.
TEST(EqualWidthHStackTest, TheFirstChildLeadsOnTheRightInARightToLeftWindow) {
    QWidget window;
    window.setLayoutDirection(Qt::RightToLeft);
    auto* stack = new EqualWidthHStack(12, &window);
    stack->addItem(new QSpacerItem(80, 20));
    stack->addItem(new QSpacerItem(120, 30));
    EXPECT_EQ(place(*stack, QRect(10, 5, 300, 40)), (QList<QRect>{QRect(166, 5, 144, 40), QRect(10, 5, 144, 40)}));
}

TEST(EqualWidthHStackTest, OneChildHasNoSpacingAndNoChildrenAskForNothing) {
    EqualWidthHStack empty(12);
    EXPECT_EQ(empty.sizeHint(), QSize(0, 0));
    empty.setGeometry(QRect(0, 0, 100, 20)); // nothing to place

    EqualWidthHStack one(12);
    one.addItem(new QSpacerItem(80, 20));
    EXPECT_EQ(one.sizeHint(), QSize(80, 20));
    EXPECT_EQ(place(one, QRect(0, 0, 200, 20)), QList<QRect>{QRect(0, 0, 200, 20)});
}

} // namespace
