/*
 * Feeds platform events and a self-renewing poll into the TrackLogic rules. Mouse input,
 * application activation, window notices and timer ticks meet in feed(), which runs one rule on
 * the state and turns its outputs into the onMoveBegan and onRemeasure callbacks. start() builds
 * the state before it subscribes. stop() clears the state and raises m_generation, which tells a
 * loop or timer already under way that its run is over.
 */
#include "PasteBoxTracker.h"

#include "Foundation/Clock.h"
#include "Platform/Platform.h"
#include "Platform/WindowWatch.h"
#include "Zephlet/PasteBox/PasteBoxWindows.h"

using namespace PasteBox;

namespace {

constexpr double kIdlePoll = 0.25;
constexpr double kBusyPoll = 0.03;
// Drag events closer together than this use the last frame read instead of asking the window list
// again.
constexpr double kDragReadGap = 0.015;

} // namespace

PasteBoxTracker::PasteBoxTracker() : m_self(std::make_shared<PasteBoxTracker*>(this)) {}

PasteBoxTracker::~PasteBoxTracker() {
    m_poll.cancel();
    m_self.reset();
}

double PasteBoxTracker::now() const { return Platform::clock().monotonic(); }

void PasteBoxTracker::start(const Box& box) {
    stop();
    m_box = box;
    // A box without a window number gets one by process and frame. If that fails the number stays
    // 0: frame reads and window notices are then off, while mouse, activation and desktop events
    // still work.
    m_windowID = box.windowID != 0 ? box.windowID : matchWindow(windows(), box.pid, box.windowFrame).value_or(0);
    // The listed frame is the baseline that later reads are compared with; the box's own frame
    // serves only when the window is not listed.
    QRectF frame = box.windowFrame;
    if (m_windowID != 0) {
        const auto listed = windows(m_windowID);
        if (!listed.isEmpty()) frame = listed[0].frame;
    }
    m_logic = TrackLogic::following(box, frame);
    std::weak_ptr<PasteBoxTracker*> weak = m_self;
    m_mouse = Platform::inputMonitor().onMouse(
        [weak](const Platform::InputMonitor::MouseEvent& event) {
            if (auto self = weak.lock()) (*self)->mouse(event);
        },
        true);
    m_activation = Platform::workspace().onActivation([weak] {
        auto self = weak.lock();
        if (!self) return;
        PasteBoxTracker& tracker = **self;
        const auto front = Platform::workspace().frontmostApplication();
        if (!tracker.m_box || !front || front->pid != tracker.m_box->pid) return;
        tracker.feed([](TrackLogic& logic) { return logic.activated(); });
    });
    if (m_windowID != 0) {
        // The desktop's notices make a move or a switch show at once; the
        // polls still catch what a desktop does not report.
        Platform::WindowWatch& watch = Platform::windowWatch();
        m_windowChanges = watch.onWindowChanged(m_windowID, [weak](Platform::WindowWatch::Change) {
            if (auto self = weak.lock()) (*self)->readFrame();
        });
        m_appearance = watch.onAppearanceChanged(m_windowID, [weak](bool) {
            if (auto self = weak.lock()) (*self)->appearanceChanged();
        });
    }
    m_desktop = Platform::windowWatch().onDesktopChanged([weak] {
        if (auto self = weak.lock()) (*self)->spaceChanged();
    });
    schedule();
}

// Also runs at the head of start(), so a restart drops the former subscriptions. m_windowID keeps
// its old value; tracking() depends on m_logic alone.
void PasteBoxTracker::stop() {
    ++m_generation;
    m_poll.cancel();
    m_mouse = {};
    m_activation = {};
    m_windowChanges = {};
    m_appearance = {};
    m_desktop = {};
    m_box.reset();
    m_logic.reset();
}

void PasteBoxTracker::spaceChanged() {
    const double t = now();
    feed([t](TrackLogic& logic) { return logic.spaceChanged(t); });
}

void PasteBoxTracker::appearanceChanged() {
    const double t = now();
    feed([t](TrackLogic& logic) { return logic.appearanceChanged(t); });
}

