#pragma once

#include <QCoreApplication>
#include <QFile>
#include <QList>
#include <QString>
#include <QTemporaryFile>

#include <cerrno>
#include <map>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Scenarios that must start in a fresh process, before any application
// object exists (what the entry point does before the main loop). A test
// runs one with ChildScenario::run(name): the test program starts itself
// again, and its main runs the scenario instead of the tests. The child's
// exit status is the scenario's result.
namespace ChildScenario {

using Body = int (*)(int argc, char** argv);

inline std::map<std::string, Body>& registry() {
    static std::map<std::string, Body> scenarios;
    return scenarios;
}

inline bool add(const char* name, Body body) {
    registry()[name] = body;
    return true;
}

inline constexpr const char* kVariable = "ZL_CHILD_SCENARIO";

// In the test main, before anything else: the scenario's status when this
// process was started for one.
inline std::optional<int> runIfAsked(int argc, char** argv) {
    const QByteArray name = qgetenv(kVariable);
    if (name.isEmpty()) return std::nullopt;
    auto it = registry().find(name.toStdString());
    if (it == registry().end()) return 127;
    return it->second(argc, argv);
}

// Runs a scenario in a child process and waits for it; its exit status, or
// -1 when it did not end normally. `output` receives what it printed.
// (Plain fork and exec: a spawn that shares the parent's memory until exec
// confuses the thread sanitizer.)
inline int run(const char* name, QString* output = nullptr) {
    QTemporaryFile log;
    if (!log.open()) return -1;
    const QByteArray program = QFile::encodeName(QCoreApplication::applicationFilePath());
    // Everything the child needs is made before fork: after it, only
    // async-signal-safe calls.
    QList<QByteArray> environment;
    for (char** e = environ; *e; ++e)
        if (!QByteArray(*e).startsWith(QByteArray(kVariable) + '=')) environment.append(*e);
    environment.append(QByteArray(kVariable) + '=' + name);
    std::vector<char*> envp;
    for (QByteArray& e : environment)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    char* argv[] = {const_cast<char*>(program.constData()), nullptr};
    const int fd = log.handle();

    const pid_t pid = ::fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        ::dup2(fd, STDOUT_FILENO);
        ::dup2(fd, STDERR_FILENO);
        ::execve(argv[0], argv, envp.data());
        ::_exit(127);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    if (output) {
        QFile read(log.fileName());
        if (read.open(QIODevice::ReadOnly)) *output = QString::fromLocal8Bit(read.readAll());
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace ChildScenario

// Defines a scenario body: ZL_CHILD_SCENARIO(name) { ...; return 0; }
#define ZL_CHILD_SCENARIO(name)                                                                                        \
    static int name##Scenario(int argc, char** argv);                                                                  \
    [[maybe_unused]] static const bool name##Registered = ChildScenario::add(#name, name##Scenario);                   \
    static int name##Scenario([[maybe_unused]] int argc, [[maybe_unused]] char** argv)
