#pragma once

#include "Platform/ThreadMark.h"

namespace Platform {

// While one lives on a thread, the images that thread hands the text
// recogniser come now and then, not in a run (a watch reads its pane once,
// then small changes): a large one is read on the threads whose engines
// are started and at most one more, since a cold engine's start costs
// about what it saves on one image, and its memory. Held around a
// recognition call on the calling thread; nests.
using OccasionalImages = ThreadMark<struct OccasionalImagesTag>;

} // namespace Platform
