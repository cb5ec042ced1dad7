#pragma once

#include <QImage>

#include <cstddef>

// Memory for the watch's full-window pictures. A 1920 x 1080 picture is
// 8 MB, and each frame needs a fresh one while the previous frames are
// still held: memory from the allocator comes as fresh small pages, and
// faulting in two thousand of them cost more than the copy itself. Large
// pictures are mapped on their own, aligned so the kernel may back them
// with huge pages (four faults instead of two thousand), and go straight
// back to the kernel when the last copy of the image is dropped, on
// whichever thread that happens, so nothing stays resident between frames.
namespace FramePicture {

// Pictures of at least this many bytes get a mapping of their own.
inline constexpr std::size_t kHugePage = std::size_t(2) << 20;

// An RGB32 image of the size with undefined pixels (the caller fills every
// one); a null image when the size is empty or memory is short.
QImage blank(int width, int height);

// How many bytes of a picture of `bytes` are offered as huge pages: whole
// huge pages, the last one only when less than half of it would be unused
// (a mostly unused huge page would be resident for nothing). Zero for a
// picture below one huge page.
std::size_t hugeBytes(std::size_t bytes);

} // namespace FramePicture
