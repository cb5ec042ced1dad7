#pragma once

#include <QString>

// Where the build put the program under test. Defined in one file so that
// the build folder's path reaches only that file's compile line: every
// other test file then compiles the same in any clone and hits the cache.
const char* appPathBytes();

inline QString appPath() { return QString::fromLocal8Bit(appPathBytes()); }
