#include <gtest/gtest.h>

#include "Support/SimTest.h"
#include "Zephlet/Painting/ProgressLayout.h"
#include "Zephlet/Watch/WatchBadge.h"
#include "Zephlet/Watch/WatchBadgeView.h"

// The watch badge on the simulated desktop (one 1440 x 900 screen whose
// visible frame ends 25 points below its top): where it goes, how its
// wording and progress change it, its click and its pulse.
namespace {

class WatchBadgeTest : public SimTest {
protected:
    WatchProgressModel model;
};

TEST_F(WatchBadgeTest, BesideAboveOrInsideAndTheWordingMayMoveIt) {
    WatchBadge badge(false, &model);
    badge.show(QRectF(100, 100, 600, 400));
    ASSERT_TRUE(badge.placed());
    const QSizeF size = badge.placed()->size();
    EXPECT_EQ(badge.placed()->topLeft(), QPointF(706, 500 - size.height()));

    badge.show(QRectF(840, 100, 600, 400)); // flush right
    EXPECT_EQ(badge.placed()->topLeft(), QPointF(1440 - size.width(), 506));

    badge.show(QRectF(840, 475, 600, 400)); // flush right, touching the visible top
    EXPECT_EQ(badge.placed()->topLeft(), QPointF(1440 - size.width() - 12, 875 - size.height() - 12));

    // Room on the right for the short wording's widest text only: the
    // device wording is longer, so the badge goes above.
    const double shortWidest = badge.widest();
    badge.setLocalOnly(true);
    const double longWidest = badge.widest();
    ASSERT_GT(longWidest, shortWidest);
    badge.setLocalOnly(false);
    const QRectF window(1440 - 6 - shortWidest - 600, 100, 600, 400);
    badge.show(window);
    EXPECT_EQ(badge.placed()->left(), window.right() + 6);
    badge.setLocalOnly(true);
    EXPECT_EQ(badge.placed()->top(), window.bottom() + 6) << "above once the wording is the device's";
}

TEST_F(WatchBadgeTest, ProgressWhileHiddenResizesWithoutMovingAndTheOwnersWordingIsRead) {
    WatchBadge badge(false, &model);
    bool local = false;
    badge.wording = [&local] { return local; };
    badge.show(QRectF(100, 100, 600, 400));
    const QRectF shown = *badge.placed();
    badge.hide();
    model.setState(WatchProgress::translating);
    EXPECT_EQ(badge.view()->text(), ProgressLayout::badgeText(WatchProgress::translating, false));
    EXPECT_EQ(*badge.placed(), shown);

    local = true; // the day's allowance ran out
    model.setState(WatchProgress::idle);
    EXPECT_TRUE(badge.localOnly());
    EXPECT_EQ(badge.view()->text(), ProgressLayout::badgeText(WatchProgress::idle, true));
}

TEST_F(WatchBadgeTest, AClickStopsAndThePulseKeepsStillWhenMotionIsReduced) {
    WatchBadge badge(false, &model);
    int clicks = 0;
    badge.onClick = [&clicks] { ++clicks; };
    badge.show(QRectF(100, 100, 600, 400));
    badge.view()->click();
    EXPECT_EQ(clicks, 1);

    WatchBadgeView view;
    bool reduced = false;
    view.reduceMotion = [&reduced] { return reduced; };
    view.resize(view.sizeHint());
    view.set(WatchProgress::reading, false);
    EXPECT_DOUBLE_EQ(view.dotOpacity(0), 1);
    EXPECT_DOUBLE_EQ(view.dotOpacity(WatchBadgeView::kPulse), 0.25);
    EXPECT_DOUBLE_EQ(view.dotOpacity(2 * WatchBadgeView::kPulse), 1);
    reduced = true;
    view.set(WatchProgress::reading, false);
    EXPECT_DOUBLE_EQ(view.dotOpacity(WatchBadgeView::kPulse), 1);
    EXPECT_FALSE(view.pulsing());
    view.set(WatchProgress::idle, false);
    reduced = false;
    view.set(WatchProgress::idle, false);
    EXPECT_DOUBLE_EQ(view.dotOpacity(WatchBadgeView::kPulse), 1); // idle: still
}

} // namespace
