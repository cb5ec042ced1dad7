#pragma once

#include <QList>
#include <QRectF>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "Foundation/Scheduler.h"
#include "Platform/Subscription.h"
#include "Platform/WindowList.h"
#include "Zephlet/Watch/CoverLogic.h"
#include "Zephlet/Watch/WatchContracts.h"

// Watches which parts of the watched window other windows cover, through
// `CoverLogic` over the desktop's window list: a look every 0.1 s while a
// change settles, every 0.25 s while something covers the window, every
// 0.5 s while nothing does; and at once on a left press or release (and
// again 0.15 s after a press), when another application comes to the
// front, when the desktop switches, and when the desktop reports the
// windows restacked or moved (at most one look per 0.1 s for those, which
// come in bursts while a window is dragged). Where the desktop's notices
// are complete (X11 tells every map, unmap, move and restack of the
// root's children), a settled state needs no look at all: only a change
// that is settling is looked at on a timer. Main thread.
class CoverWatcher final : public CoverWatching {
public:
    static constexpr double kSettling = 0.1;
    static constexpr double kCovered = 0.25;
    static constexpr double kClear = 0.5;
    static constexpr double kSoon = 0.15;
    static constexpr double kBurst = 0.1;

    using Query = std::optional<std::pair<QRectF, QList<CoverWindow>>>;

    CoverWatcher();
    ~CoverWatcher() override;
    CoverWatcher(const CoverWatcher&) = delete;
    CoverWatcher& operator=(const CoverWatcher&) = delete;

    std::function<void(const WindowCover&)>& onChange() override { return m_onChange; }
    void start(const WatchedWindow& window) override;
    void moved(const WatchedWindow& window) override;
    void stop() override;

    // The watched window's frame and the windows in front of it that may
    // cover it; nothing while it is not on screen. The desktop's list
    // unless replaced.
    std::function<Query(const WatchedWindow&)> query;
    // Who a covering window belongs to, for the log (the application's
    // identifier, else its name; "?" when unknown).
    std::function<QString(std::int32_t pid)> owner;

    // One look now.
    void check();
    // The desktop reported the windows restacked or moved: a look now, or,
    // within 0.1 s of the last one, one look when that time is up.
    void stackChanged();
    bool isWatching() const { return m_window.has_value(); }
    // The interval of the current look timer (0 while not watching, and
    // while a settled state waits for the desktop's notices).
    double interval() const { return m_interval; }
    const WindowCover& state() const { return m_logic.state(); }

    // The desktop's list as the logic reads it: the watched window with
    // its own frame, the others with what the window manager draws around
    // them; the kinds that never cover without a layer.
    static QList<CoverLogic::Listed> listed(const QList<Platform::WindowInfo>& windows, quint32 watched);

private:
    void checkSoon();
    void schedule(double interval);
    void scheduleNext();
    void report(const WindowCover& change, const QRectF& frame);

    std::function<void(const WindowCover&)> m_onChange;
    CoverLogic m_logic;
    std::optional<WatchedWindow> m_window;
    Platform::TimerHandle m_timer;
    Platform::TimerHandle m_soon;
    Platform::TimerHandle m_burst;
    double m_interval = 0;
    // Whether the desktop tells of every restack and move, so a settled
    // state needs no looks.
    bool m_told = false;
    double m_lastCheck = -1e300;
    std::vector<Platform::Subscription> m_triggers;
    std::shared_ptr<CoverWatcher*> m_self = std::make_shared<CoverWatcher*>(this);
};
