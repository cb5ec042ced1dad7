#include "Platform/Linux/LinuxServiceManager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include <unistd.h>

#include "Platform/FileWrite.h"
#include "Platform/Linux/LinuxProcessTable.h"

namespace Platform::Linux {

namespace {

const QString kMarker = QStringLiteral("XPC_SERVICE_NAME");
const QString kLoginItemEntry = QStringLiteral("zephlet");
constexpr int kStartMs = 5000;
constexpr int kFinishMs = 15000;

bool hasLineBreak(const QString& text) { return text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r')); }

// A double-quoted word of a unit file. `execLine`: "$" would start a
// variable there and is doubled.
std::optional<QString> unitWord(const QString& text, bool execLine) {
    if (hasLineBreak(text)) return std::nullopt;
    QString out = QStringLiteral("\"");
    for (const QChar c : text) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('"')) out += QLatin1Char('\\');
        if (c == QLatin1Char('%')) out += QLatin1Char('%');
        if (execLine && c == QLatin1Char('$')) out += QLatin1Char('$');
        out += c;
    }
    return out + QLatin1Char('"');
}

// A unit or entry that could not be written whole never replaces the one
// there (a full disk must not leave an empty unit behind).
std::optional<ServiceError> writeFile(const QString& path, const QString& text) {
    if (const auto failure = replaceFile(path, text.toUtf8(), 0644))
        return ServiceError{LinuxServiceManager::kCannotWrite,
                            QStringLiteral("cannot write %1 (%2)").arg(path, failure->message())};
    return std::nullopt;
}

std::optional<ServiceError> removeFile(const QString& path) {
    if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink()) return std::nullopt;
    if (QFile::remove(path)) return std::nullopt;
    return ServiceError{LinuxServiceManager::kCannotWrite, QStringLiteral("cannot remove %1").arg(path)};
}

QString readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll());
}

} // namespace

LinuxServiceManager::LinuxServiceManager(Host host) : m_host(std::move(host)) {}

QString LinuxServiceManager::unitPath(const QString& label) const {
    return m_host.configHome + QStringLiteral("/systemd/user/") + label + QStringLiteral(".service");
}

QString LinuxServiceManager::autostartPath(const QString& name) const {
    return m_host.configHome + QStringLiteral("/autostart/") + name + QStringLiteral(".desktop");
}

std::optional<QString> LinuxServiceManager::quoteForUnit(const QString& argument) { return unitWord(argument, true); }

std::optional<QString> LinuxServiceManager::quoteForDesktopEntry(const QString& argument) {
    if (hasLineBreak(argument) || argument.isEmpty()) return std::nullopt;
    static const QString reserved = QStringLiteral(" \t\"'\\><~|&;$*?#()`");
    bool quote = false;
    for (const QChar c : argument)
        quote = quote || reserved.contains(c);
    QString word;
    if (!quote) {
        word = argument;
    } else {
        word = QStringLiteral("\"");
        for (const QChar c : argument) {
            if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
                word += QLatin1Char('\\');
            word += c;
        }
        word += QLatin1Char('"');
    }
    // The value is a string first: its backslashes are escaped once more;
    // then "%" would start a field code.
    word.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    word.replace(QLatin1Char('%'), QStringLiteral("%%"));
    return word;
}

std::optional<QString> LinuxServiceManager::unitText(const QString& executable, const QString& label) {
    const auto exec = unitWord(executable, true);
    const auto marker = unitWord(kMarker + QLatin1Char('=') + label, false);
    if (!exec || !marker || executable.isEmpty()) return std::nullopt;
    return QStringLiteral("[Unit]\n"
                          "Description=Zephlet (keeps it running)\n"
                          "After=graphical-session.target\n"
                          "PartOf=graphical-session.target\n"
                          "\n"
                          "[Service]\n"
                          "Type=simple\n"
                          "ExecStart=%1\n"
                          "Environment=%2\n"
                          // A copy that quits by itself (exit status 0, SIGTERM included)
                          // stays down; one that crashes comes back.
                          "Restart=on-failure\n"
                          "RestartSec=2\n"
                          "\n"
                          "[Install]\n"
                          "WantedBy=graphical-session.target\n")
        .arg(*exec, *marker);
}

