#pragma once

#include "Platform/ThreadMark.h"

namespace Platform {

// While one lives on a thread, the images that thread hands the text
// recogniser are stacks of line crops: lines one under another on white,
// blank bands between them, each line to be read on its own. An engine may
// then read bands of such an image apart, at once. Held around a
// recognition call on the calling thread; nests.
using LinesApart = ThreadMark<struct LinesApartTag>;

} // namespace Platform
