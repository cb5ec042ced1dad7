#pragma once

#include <cstddef>

// Flows started with detach() that have not ended yet (main thread). A
// flow waits for a resumption the main loop delivers; the program's exit
// serves the loop until none is left, so that none is dropped half-way
// with what it holds.
std::size_t detachedTasksRunning();
