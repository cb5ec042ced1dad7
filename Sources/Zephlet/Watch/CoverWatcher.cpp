/*
 * Keeps the cover state of one watched window current and reports its changes. A look asks `query`
 * for the window list, passes it to `CoverLogic`, reports a change if there is one, and lets
 * scheduleNext() choose the next timer from the state just reached. start() adds triggers that
 * force looks between timer ticks. Timers and triggers reach the watcher through a weak pointer to
 * the cell `m_self`, which the destructor nulls, so a late callback does nothing. The change
 * callback may call stop(), so what runs after it checks `m_window` again.
 */
#include "Zephlet/Watch/CoverWatcher.h"

#include "Platform/InputMonitor.h"
#include "Platform/Platform.h"
#include "Platform/WindowWatch.h"
#include "Platform/Workspace.h"
#include "Zephlet/Core/Log.h"

namespace {

CoverWatcher::Query desktopQuery(const WatchedWindow& window) {
    const QList<Platform::WindowInfo> windows = Platform::windowList().onScreenWindows();
    return CoverLogic::parse(CoverWatcher::listed(windows, window.windowID), window.windowID, window.pid,
                             Platform::workspace().currentProcessID());
}

QString desktopOwner(std::int32_t pid) {
    const auto app = Platform::workspace().application(pid);
    if (!app) return QStringLiteral("?");
    return app->bundleID.isEmpty() ? app->name : app->bundleID;
}

std::optional<QRectF> areaOf(const WatchedWindow& window) { return window.selection.rect(); }

} // namespace

CoverWatcher::CoverWatcher() : query(desktopQuery), owner(desktopOwner) {}

// The cell is nulled before stop(), so a callback that fires from here on finds no watcher.
CoverWatcher::~CoverWatcher() {
    *m_self = nullptr;
    stop();
}

// Turns the platform's plain values into optionals. A number or process of 0 becomes none, and a
// desktop part loses its layer, since layer 0 would make it count as a normal window.
QList<CoverLogic::Listed> CoverWatcher::listed(const QList<Platform::WindowInfo>& windows, quint32 watched) {
    QList<CoverLogic::Listed> out;
    out.reserve(windows.size());
    for (const Platform::WindowInfo& w : windows) {
        CoverLogic::Listed entry;
        if (w.number != 0) entry.id = w.number;
        // The watched window is its picture's area; another window hides
        // what lies under its title bar and borders too.
        entry.frame = w.number != watched && !w.outerFrame.isEmpty() ? w.outerFrame : w.frame;
        if (w.ownerPid != 0) entry.pid = w.ownerPid;
        if (!w.desktopPart) entry.layer = w.layer;
        if (w.alpha < 1) entry.alpha = w.alpha;
        entry.onScreen = w.onScreen;
        out.append(entry);
    }
    return out;
}

void CoverWatcher::start(const WatchedWindow& window) {
    // Starting again first drops the old subscriptions, timers and cover state, so triggers are
    // not doubled and the new window does not inherit a state.
    stop();
    m_window = window;
    std::weak_ptr<CoverWatcher*> weak = m_self;
    // Wraps a member function so that the trigger holds only the weak cell and never keeps or
    // touches a destroyed watcher.
    auto later = [weak](void (CoverWatcher::*step)()) {
        return [weak, step] {
            if (auto self = weak.lock(); self && *self) ((*self)->*step)();
        };
    };
    auto checkNow = later(&CoverWatcher::check);
    auto soon = later(&CoverWatcher::checkSoon);
    m_triggers.push_back(Platform::inputMonitor().onMouse(
        [checkNow, soon](const Platform::InputMonitor::MouseEvent& event) {
            using Kind = Platform::InputMonitor::MouseKind;
            if (event.kind == Kind::leftDown) {
                // The press may raise a window only after this look, so a second one follows
                // shortly.
                checkNow();
                soon();
            } else if (event.kind == Kind::leftUp) {
                checkNow();
            }
        },
        false));
    auto switched = [checkNow, soon] {
        checkNow();
        soon();
    };
    m_triggers.push_back(Platform::workspace().onActivation(switched));
    m_triggers.push_back(Platform::windowWatch().onDesktopChanged(switched));
    m_triggers.push_back(Platform::windowList().onStackChanged(later(&CoverWatcher::stackChanged)));
    // Must come directly after the stack subscription is added, because back() has to be that one.
    // If it is not active, timers stay in use.
    m_told = m_triggers.back().isActive() && Platform::windowList().noticesComplete();
    check();
}

