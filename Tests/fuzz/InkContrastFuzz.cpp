// Feeds arbitrary grey pixels (a window's capture is another program's
// drawing) through the contrast preparation, the line height and the
// search for faint lines. Crashes, sanitizer reports and broken invariants
// abort.
#include <QSize>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "Platform/Linux/FaintInk.h"
#include "Platform/Linux/InkContrast.h"

using Platform::Linux::InkContrast::lineHeight;
using Platform::Linux::InkContrast::prepared;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    // Up to 96 x 96 pixels: large enough for backgrounds of their own.
    const int w = 1 + data[0] % 96;
    const int h = 1 + data[1] % 96;
    const QSize imageSize(w, h);
    std::vector<std::uint8_t> grey(std::size_t(w) * h, 255);
    // Short input repeats: flat runs, like a screen's.
    for (std::size_t k = 0; k < grey.size() && size > 2; ++k)
        grey[k] = data[2 + k % (size - 2)];

    const auto out = prepared(grey, imageSize);
    if (out && out->size() != grey.size()) {
        std::fprintf(stderr, "prepared gave %zu bytes for %d x %d\n", out->size(), w, h);
        std::abort();
    }
    // Faint lines of the prepared bytes, or of the raw ones taken as
    // prepared: boxes inside the image, every marked pixel inside its line.
    const auto& faintInput = out ? *out : grey;
    const auto found = Platform::Linux::FaintInk::find(faintInput, imageSize, 4 + data[0] % 40);
    for (int k = 0; k < int(found.lineOf.size()); ++k) {
        const int line = found.lineOf[std::size_t(k)];
        if (line < -1 || line >= found.lines.size() || (line >= 0 && !found.lines[line].box.contains(k % w, k / w))) {
            std::fprintf(stderr, "pixel %d marked for line %d of %lld\n", k, line, (long long)found.lines.size());
            std::abort();
        }
    }
    for (const auto& line : found.lines)
        if (!QRect(0, 0, w, h).contains(line.box) || line.peak < 0 || line.peak > 128) {
            std::fprintf(stderr, "a faint line outside the image or with peak %d\n", line.peak);
            std::abort();
        }
    const auto stretched = Platform::Linux::FaintInk::stretched(faintInput, imageSize, found,
                                                                QList<bool>(found.lines.size(), true));
    if (stretched.size() != grey.size()) {
        std::fprintf(stderr, "stretched gave %zu bytes\n", stretched.size());
        std::abort();
    }
    if (const auto height = lineHeight(grey, imageSize); height && (*height < 4 || *height > h)) {
        std::fprintf(stderr, "line height %d in %d rows\n", *height, h);
        std::abort();
    }
    // Fewer bytes than the size says: refused, never read past the end.
    const std::vector<std::uint8_t> cut(data + 2, data + size);
    if (cut.size() < grey.size() && (prepared(cut, imageSize) || lineHeight(cut, imageSize))) {
        std::fprintf(stderr, "a short buffer was read\n");
        std::abort();
    }
    return 0;
}
