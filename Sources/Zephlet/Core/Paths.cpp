/*
 * Builds each folder path from the environment on every call, caching nothing, so a changed
 * variable shows in the next result.
 */
#include "Zephlet/Core/Paths.h"

#include <QDir>

namespace Paths {

namespace {
QString xdg(const char* variable, const char* fallback) {
    const QString value = qEnvironmentVariable(variable);
    // The rules ask relative values to be ignored.
    if (!value.isEmpty() && QDir::isAbsolutePath(value)) return value + QStringLiteral("/zephlet");
    // Unset, empty and relative values all end here: XDG_STATE_HOME=state gives
    // ~/.local/state/zephlet.
    return QDir::homePath() + QLatin1Char('/') + QLatin1String(fallback) + QStringLiteral("/zephlet");
}
} // namespace

QString configDir() { return xdg("XDG_CONFIG_HOME", ".config"); }
QString stateDir() { return xdg("XDG_STATE_HOME", ".local/state"); }

} // namespace Paths