void PasteBoxTracker::readFrame() {
    if (!m_logic || m_windowID == 0) return;
    // Stamped before the list is asked, so the drag gap counts from the start of the read.
    m_lastRead = now();
    const QList<Platform::WindowInfo> listed = windows(m_windowID);
    if (listed.isEmpty()) {
        feed([](TrackLogic& logic) { return logic.vanished(); });
        return;
    }
    // A window that is listed but not shown goes on as "no frame", which keeps a move pending.
    // Only an unlisted window ends the tracking.
    const std::optional<QRectF> frame = listed[0].onScreen ? std::optional(listed[0].frame) : std::nullopt;
    const double t = m_lastRead;
    feed([frame, t](TrackLogic& logic) { return logic.seen(frame, t); });
}

void PasteBoxTracker::feed(const Rule& rule) {
    if (!m_logic) return;
    const TrackLogic::Outputs outputs = rule(*m_logic);
    // The outputs are a list of their own, so a callback may call stop(), which destroys m_logic,
    // without disturbing this loop.
    const int generation = m_generation;
    std::weak_ptr<PasteBoxTracker*> weak = m_self;
    for (const TrackLogic::Output& output : outputs) {
        // A callback that stopped or restarted the tracker voids the rest.
        if (weak.expired() || m_generation != generation) return;
        switch (output.kind) {
        case TrackLogic::Output::moveBegan:
            if (onMoveBegan) onMoveBegan();
            break;
        case TrackLogic::Output::remeasure:
            if (onRemeasure) onRemeasure(output.why);
            break;
        // vanished() puts this output last, so the final re-measure is told before everything is
        // cleared.
        case TrackLogic::Output::gone: stop(); return;
        }
    }
}

void PasteBoxTracker::schedule() {
    const int generation = m_generation;
    // The pace is chosen anew each round. A move begun by a notice during an idle wait is
    // therefore first ticked when that wait ends, up to 0.25 s later.
    const double interval = m_logic && m_logic->busy() ? kBusyPoll : kIdlePoll;
    std::weak_ptr<PasteBoxTracker*> weak = m_self;
    m_poll = Platform::scheduler().after(interval, [weak, generation] {
        auto self = weak.lock();
        if (!self) return;
        PasteBoxTracker& tracker = **self;
        if (tracker.m_generation != generation || !tracker.m_logic) return;
        // Read before the tick: a window still in motion first pushes its quiet time ahead, so the
        // tick does not take the move for finished.
        tracker.readFrame();
        // A callback may have stopped or restarted the tracker. After a restart another timer is
        // already running, and going on here would make two poll chains.
        if (tracker.m_generation != generation || !tracker.m_logic) return;
        const bool held = Platform::inputMonitor().pressedButtons() & Platform::InputMonitor::leftButton;
        const double t = tracker.now();
        tracker.feed([t, held](TrackLogic& logic) { return logic.tick(t, held); });
        if (tracker.m_generation != generation || !tracker.m_logic) return;
        tracker.schedule();
    });
}

void PasteBoxTracker::mouse(const Platform::InputMonitor::MouseEvent& event) {
    using Kind = Platform::InputMonitor::MouseKind;
    switch (event.kind) {
    case Kind::leftDown: {
        const QPointF at = event.location;
        feed([at](TrackLogic& logic) { return logic.mouseDown(at); });
        break;
    }
    case Kind::leftDragged:
        // The read comes first so that a drag moving the whole window begins as a window move;
        // dragged() then finds a move under way and adds nothing.
        if (now() - m_lastRead > kDragReadGap) readFrame();
        feed([](TrackLogic& logic) { return logic.dragged(); });
        break;
    case Kind::leftUp: {
        // Brings the frame up to date for the contains() test below and catches a last move. It
        // may also end the tracking, hence the check that follows.
        readFrame();
        if (!m_logic || !m_box) return;
        const auto front = Platform::workspace().frontmostApplication();
        // The front application is compared too, since another application's window can lie over
        // the same frame.
        const bool inWindow = m_logic->frame.contains(event.location) && front && front->pid == m_box->pid;
        const double t = now();
        feed([t, inWindow](TrackLogic& logic) { return logic.mouseUp(t, inWindow); });
        break;
    }
    default: break;
    }
}
