// Feeds arbitrary window rectangles (what another application reports over
// AT-SPI, against the window list's frames) through the learning of its
// units. Whatever they are, the answer is none or a ratio a toolkit could
// scale by, and the same rectangles in another order give the same kind
// of answer. Crashes, sanitizer reports and broken invariants abort.
#include <QList>
#include <QRectF>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "Platform/Linux/AtspiScale.h"

namespace AtspiScale = Platform::Linux::AtspiScale;

namespace {

[[noreturn]] void fail(const char* what, double ratio) {
    std::fprintf(stderr, "invariant broken: %s (%g)\n", what, ratio);
    std::abort();
}

// A rectangle from eight bytes: places and sizes as AT-SPI's 32-bit
// integers (negative, zero, huge), or small ones near each other.
QRectF rectangle(const std::uint8_t* p) {
    const auto value = [&](int k) {
        const std::int16_t raw = std::int16_t(p[2 * k] | p[2 * k + 1] << 8);
        return p[0] & 0x80 ? double(raw) * 65536.0 + raw : double(raw % 2048);
    };
    return QRectF(value(0), value(1), value(2), value(3));
}

void check(const std::optional<double>& ratio) {
    if (ratio && !(std::isfinite(*ratio) && *ratio >= 0.2 && *ratio <= 5.0)) fail("a ratio no toolkit scales by", *ratio);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::size_t reportedCount = data[0] % 5;
    QList<QRectF> reported;
    QList<AtspiScale::ListedWindow> listed;
    std::size_t at = 1;
    for (; at + 8 <= size && std::size_t(reported.size()) < reportedCount; at += 8)
        reported.append(rectangle(data + at));
    for (; at + 16 <= size && listed.size() < 6; at += 16)
        listed.append({rectangle(data + at), data[at + 8] & 1 ? QRectF() : rectangle(data + at + 8)});
    const std::optional<double> ratio = AtspiScale::reportedPerQtUnit(reported, listed);
    check(ratio);
    // The windows listed in another order: still a sane answer.
    QList<AtspiScale::ListedWindow> reversed(listed.rbegin(), listed.rend());
    QList<QRectF> reportedReversed(reported.rbegin(), reported.rend());
    check(AtspiScale::reportedPerQtUnit(reportedReversed, reversed));
    // Nothing reported or nothing listed: nothing learned.
    if (AtspiScale::reportedPerQtUnit({}, listed) || AtspiScale::reportedPerQtUnit(reported, {}))
        fail("a ratio learned from one side alone", 0);
    return 0;
}
