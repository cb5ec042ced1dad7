#pragma once

namespace Platform {

// While one lives on a thread, the images that thread hands the text
// recogniser are stacks of line crops: lines one under another on white,
// blank bands between them, each line to be read on its own. An engine may
// then read bands of such an image apart, at once. Held around a
// recognition call on the calling thread; nests.
class LinesApart {
public:
    LinesApart() { ++depth(); }
    ~LinesApart() { --depth(); }
    LinesApart(const LinesApart&) = delete;
    LinesApart& operator=(const LinesApart&) = delete;

    // Whether one lives on this thread.
    static bool here() { return depth() > 0; }

private:
    static int& depth() {
        thread_local int held = 0;
        return held;
    }
};

} // namespace Platform
