// Feeds arbitrary AT-SPI answers (another application's roles, states and
// caret extents, each any number its toolkit likes) through their reading in
// the program's terms. A password field always reads as one and as a text
// field, every role has a name, and the caret is a rectangle without width
// at a place that exists. Crashes, sanitizer reports (an overflow among
// them) and broken invariants abort.
#include <QString>

#include <fuzzer/FuzzedDataProvider.h>

#include <atspi/atspi-constants.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "Platform/Linux/AtspiTerms.h"

namespace AtspiTerms = Platform::Linux::AtspiTerms;

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

int coordinate(FuzzedDataProvider& in) {
    switch (in.ConsumeIntegralInRange<int>(0, 3)) {
    case 0: return in.ConsumeIntegral<int>();
    case 1: return std::numeric_limits<int>::max() - in.ConsumeIntegralInRange<int>(0, 4);
    case 2: return std::numeric_limits<int>::min() + in.ConsumeIntegralInRange<int>(0, 4);
    default: return in.ConsumeIntegralInRange<int>(-4, 4000);
    }
}

std::optional<AtspiTerms::PixelRect> extents(FuzzedDataProvider& in) {
    if (in.ConsumeBool()) return std::nullopt;
    return AtspiTerms::PixelRect{coordinate(in), coordinate(in), coordinate(in), coordinate(in)};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const int role = in.ConsumeBool() ? in.ConsumeIntegralInRange<int>(-2, ATSPI_ROLE_LAST_DEFINED + 2)
                                      : in.ConsumeIntegral<int>();
    AtspiTerms::RoleFacts facts{role, in.ConsumeBool(), in.ConsumeBool(), in.ConsumeBool()};
    const QString name = AtspiTerms::roleName(facts);
    if (!name.startsWith(QLatin1String("AX")) || name.size() < 4) fail("a role without a name");
    if (AtspiTerms::isPasswordRole(role) && name != QLatin1String("AXTextField"))
        fail("a password field reads as something else");
    if (AtspiTerms::isPasswordRole(role) != (role == ATSPI_ROLE_PASSWORD_TEXT)) fail("another role reads as a password");
    if (AtspiTerms::isWindowRole(role) && name != QLatin1String("AXWindow")) fail("a window role names no window");

    const auto atCaret = extents(in);
    const auto before = extents(in);
    if (const auto caret = AtspiTerms::caretRect(atCaret, before)) {
        if (caret->width != 0 || caret->height <= 0) fail("a caret with width or without height");
        const bool fromCaret = atCaret && atCaret->height > 0 && atCaret->width >= 0;
        const auto& from = fromCaret ? *atCaret : *before;
        if (caret->y != from.y || caret->height != from.height) fail("a caret off its character's line");
        if (fromCaret && caret->x != from.x) fail("a caret off its character");
        if (!fromCaret && caret->x < from.x) fail("a caret before the character it follows");
    }
    return 0;
}
