#include "Zephlet/Core/LaunchArguments.h"

#include <QCoreApplication>

#include <mutex>

namespace LaunchArguments {

namespace {
std::mutex gMutex;
std::optional<QStringList> gOverride;
} // namespace

QStringList current() {
    {
        std::lock_guard lock(gMutex);
        if (gOverride) return *gOverride;
    }
    if (!QCoreApplication::instance()) return {};
    QStringList all = QCoreApplication::arguments();
    if (!all.isEmpty()) all.removeFirst();
    return all;
}

void setForTesting(std::optional<QStringList> arguments) {
    std::lock_guard lock(gMutex);
    gOverride = std::move(arguments);
}

bool contains(const QStringList& arguments, const QString& name) { return arguments.contains(name); }

std::optional<QString> valueAfter(const QStringList& arguments, const QString& name) {
    const qsizetype at = arguments.indexOf(name);
    if (at < 0 || at + 1 >= arguments.size()) return std::nullopt;
    return arguments.at(at + 1);
}

} // namespace LaunchArguments
