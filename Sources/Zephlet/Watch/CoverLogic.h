#pragma once

#include <QHash>
#include <QList>
#include <QRectF>
#include <QSet>

#include <cstdint>
#include <limits>
#include <optional>
#include <utility>

#include "Zephlet/Watch/WatchContracts.h"

// One window above the watched one that may cover it. Frames are global
// screen points (origin bottom left, y up).
struct CoverWindow {
    std::uint32_t id = 0;
    QRectF frame;
    std::int32_t pid = 0; // 0: the list names no owner
    int layer = 0;        // 0 normal windows and dialogs, above 0 floating ones
    bool operator==(const CoverWindow&) const = default;
};

// Decides what of a watched window other windows cover: nothing, these
// rectangles of it, or (as good as) all of it. A new cover counts once it
// has stayed put for 0.2 s; a cover that moves takes the whole window at
// once, so that translations are taken away rather than cut around a
// moving hole. Pure; main thread.
class CoverLogic {
public:
    // What the desktop's window list says of one window.
    struct Listed {
        std::optional<std::uint32_t> id;
        std::optional<QRectF> frame; // global screen points
        std::optional<std::int32_t> pid;
        // 0 normal windows and dialogs; above 0 floating ("above",
        // utility); none for the kinds that never cover (docks, the
        // desktop, menus, tool tips, notifications).
        std::optional<int> layer;
        std::optional<double> alpha; // none: opaque
        bool onScreen = true;
    };

    // The watched window's frame and the windows in front of it that may
    // cover it (front to back), from the desktop's list (front to back);
    // nothing when the watched window is not listed on screen as the
    // owner's. This program's windows never cover, except those in `ours`.
    static std::optional<std::pair<QRectF, QList<CoverWindow>>> parse(const QList<Listed>& list,
                                                                       std::uint32_t watched, std::int32_t pid,
                                                                       std::int32_t ownPID,
                                                                       const QSet<std::uint32_t>& ours = {});

    // A new list of the windows above (front to back), the watched window's
    // frame, the part of it that matters (window points, origin top left;
    // none: all of it) and the time (seconds). The new state, or nothing
    // when it did not change.
    std::optional<WindowCover> seen(const QList<CoverWindow>& above, const QRectF& window,
                                    const std::optional<QRectF>& area, double at);
    // The same against the last list (the watched window moved).
    std::optional<WindowCover> judge(const QRectF& window, const std::optional<QRectF>& area, double at);
    // The windows of the last list that cover the frame, front to back.
    QList<CoverWindow> covering(const QRectF& window) const;

    const WindowCover& state() const { return m_state; }
    // A change is recent and not judged yet.
    bool unsettled() const { return m_unsettled; }
    // The window left the screen: the next list starts afresh.
    void forgetList() {
        m_previous.clear();
        m_unsettled = false;
    }

    static constexpr double kSettle = 0.2;

private:
    std::optional<WindowCover> become(WindowCover state);

    WindowCover m_state;
    QHash<std::uint32_t, QRectF> m_previous;
    QRectF m_previousWindow;
    QList<CoverWindow> m_above;
    double m_changedAt = -std::numeric_limits<double>::infinity();
    bool m_unsettled = false;
};
