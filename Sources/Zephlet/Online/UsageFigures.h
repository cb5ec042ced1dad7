#pragma once

#include <QtGlobal>

#include <limits>

// Character counts of online use as the relay reports them and the program
// adds them up. The relay is not trusted: a count past any real allowance
// is no count at all, and sums saturate instead of wrapping.
namespace UsageFigures {

// Far beyond any daily or monthly allowance, and small enough that the
// counts of a whole reply add up without overflow.
constexpr qint64 kMost = 1'000'000'000'000;

// A count the relay may sensibly report: from 0 to kMost.
constexpr bool plausible(qint64 count) { return count >= 0 && count <= kMost; }

// a + b, held at the ends of the 64-bit range instead of wrapping.
constexpr qint64 add(qint64 a, qint64 b) {
    qint64 sum = 0;
    if (!__builtin_add_overflow(a, b, &sum)) return sum;
    return b > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
}

// a − b, held the same way.
constexpr qint64 subtract(qint64 a, qint64 b) {
    qint64 difference = 0;
    if (!__builtin_sub_overflow(a, b, &difference)) return difference;
    return b < 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
}

// 2 × a, held the same way.
constexpr qint64 twice(qint64 a) { return add(a, a); }

} // namespace UsageFigures
