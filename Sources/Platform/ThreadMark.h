#pragma once

namespace Platform {

// A mark a caller holds on its own thread around a call, telling the code
// it calls something about the work without a parameter through every layer
// between. Nests; `Tag` tells marks apart.
template <typename Tag>
class ThreadMark {
public:
    ThreadMark() { ++depth(); }
    ~ThreadMark() { --depth(); }
    ThreadMark(const ThreadMark&) = delete;
    ThreadMark& operator=(const ThreadMark&) = delete;

    // Whether one lives on this thread.
    static bool here() { return depth() > 0; }

private:
    static int& depth() {
        thread_local int held = 0;
        return held;
    }
};

} // namespace Platform
