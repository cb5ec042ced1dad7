// Feeds arbitrary screens (a capture is other programs' drawing) through
// the cutting of a page into pieces read at once: blocks of text-like
// stripes on a background, with noise, at any gutter, reading scale and
// piece size. Every piece must lie inside the image and its pane, no two
// pieces may overlap (a pixel read twice is a line read twice), and the
// helpers' answers must keep their own promises. Crashes, sanitizer
// reports and broken invariants abort.
#include <QList>
#include <QRect>
#include <QSize>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "Platform/Linux/PageCuts.h"

namespace PageCuts = Platform::Linux::PageCuts;

namespace {

[[noreturn]] void fail(const char* what, int a = 0, int b = 0) {
    std::fprintf(stderr, "invariant broken: %s (%d, %d)\n", what, a, b);
    std::abort();
}

// Header: width, height, background, gutter, reading scale, piece size,
// noise. Then blocks of five bytes: left, top, width, height, and the
// stripe pattern (period and ink) drawn inside.
constexpr std::size_t kHeader = 8;
constexpr std::size_t kBlock = 5;

std::vector<std::uint8_t> drawn(const std::uint8_t* data, std::size_t size, int w, int h) {
    std::vector<std::uint8_t> grey(std::size_t(w) * std::size_t(h), data[2]);
    const std::size_t blocks = (size - kHeader) / kBlock;
    for (std::size_t b = 0; b < blocks; ++b) {
        const std::uint8_t* p = data + kHeader + b * kBlock;
        const int left = p[0] * w / 256;
        const int top = p[1] * h / 256;
        const int right = std::min(w, left + 1 + p[2] * w / 256);
        const int bottom = std::min(h, top + 1 + p[3] * h / 128);
        const int period = 2 + (p[4] & 7);
        const std::uint8_t ink = std::uint8_t(p[4] & 0x80 ? 255 - (p[4] & 0x78) : (p[4] & 0x78));
        // Glyph-like: columns of ink in rows of lines, blank rows between.
        for (int y = top; y < bottom; ++y) {
            if ((y - top) % 12 >= 8) continue;
            for (int x = left; x < right; ++x)
                if ((x - left) % period < period / 2 + ((x * 7 + y) % 3 == 0))
                    grey[std::size_t(y) * std::size_t(w) + std::size_t(x)] = ink;
        }
    }
    // Noise from the tail of the input: single pixels anywhere.
    const std::size_t tail = kHeader + blocks * kBlock;
    for (std::size_t k = tail; k + 2 < size && data[7] & 1; k += 3) {
        const std::size_t at = (std::size_t(data[k]) << 8 | data[k + 1]) % grey.size();
        grey[at] = data[k + 2];
    }
    return grey;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < kHeader) return 0;
    // Up to 256 x 192 pixels: room for panes side by side and strips, at a
    // small reading piece.
    const int w = 1 + data[0];
    const int h = 1 + (data[1] * 3) / 4;
    const int gutter = 1 + data[3] % 48;
    const double readAt = 0.25 + (data[4] % 16) * 0.25;
    const double piecePixels = 250.0 * (1 + data[5] % 64);
    const QSize imageSize(w, h);
    const QRect whole(QPoint(), imageSize);
    const std::vector<std::uint8_t> grey = drawn(data, size, w, h);

    const QList<PageCuts::Piece> cut = PageCuts::cut(grey, imageSize, gutter, readAt, piecePixels);
    // An image small enough to read whole is one piece: all of it.
    if (double(w) * h * readAt * readAt < 2 * piecePixels &&
        (cut.size() != 1 || cut.first().rect != whole || cut.first().column != whole))
        fail("a small image was not read whole", w, h);
    for (qsizetype k = 0; k < cut.size(); ++k) {
        const PageCuts::Piece& piece = cut[k];
        if (piece.rect.isEmpty()) fail("an empty piece", piece.rect.width(), piece.rect.height());
        if (!whole.contains(piece.column)) fail("a pane outside the image", piece.column.x(), piece.column.y());
        if (!piece.column.contains(piece.rect)) fail("a piece outside its pane", piece.rect.x(), piece.rect.y());
        if (!(piece.work >= 0) || !std::isfinite(piece.work)) fail("a piece with no sane work", int(k));
        for (qsizetype j = 0; j < k; ++j)
            if (cut[j].rect.intersects(piece.rect)) fail("two pieces overlap", int(j), int(k));
    }
    const QList<QRect> rects = PageCuts::pieces(grey, imageSize, gutter, readAt, piecePixels);
    if (rects.size() != cut.size()) fail("pieces and cut disagree", int(rects.size()), int(cut.size()));
    for (qsizetype k = 0; k < rects.size(); ++k)
        if (rects[k] != cut[k].rect) fail("pieces and cut disagree on a piece", int(k));

    int after = 0;
    for (const auto& [left, right] : PageCuts::columns(grey, imageSize, gutter)) {
        if (left < after || right <= left || right > w) fail("columns out of order or outside", left, right);
        after = right;
    }
    if (const auto height = PageCuts::textHeight(grey, imageSize); height && (*height < 4 || *height > h))
        fail("a text height outside the image", *height, h);
    const std::vector<int> changes = PageCuts::columnChanges(grey, imageSize, 5);
    if (changes.size() != std::size_t(w)) fail("column changes of another width", int(changes.size()), w);
    for (const int c : changes)
        if (c < 0 || c > 5) fail("a column change count outside its cap", c);

    // Strips of an arbitrary row profile: increasing, inside the rows.
    std::vector<int> rows(static_cast<std::size_t>(h), 0);
    for (int y = 0; y < h; ++y)
        rows[std::size_t(y)] = size > kHeader ? data[kHeader + std::size_t(y) % (size - kHeader)] % 32 : 0;
    const int top = data[6];
    int last = top;
    for (const int at : PageCuts::stripCuts(rows, top, 1 + data[7] % 8, 8)) {
        if (at <= last || at >= top + h) fail("a strip cut out of order or outside", at, last);
        last = at;
    }
    // Fewer bytes than the size says: nothing read past the end.
    const std::vector<std::uint8_t> shortGrey(grey.begin(), grey.end() - 1);
    if (!PageCuts::columns(shortGrey, imageSize, gutter).isEmpty() || PageCuts::textHeight(shortGrey, imageSize) ||
        !PageCuts::columnChanges(shortGrey, imageSize, 5).empty())
        fail("a short buffer was read");
    (void)PageCuts::cut(shortGrey, imageSize, gutter, readAt, piecePixels);
    return 0;
}
