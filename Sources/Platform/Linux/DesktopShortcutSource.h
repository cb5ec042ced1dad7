#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

#include "Platform/SystemShortcuts.h"

namespace Platform::Linux {

// Reads the running desktop's key bindings (the desktop is the one
// XDG_CURRENT_DESKTOP names): GNOME's and Cinnamon's GSettings schemas
// through `gsettings` (custom bindings included), KDE's
// kglobalshortcutsrc from the configuration folder. Nothing when the
// desktop is none of these or nothing could be read. Main thread; each
// `gsettings` run is bounded (1 s).
class DesktopShortcutSource {
public:
    // Runs a program with arguments; its standard output, or nothing when
    // it fails (tests replace it).
    using Run = std::function<std::optional<QString>(const QString& program, const QStringList& arguments)>;

    explicit DesktopShortcutSource(QProcessEnvironment environment = QProcessEnvironment::systemEnvironment(),
                                   Run run = {});
    std::optional<std::vector<SystemShortcut>> read() const;

private:
    std::optional<QString> gsettingsListing(const QStringList& schemas, const QString& customSchema,
                                            const QString& customListSchema, const QString& customListKey,
                                            const QString& customPathPrefix) const;

    QProcessEnvironment m_environment;
    Run m_run;
};

} // namespace Platform::Linux
