#pragma once

#include <QHash>
#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <optional>

#include "Zephlet/Painting/PaintStyle.h"
#include "Zephlet/Scene/Segment.h"
#include "Zephlet/Scene/WatchedWindow.h"

// The interfaces the watch paints through. They live with the painting so
// the watch reaches the painting and never the reverse.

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

// Keeps the painting out of the parts other windows cover.
class CoverPainting {
public:
    virtual ~CoverPainting() = default;
    virtual void cover(const QList<QRectF>& rects, const WatchedWindow& window) = 0;
};
