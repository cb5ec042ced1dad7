// Feeds arbitrary pixels (a screen, a clipboard picture, a window: anything
// once decoded) through the whole reading and painting path: the real
// recogniser reads them as a capture is read, as whole pages, lines read
// again, votes and paragraphs; each paragraph's text comes back "translated"
// (reversed, with its kept pieces' placeholders) and is laid out as paint
// blocks and drawn over the picture. Starting after decoding lets every
// input reach the reader; the decoders themselves are another program's.
// Crashes, sanitizer reports and broken invariants abort.
#include <QApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "Platform/Platform.h"
#include "Zephlet/Core/Log.h"
#include "Zephlet/Core/TestMode.h"
#include "Zephlet/Painting/PaintDrawing.h"
#include "Zephlet/Painting/PaintLayout.h"
#include "Zephlet/Painting/PaintText.h"
#include "Zephlet/Reading/BandReading.h"

namespace {

[[noreturn]] void fail(const char* what, double value) {
    std::fprintf(stderr, "invariant broken: %s (%g)\n", what, value);
    std::abort();
}

bool finite(const QRectF& r) {
    return std::isfinite(r.x()) && std::isfinite(r.y()) && std::isfinite(r.width()) && std::isfinite(r.height());
}

// The picture: a header of size and kind, then pixels, repeated to fill it
// (so a short input still makes a picture worth reading: stripes, blocks).
QImage picture(const std::uint8_t* data, std::size_t size) {
    const int width = 8 + data[0] % 193;
    const int height = 8 + data[1] % 113;
    const bool grey = data[2] & 1;
    const std::uint8_t* pixels = data + 3;
    const std::size_t count = size - 3;
    QImage image(width, height, grey ? QImage::Format_Grayscale8 : QImage::Format_RGB32);
    if (image.isNull()) return image;
    std::size_t at = 0;
    for (int y = 0; y < height; ++y) {
        uchar* line = image.scanLine(y);
        const int bytes = grey ? width : width * 4;
        for (int x = 0; x < bytes; ++x) {
            line[x] = count ? pixels[at % count] : 0xFF;
            ++at;
        }
    }
    return image;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool ready = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        TestMode::setActive(true);
        static int argc = 1;
        static char name[] = "fuzz";
        static char* argv[] = {name, nullptr};
        new QApplication(argc, argv);
        Platform::Services::install(Platform::makeDefaultServices());
        PaintFont::setFamilyForTesting(QStringLiteral("DejaVu Sans"));
        Log::setSink([](const QString&, const Log::Fields&) {});
        return true;
    }();
    (void)ready;
    if (size < 3) return 0;
    const QImage image = picture(data, size);
    if (image.isNull()) return 0;
    const double scale = data[2] & 2 ? 2.0 : 1.0;

    const ReadingOCR::BandRead read = ReadingOCR::readBands(image, scale, ReadingOCR::wholeImageBand(image.size()),
                                                            std::nullopt, ReadingTuning::capture(), [] { return false; });
    QHash<QString, QString> translations;
    for (const Segment& s : read.segments) {
        if (!finite(s.frame) || s.frame.width() < 0 || s.frame.height() < 0) fail("a segment's frame", s.frame.width());
        QString t = s.text;
        std::reverse(t.begin(), t.end());
        for (qsizetype k = 0; k < s.keep.size(); ++k) t += QStringLiteral(" ⟦%1⟧").arg(k + 1);
        translations.insert(s.id, t);
    }
    const QSizeF content(image.width() / scale, image.height() / scale);
    const QList<PaintBlock> blocks = PaintLayout::layout(read.segments, translations, content);
    QImage canvas = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&canvas);
    painter.scale(scale, scale);
    for (const PaintBlock& b : blocks) {
        if (!(b.fontSize > 0) || !std::isfinite(b.fontSize)) fail("a block's font size", b.fontSize);
        if (!finite(b.rect)) fail("a block's place", b.rect.x());
        PaintDrawing::block(painter, b, 1.0 / scale);
        PaintDrawing::text(painter, b);
    }
    return 0;
}