std::optional<QString> LinuxServiceManager::agentEntryText(const QString& executable, const QString& label) {
    const auto exec = quoteForDesktopEntry(executable);
    const auto marker = quoteForDesktopEntry(kMarker + QLatin1Char('=') + label);
    if (!exec || !marker) return std::nullopt;
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Zephlet\n"
                          "Comment=Starts Zephlet at login (keep-alive)\n"
                          "Exec=env %1 %2\n"
                          "Terminal=false\n"
                          "NoDisplay=true\n"
                          "X-GNOME-Autostart-enabled=true\n")
        .arg(*marker, *exec);
}

bool LinuxServiceManager::entryEnabled(const QString& text) {
    bool inMain = false;
    for (const QString& raw : text.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inMain = line == QStringLiteral("[Desktop Entry]");
            continue;
        }
        if (!inMain) continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0) continue;
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        if (key == QStringLiteral("Hidden") && value == QStringLiteral("true")) return false;
        if (key == QStringLiteral("X-GNOME-Autostart-enabled") && value == QStringLiteral("false")) return false;
    }
    return true;
}

std::optional<ServiceError> LinuxServiceManager::systemctl(const QStringList& arguments, QString* output) const {
    const CommandResult result =
        m_host.run(QStringLiteral("systemctl"), QStringList{QStringLiteral("--user")} + arguments);
    if (output) *output = result.standardOutput;
    if (!result.exitStatus) return ServiceError{kCannotRun, QStringLiteral("systemctl could not be started")};
    if (*result.exitStatus != 0) {
        const QString message = result.standardError.trimmed();
        return ServiceError{
            *result.exitStatus,
            message.isEmpty() ? QStringLiteral("systemctl %1 failed").arg(arguments.join(QLatin1Char(' '))) : message};
    }
    return std::nullopt;
}

void LinuxServiceManager::importDisplay() const {
    // The copy the service starts needs the display this session uses; a
    // desktop without systemd integration never told the manager.
    if (m_host.displayVariables.isEmpty()) return;
    (void)systemctl(QStringList{QStringLiteral("import-environment")} + m_host.displayVariables);
}

ServiceStatus LinuxServiceManager::agentStatus(const QString& label) const {
    if (m_host.userManager && QFileInfo::exists(unitPath(label))) {
        QString output;
        if (!systemctl({QStringLiteral("is-enabled"), label + QStringLiteral(".service")}, &output) &&
            output.trimmed() == QStringLiteral("enabled"))
            return ServiceStatus::enabled;
    }
    const QString entry = autostartPath(label);
    if (QFileInfo::exists(entry) && entryEnabled(readFile(entry))) return ServiceStatus::enabled;
    return ServiceStatus::notRegistered;
}

std::optional<ServiceError> LinuxServiceManager::registerAgent(const QString& label) {
    const QString unit = label + QStringLiteral(".service");
    if (m_host.userManager) {
        const auto text = unitText(m_host.executable, label);
        if (!text) return ServiceError{kUnusablePath, QStringLiteral("the program's path cannot go into a unit file")};
        if (auto e = writeFile(unitPath(label), *text)) return e;
        if (auto e = systemctl({QStringLiteral("daemon-reload")})) return e;
        importDisplay();
        if (auto e = systemctl({QStringLiteral("enable"), unit})) return e;
        // Registered; a copy that does not start now starts at the next login.
        (void)systemctl({QStringLiteral("start"), QStringLiteral("--no-block"), unit});
        // An entry left from a session without systemd would start a second copy.
        (void)removeFile(autostartPath(label));
        return std::nullopt;
    }
    const auto text = agentEntryText(m_host.executable, label);
    if (!text)
        return ServiceError{kUnusablePath, QStringLiteral("the program's path cannot go into an autostart entry")};
    if (auto e = writeFile(autostartPath(label), *text)) return e;
    if (m_host.startAgentCopy) m_host.startAgentCopy(label);
    return std::nullopt;
}

std::optional<ServiceError> LinuxServiceManager::unregisterAgent(const QString& label) {
    const QString unit = label + QStringLiteral(".service");
    if (m_host.userManager && QFileInfo::exists(unitPath(label))) {
        if (auto e = systemctl({QStringLiteral("disable"), unit})) return e;
        // Not waiting: the caller may be the copy the service runs.
        (void)systemctl({QStringLiteral("stop"), QStringLiteral("--no-block"), unit});
    }
    return removeFile(autostartPath(label));
}

