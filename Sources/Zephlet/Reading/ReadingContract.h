#pragma once

#include <QList>

#include <functional>

#include "Foundation/Async.h"
#include "Zephlet/Scene/Frame.h"
#include "Zephlet/Scene/Segment.h"
#include "Zephlet/Scene/WatchedWindow.h"

// The interface the watch reads frames through. It lives with the reader
// so the watch reaches the reader and never the reverse.

// Reads the changed text of a frame.
class Reading {
public:
    virtual ~Reading() = default;
    // Called on the main thread; `partial` is called there zero or more
    // times with segments already read; the result is the complete list.
    // A cancelled token ends the read with Cancelled.
    virtual Task<QList<Segment>> read(Frame frame, WatchedWindow window,
                                      std::function<void(const QList<Segment>&)> partial, CancelToken token = {}) = 0;
};
