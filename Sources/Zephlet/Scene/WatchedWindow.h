#pragma once

#include <QRectF>
#include <QString>

#include <cstdint>
#include <optional>

// Which part of a window is watched. The rectangle of a pane or a free
// region is in image space (origin top left, y down), points.
class WatchSelection {
public:
    enum class Kind { pane, free, window };

    // A pane of the window found by the picker.
    static WatchSelection pane(const QRectF& rect) { return {Kind::pane, rect}; }
    // A region the user dragged.
    static WatchSelection free(const QRectF& rect) { return {Kind::free, rect}; }
    // The whole window.
    static WatchSelection window() { return {Kind::window, {}}; }

    Kind kind() const { return m_kind; }
    // The pane's or region's rectangle; nothing for the whole window.
    std::optional<QRectF> rect() const {
        if (m_kind == Kind::window) return std::nullopt;
        return m_rect;
    }

    bool operator==(const WatchSelection& other) const {
        return m_kind == other.m_kind && (m_kind == Kind::window || m_rect == other.m_rect);
    }

private:
    WatchSelection(Kind kind, const QRectF& rect) : m_kind(kind), m_rect(rect) {}
    Kind m_kind;
    QRectF m_rect;
};

// The window being watched.
struct WatchedWindow {
    // Process id of the window's owner.
    std::int32_t pid = 0;
    // The window server's id of the window.
    std::uint32_t windowID = 0;
    // The window's frame in global screen points: origin at the bottom-left
    // corner of the main display, y up (the only screen-space value of the
    // watch model).
    QRectF frame;
    std::optional<QString> bundleID;
    QString appName;
    WatchSelection selection = WatchSelection::window();

    bool operator==(const WatchedWindow&) const = default;
};

// What the watch is busy with (the painter's progress glow and badge).
enum class WatchProgress { reading, translating, idle };
