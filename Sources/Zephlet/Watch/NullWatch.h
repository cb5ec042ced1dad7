#pragma once

#include "Zephlet/Watch/WatchContracts.h"

// What the watch session uses in place of a missing reader, painter or
// frame source.

// Reads nothing: returns an empty list on the main thread, never calls
// `partial`.
class NoReading final : public Reading {
public:
    Task<QList<Segment>> read(Frame frame, WatchedWindow window, std::function<void(const QList<Segment>&)> partial,
                              CancelToken token = {}) override;
};

// Paints nothing.
class NoPainting : public Painting {
public:
    void paint(const QList<Segment>&, const QHash<QString, QString>&, const WatchedWindow&,
               const PaintStyle&) override {}
    void hide(const QStringList&) override {}
    void hideAll() override {}
    void move(const WatchedWindow&) override {}
    void stop() override {}
    void progress(WatchProgress, const std::optional<QRectF>&, const WatchedWindow&) override {}
    void marks(const QStringList&, const QStringList&, const WatchedWindow&) override {}
};

// Delivers no frames: keeps the callbacks it is given and never calls them.
class NoFrames : public Frames {
public:
    std::function<void(const Frame&)>& onFrame() override { return m_onFrame; }
    std::function<void(const QString&)>& onFailure() override { return m_onFailure; }
    void start(const WatchedWindow&) override {}
    void stop() override {}

private:
    std::function<void(const Frame&)> m_onFrame;
    std::function<void(const QString&)> m_onFailure;
};

// Reports no covers: the watched window always counts as uncovered.
class NoCovers final : public CoverWatching {
public:
    std::function<void(const WindowCover&)>& onChange() override { return m_onChange; }
    void start(const WatchedWindow&) override {}
    void moved(const WatchedWindow&) override {}
    void stop() override {}

private:
    std::function<void(const WindowCover&)> m_onChange;
};
