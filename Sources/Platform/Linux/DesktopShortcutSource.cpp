/*
 * Turns the key bindings of the running desktop into a list of shortcuts. read() chooses a branch
 * by desktop name: for the GNOME and Cinnamon families the schemas are printed by gsettings and
 * joined into one text, for KDE the settings file is read directly, and the parsers in
 * DesktopShortcuts take the text from there. Programs are started only through m_run, so a
 * replacement given to the constructor covers every gsettings call. Nothing is cached: each read()
 * asks again, using the environment captured at construction.
 */
#include "Platform/Linux/DesktopShortcutSource.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include "Platform/Linux/DesktopShortcuts.h"

namespace Platform::Linux {
namespace {

// Blocks the calling thread: up to 1 s for the start, then up to 1 s for the end. Output from a
// run that is killed or fails is discarded, so a caller gets no partial listing from it.
std::optional<QString> runProcess(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start();
    if (!process.waitForStarted(1000)) return std::nullopt;
    if (!process.waitForFinished(1000)) {
        process.kill();
        // Lets the killed child be reaped first; destroying a QProcess that still runs makes Qt
        // warn and wait.
        process.waitForFinished(200);
        return std::nullopt;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) return std::nullopt;
    // A listing past 1 MiB is no key-binding schema.
    const QByteArray out = process.readAllStandardOutput().left(1 << 20);
    return QString::fromUtf8(out);
}

// The variable may hold several names: "ubuntu:GNOME" is split at the colon and a match on either
// part is enough. Whole names are compared.
bool desktopIs(const QProcessEnvironment& env, std::initializer_list<const char*> names) {
    const QStringList desktops = env.value(QStringLiteral("XDG_CURRENT_DESKTOP")).split(QLatin1Char(':'));
    for (const QString& desktop : desktops)
        for (const char* name : names)
            if (desktop.compare(QLatin1String(name), Qt::CaseInsensitive) == 0) return true;
    return false;
}

} // namespace

// An empty Run selects runProcess, so m_run can be called without a check.
DesktopShortcutSource::DesktopShortcutSource(QProcessEnvironment environment, Run run)
    : m_environment(std::move(environment)), m_run(run ? std::move(run) : Run(runProcess)) {}

// A schema that cannot be listed is skipped, so a desktop lacking one still yields the others. The
// result is nullopt when no entry of schemas answered, even if custom bindings did.
std::optional<QString> DesktopShortcutSource::gsettingsListing(const QStringList& schemas, const QString& customSchema,
                                                               const QString& customListSchema,
                                                               const QString& customListKey,
                                                               const QString& customPathPrefix) const {
    const QString gsettings = QStringLiteral("gsettings");
    QString listing;
    bool any = false;
    for (const QString& schema : schemas) {
        if (auto out = m_run(gsettings, {QStringLiteral("list-recursively"), schema})) {
            // The added newline keeps the last line of one output apart from the first line of the
            // next.
            listing += *out + QLatin1Char('\n');
            any = true;
        }
    }
    // Custom bindings live in relocatable schemas, one path each.
    if (auto list = m_run(gsettings, {QStringLiteral("get"), customListSchema, customListKey})) {
        static const QRegularExpression quoted(QStringLiteral(R"('([^'\\]*)')"));
        auto matches = quoted.globalMatch(*list);
        int count = 0;
        // Follows at most 64 entries, since each costs a blocking process run.
        while (matches.hasNext() && count++ < 64) {
            QString path = matches.next().captured(1);
            // The list may hold bare names: with Cinnamon's prefix, "custom0" becomes
            // "/org/cinnamon/desktop/keybindings/custom-keybindings/custom0/". Full paths keep
            // their start.
            if (!path.startsWith(QLatin1Char('/'))) path = customPathPrefix + path + QLatin1Char('/');
            if (!path.endsWith(QLatin1Char('/'))) path += QLatin1Char('/');
            if (auto out = m_run(gsettings, {QStringLiteral("list-recursively"), customSchema + QLatin1Char(':') + path}))
                listing += *out + QLatin1Char('\n');
        }
    }
    if (!any) return std::nullopt;
    return listing;
}

// The first matching branch wins. An empty vector means that settings were read but held no usable
// binding; nullopt means that there was nothing to read.
std::optional<std::vector<SystemShortcut>> DesktopShortcutSource::read() const {
    std::optional<QString> listing;
    if (desktopIs(m_environment, {"GNOME", "Unity", "ubuntu", "Budgie", "Pantheon"})) {
        listing = gsettingsListing(
            {QStringLiteral("org.gnome.desktop.wm.keybindings"), QStringLiteral("org.gnome.settings-daemon.plugins.media-keys"),
             QStringLiteral("org.gnome.shell.keybindings"), QStringLiteral("org.gnome.mutter.keybindings")},
            QStringLiteral("org.gnome.settings-daemon.plugins.media-keys.custom-keybinding"),
            QStringLiteral("org.gnome.settings-daemon.plugins.media-keys"), QStringLiteral("custom-keybindings"), {});
    } else if (desktopIs(m_environment, {"X-Cinnamon", "Cinnamon"})) {
        listing = gsettingsListing({QStringLiteral("org.cinnamon.desktop.keybindings.wm"),
                                    QStringLiteral("org.cinnamon.desktop.keybindings.media-keys")},
                                   QStringLiteral("org.cinnamon.desktop.keybindings.custom-keybinding"),
                                   QStringLiteral("org.cinnamon.desktop.keybindings"), QStringLiteral("custom-list"),
                                   QStringLiteral("/org/cinnamon/desktop/keybindings/custom-keybindings/"));
    } else if (desktopIs(m_environment, {"KDE"})) {
        QString config = m_environment.value(QStringLiteral("XDG_CONFIG_HOME"));
        if (config.isEmpty()) config = m_environment.value(QStringLiteral("HOME")) + QStringLiteral("/.config");
        QFile file(config + QStringLiteral("/kglobalshortcutsrc"));
        if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
        // KDE's format has its own parser, so this branch returns at once; at most 4 MiB are read.
        return DesktopShortcuts::fromKdeGlobalShortcuts(QString::fromUtf8(file.read(4 << 20)));
    }
    if (!listing) return std::nullopt;
    return DesktopShortcuts::fromGSettings(*listing);
}

} // namespace Platform::Linux
