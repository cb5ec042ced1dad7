#pragma once

#include <QHash>
#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

#include "Foundation/Async.h"
#include "Zephlet/Watch/Frame.h"
#include "Zephlet/Watch/PaintStyle.h"
#include "Zephlet/Watch/Segment.h"
#include "Zephlet/Watch/WatchedWindow.h"

// The interfaces the parts of the watch exchange values through. Each is
// implemented by one real class and, where the watch session can do
// without it, a null object (NullWatch.h).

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

// Paints translations over a watched window. Called on the main thread.
class Painting {
public:
    virtual ~Painting() = default;
    // `translations` maps segment ids to translated text.
    virtual void paint(const QList<Segment>& segments, const QHash<QString, QString>& translations,
                       const WatchedWindow& window, const PaintStyle& style) = 0;
    // Hides the painted blocks of these segment ids.
    virtual void hide(const QStringList& ids) = 0;
    virtual void hideAll() = 0;
    // The window moved; the painting follows it.
    virtual void move(const WatchedWindow& window) = 0;
    // Removes everything painted, for all windows.
    virtual void stop() = 0;
    // Shows what the watch is doing over `area` (image space, points) or,
    // when absent, over the whole selection.
    virtual void progress(WatchProgress progress, const std::optional<QRectF>& area, const WatchedWindow& window) = 0;
    // Marks segments whose translation is pending and those that are unsure.
    virtual void marks(const QStringList& pending, const QStringList& unsure, const WatchedWindow& window) = 0;
};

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

// Keeps the painting out of the parts other windows cover.
class CoverPainting {
public:
    virtual ~CoverPainting() = default;
    virtual void cover(const QList<QRectF>& rects, const WatchedWindow& window) = 0;
};
