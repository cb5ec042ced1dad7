#include "Zephlet/Watch/FramePicture.h"

#include <QImage>

#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <thread>
#include <utility>
#include <vector>

#include "Zephlet/Watch/BgraView.h"

namespace {

constexpr std::size_t kMB = std::size_t(1) << 20;

// Whether any page of [start, start + bytes) is still mapped.
bool mapped(const void* start, std::size_t bytes) {
    std::vector<unsigned char> pages((bytes + 4095) / 4096);
    for (std::size_t i = 0; i < pages.size(); ++i) {
        unsigned char resident = 0;
        void* page = const_cast<std::uint8_t*>(static_cast<const std::uint8_t*>(start) + i * 4096);
        if (mincore(page, 4096, &resident) == 0) return true;
    }
    return false;
}

TEST(FramePictureTest, HugePagesOnlyWhereLittleOfThemIsUnused) {
    struct Case {
        std::size_t bytes;
        std::size_t huge;
    };
    const Case cases[] = {
        {0, 0},
        {400 * 300 * 4, 0},          // a small window: the allocator's memory
        {2 * kMB - 4, 0},            // just under one huge page
        {2 * kMB, 2 * kMB},          // exactly one
        {1920 * 1080 * 4, 8 * kMB},  // 7.9 MB: the fourth page mostly used
        {1280 * 800 * 4, 4 * kMB},   // 3.9 MB
        {1000 * 600 * 4, 2 * kMB},   // 2.3 MB: the rest on small pages
        {3840 * 2160 * 4, 32 * kMB}, // 31.6 MB
        {5 * kMB, 6 * kMB},          // half a page left: still worth it
        {5 * kMB - 1, 4 * kMB},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FramePicture::hugeBytes(c.bytes), c.huge) << c.bytes << " bytes";
}

TEST(FramePictureTest, PicturesOfEverySizeHoldTheirPixelsAndLargeOnesLeaveNoMemoryBehind) {
    for (const QSize size : {QSize(1, 1), QSize(400, 300), QSize(1000, 600), QSize(1920, 1080), QSize(723, 2900)}) {
        SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height());
        QImage image = FramePicture::blank(size.width(), size.height());
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.format(), QImage::Format_RGB32);
        EXPECT_EQ(image.size(), size);
        EXPECT_EQ(image.bytesPerLine(), size.width() * 4);
        const std::size_t bytes = std::size_t(image.sizeInBytes());
        const bool large = FramePicture::hugeBytes(bytes) > 0;
        if (large) {
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(image.constBits()) % FramePicture::kHugePage, 0u);
        }
        // Every byte can be written and read back, through another copy
        // of the image too (shared, never copied behind the caller's back).
        for (int y = 0; y < size.height(); ++y)
            std::memset(image.scanLine(y), y & 0xff, std::size_t(size.width()) * 4);
        QImage shared = image;
        EXPECT_EQ(shared.constBits(), image.constBits());
        EXPECT_EQ(shared.pixel(size.width() - 1, size.height() - 1) & 0xffffff,
                  std::uint32_t(((size.height() - 1) & 0xff) * 0x010101));
        const void* memory = image.constBits();
        image = QImage();
        if (large) {
            EXPECT_TRUE(mapped(memory, bytes)) << "dropped while a copy still held it";
        }
        // The last copy let go on another thread (as frames are): the
        // memory is gone at once.
        std::thread([held = std::move(shared)]() mutable { held = QImage(); }).join();
        if (large) {
            EXPECT_FALSE(mapped(memory, bytes));
        }
    }
    EXPECT_TRUE(FramePicture::blank(0, 10).isNull());
    EXPECT_TRUE(FramePicture::blank(10, -1).isNull());
}

TEST(FramePictureTest, AWholeWindowCopiedFromASampleIsOpaqueAndExact) {
    // A sample as the X server leaves it: rows longer than the pixels, the
    // fourth byte undefined.
    const int w = 1920, h = 1080;
    const qsizetype stride = qsizetype(w) * 4 + 64;
    std::vector<std::uint8_t> sample(std::size_t(stride) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = sample.data() + qsizetype(y) * stride + qsizetype(x) * 4;
            p[0] = std::uint8_t(x), p[1] = std::uint8_t(y), p[2] = std::uint8_t(x + y), p[3] = std::uint8_t(x * 7);
        }
    const QImage picture = BgraView{sample.data(), w, h, stride}.copy();
    ASSERT_EQ(picture.size(), QSize(w, h));
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(picture.constBits()) % FramePicture::kHugePage, 0u);
    for (const QPoint at : {QPoint(0, 0), QPoint(w - 1, 0), QPoint(0, h - 1), QPoint(w - 1, h - 1), QPoint(777, 555)})
        EXPECT_EQ(picture.pixel(at),
                  qRgba(std::uint8_t(at.x() + at.y()), std::uint8_t(at.y()), std::uint8_t(at.x()), 255))
            << at.x() << "," << at.y();
}

} // namespace
