/*
 * Allocates picture memory, either from QImage itself or, from one huge page upwards, as an
 * anonymous mapping that the image owns. When the mapping or its record cannot be had, blank()
 * falls back to an ordinary QImage.
 */
#include "Zephlet/Watch/FramePicture.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <sys/mman.h>

namespace FramePicture {

namespace {

struct Mapping {
    void* start = nullptr;
    std::size_t length = 0;
};

// The image's cleanup function: `info` is the `Mapping` made in blank(), freed together with its
// pages.
void unmap(void* info) {
    auto* mapping = static_cast<Mapping*>(info);
    munmap(mapping->start, mapping->length);
    delete mapping;
}

std::size_t roundedUp(std::size_t bytes, std::size_t unit) { return (bytes + unit - 1) / unit * unit; }

} // namespace

// A 1920 x 1080 picture has 8294400 bytes: three whole huge pages and 2002944 bytes over, more
// than half a page, so four are offered. With 2.5 MB only the first 2 MB are.
std::size_t hugeBytes(std::size_t bytes) {
    if (bytes < kHugePage) return 0;
    const std::size_t whole = bytes / kHugePage * kHugePage;
    return bytes - whole >= kHugePage / 2 ? whole + kHugePage : whole;
}

QImage blank(int width, int height) {
    if (width <= 0 || height <= 0) return {};
    const qsizetype stride = qsizetype(width) * 4;
    const std::size_t bytes = std::size_t(stride) * std::size_t(height);
    const std::size_t huge = hugeBytes(bytes);
    if (huge == 0) return QImage(width, height, QImage::Format_RGB32);

    // Mapped one huge page longer than needed, then cut to an aligned start.
    const std::size_t length = std::max(roundedUp(bytes, 4096), huge);
    // mmap promises only small page alignment. The spare huge page ensures an aligned start with
    // `length` bytes behind it, and both ends left over are unmapped below.
    const std::size_t reserved = length + kHugePage;
    void* raw = mmap(nullptr, reserved, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return QImage(width, height, QImage::Format_RGB32);
    const auto base = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = roundedUp(base, kHugePage);
    if (aligned > base) munmap(raw, aligned - base);
    const std::size_t after = base + reserved - (aligned + length);
    if (after > 0) munmap(reinterpret_cast<void*>(aligned + length), after);
    void* start = reinterpret_cast<void*>(aligned);
#ifdef MADV_HUGEPAGE
    // Only advice: where the kernel has no huge page to give, small pages
    // serve as before.
    madvise(start, huge, MADV_HUGEPAGE);
#endif
    auto* mapping = new (std::nothrow) Mapping{start, length};
    if (!mapping) {
        munmap(start, length);
        return QImage(width, height, QImage::Format_RGB32);
    }
    QImage image(static_cast<uchar*>(start), width, height, stride, QImage::Format_RGB32, unmap, mapping);
    // A null image holds no memory, so the mapping has to be released here.
    if (image.isNull()) unmap(mapping);
    return image;
}

} // namespace FramePicture