void CoverWatcher::stop() {
    m_timer.cancel();
    m_timer = {};
    m_interval = 0;
    m_told = false;
    m_soon.cancel();
    m_burst.cancel();
    for (Platform::Subscription& trigger : m_triggers) trigger.cancel();
    m_triggers.clear();
    m_window.reset();
    // The state returns to its default here without a report.
    m_logic = CoverLogic();
}

void CoverWatcher::check() {
    if (!m_window) return;
    const double now = Platform::clock().monotonic();
    // Noted before the query, so a look that finds no window also counts for the spacing in
    // stackChanged().
    m_lastCheck = now;
    const Query result = query ? query(*m_window) : std::nullopt;
    if (!result) {
        // Not on screen: the next list starts afresh; the state stays.
        m_logic.forgetList();
        scheduleNext();
        return;
    }
    if (const auto change = m_logic.seen(result->second, result->first, areaOf(*m_window), now))
        report(*change, result->first);
    scheduleNext();
}

// Judges the new frame against the list of the last look without asking the desktop again.
// `m_lastCheck` stays as it was, so a move does not delay a look for a restack.
void CoverWatcher::moved(const WatchedWindow& window) {
    if (!m_window) return;
    m_window = window;
    if (const auto change = m_logic.judge(window.frame, areaOf(window), Platform::clock().monotonic()))
        report(*change, window.frame);
    scheduleNext();
}

void CoverWatcher::report(const WindowCover& change, const QRectF& frame) {
    QStringList described;
    for (const CoverWindow& w : m_logic.covering(frame)) {
        // The log names the four frontmost covering windows at most.
        if (described.size() == 4) break;
        const QString who = m_window && w.pid == m_window->pid ? QStringLiteral("self") : owner(w.pid);
        described.append(QStringLiteral("%1 L%2 %3x%4")
                             .arg(who)
                             .arg(w.layer)
                             .arg(qint64(w.frame.width()))
                             .arg(qint64(w.frame.height())));
    }
    Log::event(QStringLiteral("watch_cover_by"), {{QStringLiteral("windows"), described.join(QStringLiteral("; "))}});
    // Comes last, since the callback may stop the watch and with it clear `m_window` and
    // `m_logic`.
    if (m_onChange) m_onChange(change);
}

void CoverWatcher::scheduleNext() {
    if (!m_window) return; // a report may have stopped the watch
    // Comes before the notices: a cover settles by time passing, which no notice tells.
    if (m_logic.unsettled())
        schedule(kSettling);
    else if (m_told)
        schedule(0); // the next notice brings the next look
    else
        schedule(m_logic.state().kind == WindowCover::Kind::clear ? kClear : kCovered);
}

void CoverWatcher::schedule(double interval) {
    // A running timer of the same interval is kept. Replacing it at every look would start its
    // period anew, and frequent triggers could put off the tick.
    if (interval == m_interval && m_timer.isValid() && !m_timer.isCancelled()) return;
    m_timer.cancel();
    m_timer = {};
    m_interval = interval;
    if (interval <= 0) return;
    std::weak_ptr<CoverWatcher*> weak = m_self;
    m_timer = Platform::scheduler().every(interval, [weak] {
        if (auto self = weak.lock(); self && *self) (*self)->check();
    });
}

void CoverWatcher::checkSoon() {
    if (!m_window) return;
    // A second press within the delay replaces the pending look, so one look follows the last
    // press.
    m_soon.cancel();
    std::weak_ptr<CoverWatcher*> weak = m_self;
    m_soon = Platform::scheduler().after(kSoon, [weak] {
        if (auto self = weak.lock(); self && *self) (*self)->check();
    });
}

void CoverWatcher::stackChanged() {
    if (!m_window) return;
    const double now = Platform::clock().monotonic();
    // With the last look at 10.00 s, a notice at 10.03 s arms one look 0.07 s later, at 10.10 s.
    // Further notices until then add nothing, as that look will read the list as it stands at its
    // time.
    if (now - m_lastCheck >= kBurst) {
        check();
        return;
    }
    // Within 0.1 s of the last look: one more look when that time is up,
    // for the last of the burst.
    if (m_burst.isValid() && !m_burst.isCancelled()) return;
    std::weak_ptr<CoverWatcher*> weak = m_self;
    m_burst = Platform::scheduler().after(m_lastCheck + kBurst - now, [weak] {
        if (auto self = weak.lock(); self && *self) {
            (*self)->m_burst = {};
            (*self)->check();
        }
    });
}
