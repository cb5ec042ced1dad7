/*
 * Checks how the program decides whether to reduce motion. The desktop name chooses which setting
 * counts: the GNOME animation switch, or the KDE speed factor, which comes from the first
 * kdeglobals file with a usable value. The XDG environment variables give the list of those files
 * and their order.
 */
#include "Zephlet/Views/DesktopMotion.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <optional>

#include <gtest/gtest.h>

#include "Support/TempDir.h"

namespace {

TEST(DesktopMotionTest, EachDesktopIsAskedInItsOwnSetting) {
    struct Case {
        const char* desktop;
        std::optional<bool> gnomeAnimations;
        std::optional<double> kdeFactor;
        bool reduced;
    };
    // Under KDE a factor of 0 reduces motion while 0.25 does not, and an absent setting leaves
    // motion on.
    const Case cases[] = {
        {"GNOME", false, std::nullopt, true},
        {"GNOME", true, 0.0, false}, // a KDE file does not speak for GNOME
        {"ubuntu:GNOME", false, std::nullopt, true},
        {"", std::nullopt, std::nullopt, false}, // no schema, no desktop: nothing asked
        {"KDE", false, 1.0, false},              // under KDE its own speed counts
        {"KDE", true, 0.0, true},                // "instant"
        {"kde", std::nullopt, 0.25, false},
        {"KDE", std::nullopt, std::nullopt, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DesktopMotion::reducedBy(QString::fromLatin1(c.desktop), c.gnomeAnimations, c.kdeFactor), c.reduced)
            << c.desktop;
}

TEST(DesktopMotionTest, KDEsFactorComesFromTheFirstFileThatSetsIt) {
    TempDir dir;
    // mkpath() comes first because open() creates no folders. The QFile closes when the lambda
    // returns, so the text is on disk before it is read back.
    const auto write = [&](const QString& name, const QByteArray& text) {
        QDir().mkpath(QFileInfo(dir.file(name)).path());
        QFile file(dir.file(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        return dir.file(name);
    };
    const QString user = write(QStringLiteral("user/kdeglobals"), "[General]\nName=x\n\n[KDE]\nAnimationDurationFactor=0\n");
    const QString unset = write(QStringLiteral("unset/kdeglobals"), "[KDE]\nSingleClick=false\n");
    const QString garbled = write(QStringLiteral("garbled/kdeglobals"), "[KDE]\nAnimationDurationFactor=fast\n");
    const QString system = write(QStringLiteral("system/kdeglobals"), "[KDE]\nAnimationDurationFactor=0.5\n");
    const QString missing = dir.file(QStringLiteral("none/kdeglobals"));
    // 0 is a value and ends the search, so the system's 0.5 is not reached. A missing file, an
    // absent key and a word that is no number are passed over.
    EXPECT_EQ(DesktopMotion::kdeAnimationFactor({user, system}), 0.0);
    EXPECT_EQ(DesktopMotion::kdeAnimationFactor({missing, unset, garbled, system}), 0.5);
    EXPECT_EQ(DesktopMotion::kdeAnimationFactor({missing, unset}), std::nullopt);

    // Where KDE looks: the user's folder, then the system's.
    const auto kept = [](const char* name) { return qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt; };
    // An unset variable and an empty one differ, so one that was unset is removed again and not
    // written as empty.
    const auto restore = [](const char* name, const std::optional<QByteArray>& value) {
        if (value) qputenv(name, *value); else qunsetenv(name);
    };
    const std::optional<QByteArray> home = kept("XDG_CONFIG_HOME");
    const std::optional<QByteArray> dirs = kept("XDG_CONFIG_DIRS");
    qputenv("XDG_CONFIG_HOME", dir.file(QStringLiteral("user")).toUtf8());
    // The middle entry is not an absolute path and is left out, so two system folders remain, in
    // the order given.
    qputenv("XDG_CONFIG_DIRS", (dir.file(QStringLiteral("a")) + QStringLiteral(":relative:") + dir.file(QStringLiteral("b"))).toUtf8());
    EXPECT_EQ(DesktopMotion::kdeglobalsFiles(),
              (QStringList{user, dir.file(QStringLiteral("a/kdeglobals")), dir.file(QStringLiteral("b/kdeglobals"))}));
    restore("XDG_CONFIG_HOME", home);
    restore("XDG_CONFIG_DIRS", dirs);
}

} // namespace
