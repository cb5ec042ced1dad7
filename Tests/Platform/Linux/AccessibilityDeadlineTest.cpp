#include "Platform/Linux/AccessibilityDeadline.h"

#include <gtest/gtest.h>

using Platform::Linux::AccessibilityDeadline;

// A call that runs out its deadline makes the application rest: its calls
// fail at once until the rest is over, then one is tried again; quick
// answers never make anyone rest, and other applications are asked as usual.
TEST(AccessibilityDeadlineTest, SlowApplicationsRestAfterOneSlowCall) {
    EXPECT_EQ(AccessibilityDeadline::timeoutFor(0), 0.1);
    EXPECT_EQ(AccessibilityDeadline::timeoutFor(0.5), 0.1);
    EXPECT_EQ(AccessibilityDeadline::timeoutFor(0.05), 0.05);

    AccessibilityDeadline d;
    d.answered(1, 0.01, 0.1, 10);
    EXPECT_TRUE(d.mayAsk(1, 10));
    d.answered(1, 0.1, 0.1, 10); // ran out
    EXPECT_FALSE(d.mayAsk(1, 10.5));
    EXPECT_TRUE(d.mayAsk(2, 10.5));
    EXPECT_TRUE(d.mayAsk(1, 11)); // one more try after the rest
    d.answered(1, 0.1, 0.1, 11);  // still stopped
    EXPECT_FALSE(d.mayAsk(1, 11.9));
    d.answered(1, 0.002, 0.1, 12.1); // woke up
    EXPECT_TRUE(d.mayAsk(1, 12.1));
}

// The calls of one turn of the main loop are one look at an application:
// they share one deadline, so a stopped application costs one deadline per
// look however many calls the look makes; the next turn starts afresh, and
// each application has a look of its own.
TEST(AccessibilityDeadlineTest, OneLookSharesOneDeadline) {
    AccessibilityDeadline d;
    EXPECT_FALSE(d.looking());
    EXPECT_DOUBLE_EQ(d.lookEnd(1, 10, 0.1), 10.1);
    EXPECT_TRUE(d.looking());
    EXPECT_DOUBLE_EQ(d.lookEnd(1, 10.06, 0.1), 10.1) << "a later call of the look gets what is left";
    EXPECT_DOUBLE_EQ(d.lookEnd(2, 10.06, 0.1), 10.16) << "another application has a look of its own";
    d.ranOut(1, 10.1);
    EXPECT_FALSE(d.mayAsk(1, 10.2)) << "the first miss rests the application";
    EXPECT_TRUE(d.mayAsk(2, 10.2));
    d.endLooks();
    EXPECT_FALSE(d.looking());
    EXPECT_DOUBLE_EQ(d.lookEnd(2, 12, 0.05), 12.05) << "the next turn is a new look";
    EXPECT_TRUE(d.mayAsk(1, 11.2));
}
