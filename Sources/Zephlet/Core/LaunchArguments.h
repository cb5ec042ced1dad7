#pragma once

#include <QStringList>

#include <optional>

// The command-line arguments of this run, without the program name.
namespace LaunchArguments {

QStringList current();
// Replaces the arguments for a test; nothing restores the real ones.
void setForTesting(std::optional<QStringList> arguments);

// Whether an argument equals `name` exactly (arguments are matched whole).
bool contains(const QStringList& arguments, const QString& name);
// The argument after the first one equal to `name`, when there is one.
std::optional<QString> valueAfter(const QStringList& arguments, const QString& name);

} // namespace LaunchArguments
