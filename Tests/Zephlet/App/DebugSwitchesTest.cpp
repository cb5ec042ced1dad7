#include "Zephlet/App/DebugSwitches.h"

#include <gtest/gtest.h>

namespace {

// Every switch that shows a window on its own keeps the launch free of the
// first-run window and the single-instance rule; the values of switches
// do not.
TEST(DebugSwitchesTest, PreviewsAreDebugLaunches) {
    const struct {
        QStringList arguments;
        bool debug;
    } cases[] = {
        {{"--tone-menu"}, true},
        {{"--status-menu"}, true},
        {{"--usage-panel"}, true},
        {{"--usage-panel", "--usage-reply", "usage.json"}, true},
        {{"--online-choice"}, true},
        {{"--paste-box", "--print-result"}, true},
        {{"--paste-boxes"}, false},
        {{"--usage-reply", "usage.json"}, false},
        {{"--tone-menus"}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DebugSwitches::isDebugLaunch(c.arguments), c.debug) << c.arguments.join(' ').toStdString();
    EXPECT_TRUE(DebugSwitches::armsPasteBox({"--print-result", "--paste-box"}));
    EXPECT_FALSE(DebugSwitches::armsPasteBox({"--show"}));
}

} // namespace
