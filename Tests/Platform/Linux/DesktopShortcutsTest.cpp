#include "Platform/Linux/DesktopShortcuts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <set>
#include <tuple>

#include "Platform/GlobalHotKeys.h"
#include "Platform/Linux/DesktopShortcutSource.h"

namespace {
using namespace Platform::Linux;
using Platform::SystemShortcut;
namespace Mod = Platform::HotKeyModifiers;
using Pair = std::pair<std::int64_t, std::int64_t>;

QString fixture(const char* name) {
    QFile file(QStringLiteral(ZL_SHORTCUT_FIXTURES "/") + QLatin1String(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return QString::fromUtf8(file.readAll());
}

std::set<Pair> pairs(const std::vector<SystemShortcut>& list) {
    std::set<Pair> out;
    for (const SystemShortcut& s : list) {
        EXPECT_EQ(s.enabled, true);
        out.insert({s.keyCode.value_or(-1), s.modifiers.value_or(-1)});
    }
    return out;
}

const std::int64_t kCtrlAlt = Mod::control | Mod::option;
} // namespace

// One line per accelerator or key sequence: the key code and modifier
// bits, or nothing for what names no key the program knows.
TEST(DesktopShortcutsTest, AcceleratorsAndKeySequences) {
    const struct {
        const char* text;
        bool accelerator;
        std::optional<Pair> expected;
    } cases[] = {
        {"<Primary><Alt>t", true, Pair{17, kCtrlAlt}},
        {"<Control><Alt>Delete", true, Pair{117, kCtrlAlt}},
        {"<Super><Shift>Home", true, Pair{115, Mod::command | Mod::shift}},
        {"<Alt>space", true, Pair{49, Mod::option}},
        {"<Ctrl>T", true, Pair{17, Mod::control}},
        {"<Mod4>p", true, Pair{35, Mod::command}},
        {"XF86Calculator", true, std::nullopt}, // no key of the program's
        {"<Super>", true, std::nullopt},
        {"<Primary>Control_L", true, std::nullopt}, // a modifier alone
        {"<Bogus>t", true, std::nullopt},
        {"<Primary", true, std::nullopt},
        {"", true, std::nullopt},
        {"disabled", true, std::nullopt},
        {"Ctrl+Alt+T", false, Pair{17, kCtrlAlt}},
        {"Ctrl+Alt+Del", false, Pair{117, kCtrlAlt}},
        {"Meta+Shift+Print", false, std::nullopt},
        {"Meta+PgUp", false, Pair{116, Mod::command}},
        {"Meta+V", false, Pair{9, Mod::command}},
        {"Alt+Tab", false, Pair{48, Mod::option}},
        {"Ctrl+F9", false, Pair{101, Mod::control}},
        {"Ctrl++", false, Pair{24, Mod::control}}, // the plus key, typed as =
        {"Ctrl+,", false, Pair{43, Mod::control}},
        {"Meta+Space", false, Pair{49, Mod::command}},
        {"none", false, std::nullopt},
        {"Hyperspace+T", false, std::nullopt},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        const auto got = c.accelerator ? DesktopShortcuts::fromAccelerator(text) : DesktopShortcuts::fromKeySequence(text);
        ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.text;
        if (got) {
            EXPECT_EQ((Pair{*got->keyCode, *got->modifiers}), *c.expected) << c.text;
        }
    }
}

// Each desktop's saved bindings: what they hold, and what is no binding
// (a custom binding's command and name, empty and "none" entries, keys
// the program has no code for).
TEST(DesktopShortcutsTest, DesktopFiles) {
    const struct {
        const char* file;
        std::vector<SystemShortcut> (*parse)(const QString&);
        std::set<Pair> held;
        std::set<Pair> notHeld;
        std::size_t count;
    } cases[] = {
        {"gnome-keybindings.txt",
         DesktopShortcuts::fromGSettings,
         {{17, kCtrlAlt}, {117, kCtrlAlt}, {123, kCtrlAlt}, {9, kCtrlAlt}, {37, Mod::command}, {49, Mod::option},
          {48, Mod::option}, {48, Mod::command}, {123, Mod::command | Mod::option}, {9, Mod::command}},
         {{7, 0}, {1, kCtrlAlt}, {49, kCtrlAlt}},
         21},
        {"cinnamon-keybindings.txt",
         DesktopShortcuts::fromGSettings,
         {{17, kCtrlAlt}, {37, kCtrlAlt}, {1, kCtrlAlt}, {2, Mod::command}, {118, Mod::option}},
         {{3, 0}, {49, kCtrlAlt}},
         8},
        {"kglobalshortcutsrc",
         DesktopShortcuts::fromKdeGlobalShortcuts,
         {{17, kCtrlAlt}, {117, kCtrlAlt}, {7, kCtrlAlt}, {3, kCtrlAlt | Mod::shift}, {48, Mod::option},
          {48, Mod::command}, {37, Mod::command}, {9, Mod::command}, {24, Mod::control}},
         {{9, kCtrlAlt}, {1, kCtrlAlt}},
         13},
    };
    for (const auto& c : cases) {
        const std::vector<SystemShortcut> list = c.parse(fixture(c.file));
        const std::set<Pair> got = pairs(list);
        for (const Pair& p : c.held) EXPECT_TRUE(got.count(p)) << c.file << " lacks " << p.first << "/" << p.second;
        for (const Pair& p : c.notHeld) EXPECT_FALSE(got.count(p)) << c.file << " has " << p.first << "/" << p.second;
        EXPECT_EQ(list.size(), c.count) << c.file;
    }
}

// The desktop named decides what is read; custom bindings are followed
// to their paths; a desktop that keeps no list the program knows, or
// whose settings cannot be read, gives nothing.
TEST(DesktopShortcutsTest, SourceFollowsTheDesktop) {
    const QString gnomeListing = fixture("gnome-keybindings.txt");
    QStringList asked;
    auto run = [&](const QString& program, const QStringList& arguments) -> std::optional<QString> {
        asked.append(program + QLatin1Char(' ') + arguments.join(QLatin1Char(' ')));
        if (arguments.value(0) == QLatin1String("get"))
            return QStringLiteral("['/org/gnome/custom0/']\n");
        if (arguments.value(1) == QLatin1String("org.gnome.desktop.wm.keybindings")) return gnomeListing;
        if (arguments.value(1).endsWith(QLatin1String(":/org/gnome/custom0/")))
            return QStringLiteral("x:/org/gnome/custom0/ binding '<Control><Alt>s'\nx:/p/ command 'y'\n");
        return std::nullopt; // a schema this machine lacks
    };
    auto environment = [](const char* desktop, const QString& config = {}) {
        QProcessEnvironment env;
        env.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QString::fromUtf8(desktop));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
        return env;
    };

    const auto gnome = DesktopShortcutSource(environment("ubuntu:GNOME"), run).read();
    ASSERT_TRUE(gnome);
    EXPECT_EQ(gnome->size(), 22u);
    EXPECT_TRUE(pairs(*gnome).count({1, kCtrlAlt}));
    EXPECT_TRUE(asked.contains(QStringLiteral(
        "gsettings list-recursively org.gnome.settings-daemon.plugins.media-keys.custom-keybinding:/org/gnome/custom0/")));

    asked.clear();
    EXPECT_EQ(DesktopShortcutSource(environment("X-Cinnamon"), [](auto&&...) { return std::optional<QString>(); }).read(),
              std::nullopt);
    EXPECT_EQ(DesktopShortcutSource(environment("openbox"), run).read(), std::nullopt);
    EXPECT_EQ(DesktopShortcutSource(environment("KDE", QStringLiteral("/nonexistent")), run).read(), std::nullopt);
    const QString kdeConfig = QStringLiteral(ZL_SHORTCUT_FIXTURES);
    const auto kde = DesktopShortcutSource(environment("KDE", kdeConfig), run).read();
    ASSERT_TRUE(kde);
    EXPECT_EQ(kde->size(), 13u);
    EXPECT_TRUE(asked.isEmpty()); // neither KDE nor openbox runs gsettings
}
