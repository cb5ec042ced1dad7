#pragma once

// A hand-over between threads that happens inside a library the thread
// checker cannot see into (Qt's thread pool queues a task under a lock of
// its own) made visible to it: `handOver(&key)` on the giving thread once
// everything handed over is written, `takeOver(&key)` on the taking thread
// before anything handed over is read. Nothing in other builds.

#if defined(__SANITIZE_THREAD__)
#define ZL_THREAD_CHECK 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define ZL_THREAD_CHECK 1
#endif
#endif

#ifdef ZL_THREAD_CHECK
#include <sanitizer/tsan_interface.h>
#endif

namespace ThreadCheck {

inline void handOver([[maybe_unused]] const void* key) {
#ifdef ZL_THREAD_CHECK
    __tsan_release(const_cast<void*>(key));
#endif
}

inline void takeOver([[maybe_unused]] const void* key) {
#ifdef ZL_THREAD_CHECK
    __tsan_acquire(const_cast<void*>(key));
#endif
}

} // namespace ThreadCheck
