#pragma once

#include <QDateTime>

namespace Platform {

// Where the program reads time. Everything that measures durations uses
// monotonic(); everything that stamps a calendar date uses now().
class Clock {
public:
    virtual ~Clock() = default;
    // Seconds on a monotonic scale with an arbitrary origin.
    virtual double monotonic() const = 0;
    // Wall-clock date and time (UTC-based QDateTime).
    virtual QDateTime now() const = 0;
};

// The current clock (the installed platform services' one).
Clock& clock();

} // namespace Platform
