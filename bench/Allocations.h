#pragma once

// Every allocation of the benchmark program is counted (Allocations.cpp
// replaces the global operator new), so a benchmark can report how many
// its loop made.
long allocationCount();
