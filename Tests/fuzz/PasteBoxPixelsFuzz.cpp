// Feeds arbitrary pixels (a chat window's capture is another program's
// drawing) through the paste box's pixel tests: the outline search with any
// probe column, the empty test, the draft's end and the learning, over
// areas that may miss the bitmap. Crashes, sanitizer reports and broken
// invariants abort.
#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "Zephlet/PasteBox/PasteBoxAnalysis.h"
#include "Zephlet/PasteBox/PasteBoxCalibration.h"
#include "Zephlet/PasteBox/PasteBoxPixels.h"

using namespace PasteBox;

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 8) return 0;
    // Up to 160 x 120 pixels; short input repeats (flat runs, like a screen).
    const int w = 1 + data[0] % 160;
    const int h = 1 + data[1] % 120;
    const int probe = int(std::int8_t(data[2])) * 3 + w / 2;
    const double scale = 1 + data[3] % 3;
    const QRectF area(int(std::int8_t(data[4])), int(std::int8_t(data[5])), data[6] % 200, data[7] % 140);
    QByteArray rgba(qsizetype(w) * h * 4, '\0');
    for (qsizetype k = 0; k < rgba.size(); ++k) rgba[k] = char(size > 8 ? data[8 + std::size_t(k) % (size - 8)] : 0);
    const auto pixels = Pixels::fromBytes(w, h, rgba);
    if (!pixels) fail("pixels of a fitting size were refused");

    for (const Profile& profile : profiles()) {
        for (const auto& found : {findBorder(*pixels, *profile.border, probe), findBorder(*pixels, *profile.border)})
            if (found && !pixels->bounds().contains(*found)) fail("an outline outside the bitmap");
        (void)isEmpty(*pixels, area, profile);
        const InkSample sample = inkSample(*pixels, area, profile, 3);
        if (sample.count < sample.first.size()) fail("more samples named than counted");
        if (const auto end = draftEnd(*pixels, area, profile, scale); end && end->top > end->bottom)
            fail("a line that ends above its start");
        const Calibration learned = learn(*pixels, area, profile, scale, data[0] & 1);
        if (learned.caretWidth && (*learned.caretWidth < 1 || *learned.caretWidth > 3))
            fail("a caret width outside 1 to 3 points");
    }
    return 0;
}
