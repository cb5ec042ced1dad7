/*
 * Finds out whether the desktop wants less motion and keeps the answer for a second. reduced()
 * picks the source by desktop name, KDE's config files or GSettings, and reducedBy() turns the
 * value found into the answer. A source that says nothing leaves motion on.
 */
#include "Zephlet/Views/DesktopMotion.h"

#include <gio/gio.h>

#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include <cmath>

#include "Platform/Platform.h"
#include "Zephlet/Core/TestMode.h"

namespace DesktopMotion {

namespace {

// GSettings' key, when its schema is installed (asking for a missing
// schema or key would abort the process).
std::optional<bool> gnomeAnimations() {
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    if (!source) return std::nullopt;
    GSettingsSchema* schema = g_settings_schema_source_lookup(source, "org.gnome.desktop.interface", TRUE);
    if (!schema) return std::nullopt;
    std::optional<bool> enabled;
    if (g_settings_schema_has_key(schema, "enable-animations")) {
        GSettings* settings = g_settings_new_full(schema, nullptr, nullptr);
        enabled = g_settings_get_boolean(settings, "enable-animations") != FALSE;
        g_object_unref(settings);
    }
    // The lookup gave us a reference of our own, released here whether or not the key exists.
    g_settings_schema_unref(schema);
    return enabled;
}

bool isKDE(const QString& desktop) {
    for (const QString& name : desktop.split(QLatin1Char(':'), Qt::SkipEmptyParts))
        if (name.trimmed().compare(QLatin1String("KDE"), Qt::CaseInsensitive) == 0) return true;
    return false;
}

} // namespace

bool reducedBy(const QString& desktop, std::optional<bool> gnomeAnimations, std::optional<double> kdeFactor) {
    // Under KDE only its factor counts: 0 reduces motion, 0.5 does not, and neither does a missing
    // one.
    if (isKDE(desktop)) return kdeFactor && *kdeFactor <= 0;
    // An empty optional does not equal false, so an unknown setting does not reduce motion.
    return gnomeAnimations == false;
}

std::optional<double> kdeAnimationFactor(const QStringList& files) {
    for (const QString& file : files) {
        if (!QFileInfo(file).isFile()) continue;
        const QSettings settings(file, QSettings::IniFormat);
        const QVariant value = settings.value(QStringLiteral("KDE/AnimationDurationFactor"));
        if (!value.isValid()) continue;
        bool ok = false;
        const double factor = value.toString().trimmed().toDouble(&ok);
        // A value that is no finite number, such as "fast" or "nan", does not end the search; the
        // next file is tried.
        if (ok && std::isfinite(factor)) return factor;
    }
    return std::nullopt;
}

QStringList kdeglobalsFiles() {
    QStringList folders;
    const QString home = qEnvironmentVariable("XDG_CONFIG_HOME");
    // An unset, empty or relative XDG_CONFIG_HOME falls back to ~/.config.
    folders.append(QDir::isAbsolutePath(home) ? home : QDir::homePath() + QStringLiteral("/.config"));
    QString dirs = qEnvironmentVariable("XDG_CONFIG_DIRS");
    if (dirs.isEmpty()) dirs = QStringLiteral("/etc/xdg");
    for (const QString& dir : dirs.split(QLatin1Char(':'), Qt::SkipEmptyParts))
        if (QDir::isAbsolutePath(dir)) folders.append(dir);
    QStringList files;
    for (const QString& folder : folders) files.append(QDir(folder).filePath(QStringLiteral("kdeglobals")));
    return files;
}

bool reduced() {
    static std::optional<double> readAt;
    static bool answer = false;
    const double now = Platform::clock().monotonic();
    // An answer read at 10.0 serves until just before 11.0. A clock that has gone back forces a
    // new reading; otherwise the old answer would hold until the clock caught up.
    if (readAt && now >= *readAt && now - *readAt < 1) return answer;
    const QString desktop = qEnvironmentVariable("XDG_CURRENT_DESKTOP");
    answer = isKDE(desktop) ? reducedBy(desktop, std::nullopt, kdeAnimationFactor(kdeglobalsFiles()))
                            : reducedBy(desktop, gnomeAnimations(), std::nullopt);
    readAt = now;
    return answer;
}

// Test mode is asked first, so the desktop's settings are not read there.
bool animationsEnabled() { return !TestMode::isActive() && !reduced(); }

} // namespace DesktopMotion
