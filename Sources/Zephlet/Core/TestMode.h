#pragma once

// True inside the test program. The event log and the usage counters stay
// silent there, so tests never write the user's files by accident; tests of
// those parts switch it off for their own scope.
namespace TestMode {
bool isActive();
void setActive(bool active);
} // namespace TestMode
