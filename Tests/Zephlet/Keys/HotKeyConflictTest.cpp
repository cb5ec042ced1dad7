#include "Zephlet/Keys/HotKeyConflict.h"

#include <gtest/gtest.h>

#include "Support/SimTest.h"

namespace {
using Platform::SystemShortcut;
constexpr quint32 kControlOption = KeyModifiers::control | KeyModifiers::option;
constexpr std::int64_t kFn = 131072;

SystemShortcut shortcut(std::int64_t keyCode, std::int64_t modifiers, bool enabled = true) {
    return SystemShortcut{enabled, keyCode, modifiers};
}
KeyCombo combo(quint32 keyCode, quint32 modifiers) { return KeyCombo{keyCode, modifiers, QString()}; }
} // namespace

class HotKeyConflictTest : public SimTest {
protected:
    void SetUp() override {
        SimTest::SetUp();
        HotKeyConflict::resetForTesting();
    }
    void TearDown() override {
        HotKeyConflict::resetForTesting();
        SimTest::TearDown();
    }
    void launch(qint32 pid, const QString& bundleID, const QString& name) {
        sim().desktop().launch({pid, bundleID, name});
    }
};

TEST_F(HotKeyConflictTest, SystemListKeepsEnabledWellFormedShortcuts) {
    const std::vector<SystemShortcut> list = {
        shortcut(49, KeyModifiers::control),                  // kept
        shortcut(49, KeyModifiers::command, false),           // disabled
        SystemShortcut{std::nullopt, 2, 256},                 // enabled unknown
        SystemShortcut{true, std::nullopt, 256},              // no key code
        SystemShortcut{true, 3, std::nullopt},                // no modifiers
        shortcut(65535, KeyModifiers::command),               // no key
        shortcut(std::int64_t(1) << 33, KeyModifiers::command), // does not fit
        shortcut(-1, KeyModifiers::command),
        shortcut(0, kFn | KeyModifiers::control),             // fn on a letter
        shortcut(96, kFn | KeyModifiers::control | 0x80),     // fn on F5 counts, stray bits dropped
        shortcut(126, kFn | KeyModifiers::shift),             // fn on an arrow counts
    };
    EXPECT_EQ(HotKeyConflict::combos(list),
              QList<KeyCombo>({combo(49, KeyModifiers::control), combo(96, KeyModifiers::control),
                               combo(126, KeyModifiers::shift)}));
    EXPECT_EQ(HotKeyConflict::fnKeys().size(), 30);
}

TEST_F(HotKeyConflictTest, FindPrefersTheSystemThenRunningAppsInOrder) {
    const QList<KeyCombo> system = {combo(49, KeyModifiers::control)};
    const KeyCombo controlSpace{49, KeyModifiers::control, QStringLiteral("anything")};
    EXPECT_EQ(HotKeyConflict::find(controlSpace, system, {}), HotKeyConflict::system());

    const KeyCombo optionSpace = combo(49, KeyModifiers::option);
    const QList<HotKeyConflict::RunningApp> both = {{QStringLiteral("com.runningwithcrayons.Alfred"), QStringLiteral("Alfred")},
                                                    {QStringLiteral("com.raycast.macos"), QStringLiteral("Raycast")}};
    EXPECT_EQ(HotKeyConflict::find(optionSpace, system, both), HotKeyConflict::app(QStringLiteral("Alfred")));
    EXPECT_EQ(HotKeyConflict::find(optionSpace, {combo(49, KeyModifiers::option)}, both), HotKeyConflict::system());
    EXPECT_FALSE(HotKeyConflict::find(combo(49, KeyModifiers::command), system, both));
}

TEST_F(HotKeyConflictTest, KnownApplications) {
    const auto& apps = HotKeyConflict::knownApps();
    EXPECT_EQ(apps.value(QStringLiteral("com.knollsoft.Rectangle")).size(), 22);
    EXPECT_EQ(apps.value(QStringLiteral("com.crowdcafe.windowmagnet")),
              apps.value(QStringLiteral("com.knollsoft.Rectangle")).mid(0, 18));
    EXPECT_TRUE(apps.value(QStringLiteral("com.knollsoft.Rectangle"))
                    .contains(combo(126, kControlOption | KeyModifiers::shift)));
    EXPECT_EQ(apps.value(QStringLiteral("com.openai.chat")), QList<KeyCombo>({combo(49, KeyModifiers::option)}));
}

TEST_F(HotKeyConflictTest, LookupNamesARunningUtility) {
    const KeyCombo barDefault{17, kControlOption, QStringLiteral("T")};
    EXPECT_FALSE(HotKeyConflict::lookup(barDefault));
    launch(200, QStringLiteral("com.knollsoft.Rectangle"), QStringLiteral("Rectangle"));
    const auto conflict = HotKeyConflict::lookup(barDefault);
    ASSERT_TRUE(conflict);
    EXPECT_EQ(*conflict, HotKeyConflict::app(QStringLiteral("Rectangle")));
    EXPECT_TRUE(conflict->message().contains(QStringLiteral("Rectangle")));
    EXPECT_NE(conflict->message(), HotKeyConflict::system().message());
    // Without a name the bundle identifier stands in.
    sim().desktop().quit(200);
    launch(201, QStringLiteral("com.raycast.macos"), QString());
    EXPECT_EQ(HotKeyConflict::lookup(combo(49, KeyModifiers::option)),
              HotKeyConflict::app(QStringLiteral("com.raycast.macos")));
}

TEST_F(HotKeyConflictTest, SystemListIsReadAtMostOnceASecond) {
    sim().hotKeys().setSystemShortcuts(std::vector<SystemShortcut>{shortcut(49, KeyModifiers::control)});
    const KeyCombo controlSpace = combo(49, KeyModifiers::control);
    EXPECT_EQ(HotKeyConflict::lookup(controlSpace), HotKeyConflict::system());
    time().advance(0.9);
    sim().hotKeys().setSystemShortcuts(std::vector<SystemShortcut>{});
    EXPECT_EQ(HotKeyConflict::lookup(controlSpace), HotKeyConflict::system()) << "cached";
    EXPECT_EQ(sim().hotKeys().shortcutReads(), 1);
    time().advance(0.2);
    EXPECT_FALSE(HotKeyConflict::lookup(controlSpace));
    EXPECT_EQ(sim().hotKeys().shortcutReads(), 2);
    // An unreadable list clashes with nothing.
    time().advance(1.5);
    sim().hotKeys().setSystemShortcuts(std::nullopt);
    EXPECT_FALSE(HotKeyConflict::lookup(controlSpace));
    EXPECT_EQ(sim().hotKeys().shortcutReads(), 3);
    // A clock set back does not keep the old read either.
    sim().hotKeys().setSystemShortcuts(std::vector<SystemShortcut>{shortcut(49, KeyModifiers::control)});
    time().setNow(time().now().addSecs(-5));
    EXPECT_EQ(HotKeyConflict::lookup(controlSpace), HotKeyConflict::system());
    EXPECT_EQ(sim().hotKeys().shortcutReads(), 4);
}
