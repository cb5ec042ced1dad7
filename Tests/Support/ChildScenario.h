#pragma once

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

#include <map>
#include <optional>
#include <string>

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

// Runs a scenario in a child process; its exit status, or -1 when it did
// not finish normally. `output` receives what it printed.
inline int run(const char* name, QString* output = nullptr) {
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kVariable), QString::fromLatin1(name));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {});
    // A bound against a hung child, not a timing check.
    const bool finished = child.waitForFinished(120'000);
    if (output) *output = QString::fromLocal8Bit(child.readAll());
    if (!finished || child.exitStatus() != QProcess::NormalExit) return -1;
    return child.exitCode();
}

} // namespace ChildScenario

// Defines a scenario body: ZL_CHILD_SCENARIO(name) { ...; return 0; }
#define ZL_CHILD_SCENARIO(name)                                                                                        \
    static int name##Scenario(int argc, char** argv);                                                                  \
    [[maybe_unused]] static const bool name##Registered = ChildScenario::add(#name, name##Scenario);                   \
    static int name##Scenario([[maybe_unused]] int argc, [[maybe_unused]] char** argv)
