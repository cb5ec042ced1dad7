#include "Zephlet/Watch/NullWatch.h"

Task<QList<Segment>> NoReading::read(Frame, WatchedWindow, std::function<void(const QList<Segment>&)>, CancelToken) {
    // Answer on a later turn of the main loop, as a real read would.
    co_await sleepFor(0);
    co_return QList<Segment>{};
}
