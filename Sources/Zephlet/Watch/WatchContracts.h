#pragma once

#include <QList>
#include <QRectF>
#include <QString>

#include <functional>

#include "Zephlet/Painting/PaintingContracts.h"
#include "Zephlet/Reading/ReadingContract.h"
#include "Zephlet/Scene/Frame.h"
#include "Zephlet/Scene/WatchedWindow.h"

// The interfaces the parts of the watch exchange values through. Each is
// implemented by one real class and, where the watch session can do
// without it, a null object (NullWatch.h). The reader's and the painting's
// interfaces live with them (ReadingContract.h, PaintingContracts.h).

// Delivers captured frames of one window.
class Frames {
public:
    virtual ~Frames() = default;
    virtual std::function<void(const Frame&)>& onFrame() = 0;
    virtual std::function<void(const QString& message)>& onFailure() = 0;
    virtual void start(const WatchedWindow& window) = 0;
    virtual void stop() = 0;
};

// Follows the watched window's moves. Frames are global screen points
// (origin bottom left, y up).
class WindowTracking {
public:
    virtual ~WindowTracking() = default;
    virtual std::function<void(const QRectF& frame)>& onMoved() = 0;
    virtual std::function<void(const QRectF& frame)>& onMoveEnded() = 0;
    virtual std::function<void()>& onHidden() = 0;
    virtual std::function<void()>& onGone() = 0;
    virtual void start(const WatchedWindow& window) = 0;
    virtual void stop() = 0;
};

// What covers a watched window: other windows over parts of it (image
// space, points), nothing, or all of it.
struct WindowCover {
    enum class Kind { partly, clear, full };
    Kind kind = Kind::clear;
    // The covered parts when `kind` is partly.
    QList<QRectF> rects;

    bool operator==(const WindowCover&) const = default;
};

// Watches which parts of the window other windows cover.
class CoverWatching {
public:
    virtual ~CoverWatching() = default;
    virtual std::function<void(const WindowCover&)>& onChange() = 0;
    virtual void start(const WatchedWindow& window) = 0;
    virtual void moved(const WatchedWindow& window) = 0;
    virtual void stop() = 0;
};