bool LinuxServiceManager::pointAgentHere(const QString& label) {
    auto execLine = [](const QString& text, const QString& key) {
        for (const QString& line : text.split(QLatin1Char('\n')))
            if (line.startsWith(key)) return line;
        return QString();
    };
    if (m_host.userManager && QFileInfo::exists(unitPath(label))) {
        const auto text = unitText(m_host.executable, label);
        const QString key = QStringLiteral("ExecStart=");
        if (!text || execLine(readFile(unitPath(label)), key) == execLine(*text, key)) return false;
        if (writeFile(unitPath(label), *text)) return false;
        (void)systemctl({QStringLiteral("daemon-reload")});
        return true;
    }
    const QString entry = autostartPath(label);
    const QString current = readFile(entry);
    const auto text = agentEntryText(m_host.executable, label);
    const QString key = QStringLiteral("Exec=");
    // An entry the user switched off stays as it is.
    if (!QFileInfo::exists(entry) || !entryEnabled(current) || !text || execLine(current, key) == execLine(*text, key))
        return false;
    return !writeFile(entry, *text);
}

std::optional<int> LinuxServiceManager::kickstartAgent(const QString& label) {
    const bool moved = pointAgentHere(label);
    if (m_host.userManager) {
        importDisplay();
        // A copy of the program the unit named before is replaced by this one.
        const CommandResult result =
            m_host.run(QStringLiteral("systemctl"),
                       {QStringLiteral("--user"), moved ? QStringLiteral("restart") : QStringLiteral("start"),
                        label + QStringLiteral(".service")});
        return result.exitStatus;
    }
    if (m_host.agentCopyRunning && m_host.agentCopyRunning(label)) return 0;
    if (m_host.startAgentCopy && m_host.startAgentCopy(label)) return 0;
    return std::nullopt;
}

ServiceStatus LinuxServiceManager::loginItemStatus() const {
    const QString entry = autostartPath(kLoginItemEntry);
    return QFileInfo::exists(entry) && entryEnabled(readFile(entry)) ? ServiceStatus::enabled
                                                                     : ServiceStatus::notRegistered;
}

std::optional<ServiceError> LinuxServiceManager::unregisterLoginItem() {
    return removeFile(autostartPath(kLoginItemEntry));
}

LinuxServiceManager::Host LinuxServiceManager::Host::system() {
    Host host;
    const QString xdgConfig = qEnvironmentVariable("XDG_CONFIG_HOME");
    host.configHome = QDir::isAbsolutePath(xdgConfig) ? xdgConfig : QDir::homePath() + QStringLiteral("/.config");
    host.executable = LinuxProcessTable::ownExecutable();

    QString runtimeDir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!QDir::isAbsolutePath(runtimeDir)) runtimeDir = QStringLiteral("/run/user/%1").arg(::getuid());
    const QString systemctlPath = QStandardPaths::findExecutable(QStringLiteral("systemctl"));
    host.userManager = !systemctlPath.isEmpty() && QFileInfo::exists(runtimeDir + QStringLiteral("/systemd/private"));

    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY"})
        if (!qEnvironmentVariableIsEmpty(name)) host.displayVariables.append(QString::fromLatin1(name));

    host.run = [runtimeDir](const QString& program, const QStringList& arguments) {
        CommandResult result;
        const QString path = QStandardPaths::findExecutable(program);
        if (path.isEmpty()) return result;
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        if (!environment.contains(QStringLiteral("XDG_RUNTIME_DIR")))
            environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir);
        process.setProcessEnvironment(environment);
        process.start(path, arguments);
        if (!process.waitForStarted(kStartMs)) return result;
        if (!process.waitForFinished(kFinishMs)) {
            process.kill();
            process.waitForFinished(kStartMs);
            result.exitStatus = -1;
            return result;
        }
        result.exitStatus = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        result.standardOutput = QString::fromLocal8Bit(process.readAllStandardOutput());
        result.standardError = QString::fromLocal8Bit(process.readAllStandardError());
        return result;
    };
    host.agentCopyRunning = [](const QString& label) {
        const qint32 me = static_cast<qint32>(::getpid());
        for (qint32 pid : LinuxProcessTable::copiesInThisSession(LinuxProcessTable::ownExecutable(), ::getuid()))
            if (pid != me && LinuxProcessTable::environmentOf(pid, kMarker) == label) return true;
        return false;
    };
    host.startAgentCopy = [](const QString& label) {
        const QString executable = LinuxProcessTable::ownExecutable();
        if (executable.isEmpty()) return false;
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(kMarker, label);
        process.setProgram(executable);
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(QDir::homePath());
        return process.startDetached();
    };
    return host;
}

} // namespace Platform::Linux
