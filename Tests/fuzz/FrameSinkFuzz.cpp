// Feeds arbitrary captured pixels (another program's window, any size and
// row stride) through the frame sink twice, the second time changed, and
// the frame through the layout search. Crashes, sanitizer reports and
// broken invariants abort.
#include <QRectF>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "FuzzSupport.h"
#include "Zephlet/Watch/FrameSink.h"
#include "Zephlet/Watch/MessageArea.h"

using FuzzSupport::fail;

namespace {

void check(const std::optional<Frame>& frame, int w, int h, double scale) {
    if (!frame) return;
    const QRectF bounds(0, 0, w / scale, h / scale);
    if (frame->image.size() != QSize(w, h)) fail("frame picture of another size", QString::number(w));
    for (const QRectF& r : frame->changed)
        if (!bounds.adjusted(-0.01, -0.01, 0.01, 0.01).contains(r))
            fail("changed rectangle outside the picture", QString::number(r.x()));
    if (frame->shift && (frame->shift->dy == 0 || std::abs(frame->shift->dy) > 0.6 * h / scale + 0.01))
        fail("scroll beyond its reach", QString::number(frame->shift->dy));
    if (const auto columns = MessageArea::panes(frame->image, scale))
        for (const auto& bands : *columns)
            for (const QRectF& b : bands)
                if (!QRectF(0, 0, w, h).contains(b)) fail("band outside the picture", QString::number(b.y()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool started = (FuzzSupport::start(), true);
    (void)started;
    if (size < 4) return 0;
    const int w = data[0] % 80;
    const int h = data[1] % 64;
    // A stride may be short (a broken buffer) or padded.
    const qsizetype stride = qsizetype(w) * 4 + (int(data[2] % 8) - 2);
    const double scale = 1 + data[3] % 3;
    std::vector<std::uint8_t> pixels(std::size_t(std::max<qsizetype>(0, stride)) * std::size_t(h) + 8, 0);
    for (std::size_t k = 0; k < pixels.size(); ++k)
        pixels[k] = size > 4 ? data[4 + k % (size - 4)] : 0;
    FrameSink sink(scale, 1, QSizeF(w / scale, h / scale));
    const BgraView view{pixels.data(), w, h, stride};
    check(sink.process(view, 0), w, h, scale);
    // The same picture with rows moved up, then changed bytes.
    std::vector<std::uint8_t> moved(pixels.size(), 0);
    const int shiftRows = h ? data[1] % std::max(1, h / 2) : 0;
    if (stride > 0)
        for (int y = 0; y + shiftRows < h; ++y)
            std::copy_n(pixels.begin() + (y + shiftRows) * stride, stride, moved.begin() + y * stride);
    check(sink.process({moved.data(), w, h, stride}, 0.25), w, h, scale);
    for (std::size_t k = 0; k < moved.size(); k += 7)
        moved[k] ^= 0x5a;
    check(sink.process({moved.data(), w, h, stride}, 0.5), w, h, scale);
    Frame::isBlank(pixels.data(), qsizetype(pixels.size()), w, h);
    return 0;
}
