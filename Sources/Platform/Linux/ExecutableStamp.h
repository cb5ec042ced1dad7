#pragma once

#include <QString>

#include <optional>

namespace Platform::Linux {

// What tells one installed build of a process's program from another:
// the size and modification time of its executable, as the kernel links it
// at /proc/<pid>/exe ("<size>-<seconds>.<nanoseconds>"). Desktop programs
// here carry no version of their own that can be read without running
// something; an update replaces the file, and package managers keep the
// packaged time, so the stamp changes exactly when the program does.
// Nothing for a pid that is no process, or whose executable this user may
// not look at.
std::optional<QString> executableStamp(qint32 pid);

} // namespace Platform::Linux
