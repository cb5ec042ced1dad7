// Feeds arbitrary bytes (what another program put on the clipboard) through
// the clipboard-image check, under the image types the clipboard offers.
// Crashes, sanitizer reports and broken invariants abort.
#include <QByteArray>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "Platform/Pasteboard.h"
#include "Zephlet/Screen/CaptureOutput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    Platform::MemoryPasteboard board;
    for (const char* type : {"image/png", "image/bmp", "image/jpeg"}) {
        board.setContents({{QString::fromLatin1(type), bytes}});
        const CaptureOutput::ClipboardCapture got = CaptureOutput::clipboardCapture(board);
        if (!got.capture) continue;
        const QImage& image = got.capture->image;
        const double scale = got.capture->scale;
        // Only a real, bounded image comes out, at a sane scale.
        if (image.isNull() || image.width() <= 0 || image.height() <= 0 ||
            qint64(image.width()) * image.height() > CaptureOutput::kClipboardPixelLimit || !std::isfinite(scale) ||
            scale < 1 || got.refusal != CaptureOutput::ClipboardRefusal::none) {
            std::fprintf(stderr, "bad capture: %dx%d at %f\n", image.width(), image.height(), scale);
            std::abort();
        }
    }
    return 0;
}
