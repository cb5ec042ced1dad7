#include "Platform/Linux/MonotonicTime.h"
#include "Platform/Linux/HotKeyFreeze.h"

#include <QtGlobal>

#include <xcb/xinput.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include "Platform/Linux/XcbSession.h"

namespace Platform::Linux {

namespace {

void allowEvents(xcb_connection_t* connection, std::uint32_t time) {
    // Only this client's freeze is let go, and only one that began at or
    // before `time`; on a keyboard that is not frozen it does nothing.
    xcb_allow_events(connection, XCB_ALLOW_ASYNC_KEYBOARD, time);
    xcb_flush(connection);
}

} // namespace

std::shared_ptr<HotKeyFreeze> HotKeyFreeze::shared() {
    static const std::shared_ptr<HotKeyFreeze> freeze = [] {
        auto made = std::make_shared<HotKeyFreeze>(allowEvents, monotonicNow);
        made->m_state = GuardState::none;
        return made;
    }();
    return freeze;
}

HotKeyFreeze::HotKeyFreeze(Sender sender, Clock clock)
    : m_sender(std::move(sender)), m_clock(std::move(clock)), m_state(GuardState::manual) {}

HotKeyFreeze::~HotKeyFreeze() {
    {
        std::lock_guard lock(m_lock);
        m_stop = true;
    }
    wakeGuard();
    if (m_guard.joinable()) m_guard.join();
    for (int fd : m_wake)
        if (fd >= 0) close(fd);
}

bool HotKeyFreeze::guarded() {
    std::lock_guard lock(m_lock);
    if (m_state == GuardState::none) startGuardLocked();
    return m_state == GuardState::running || m_state == GuardState::manual;
}

void HotKeyFreeze::startGuardLocked() {
    m_state = GuardState::failed;
    const std::optional<Xi2Connection> xi2 = openXi2Connection();
    if (!xi2) return;
    if (pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        m_wake[0] = m_wake[1] = -1;
        xcb_disconnect(xi2->connection);
        return;
    }
    // Raw presses come whatever grab is active, before the press they
    // belong to freezes anything.
    struct {
        xcb_input_event_mask_t head;
        std::uint32_t bits;
    } mask{{XCB_INPUT_DEVICE_ALL_MASTER, 1}, XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS};
    xcb_input_xi_select_events(xi2->connection, rootWindow(xi2->connection), 1, &mask.head);
    // The selection is in place before the first synchronous grab is.
    free(xcb_get_input_focus_reply(xi2->connection, xcb_get_input_focus(xi2->connection), nullptr));
    if (xcb_connection_has_error(xi2->connection)) {
        xcb_disconnect(xi2->connection);
        return;
    }
    m_state = GuardState::running;
    m_guard = std::thread([this, c = xi2->connection, opcode = xi2->opcode] { guard(c, opcode); });
}

void HotKeyFreeze::wakeGuard() {
    if (m_wake[1] < 0) return;
    const char one = 1;
    (void)!write(m_wake[1], &one, 1);
}

void HotKeyFreeze::watch(Owner owner, xcb_connection_t* connection, const std::set<std::uint8_t>& keys) {
    std::lock_guard lock(m_lock);
    if (keys.empty())
        m_watched.erase(owner);
    else
        m_watched[owner] = {connection, keys};
}

bool HotKeyFreeze::watches(xcb_connection_t* connection, std::uint8_t key) const {
    std::lock_guard lock(m_lock);
    return std::any_of(m_watched.begin(), m_watched.end(),
                       [&](const auto& w) { return w.second.first == connection && w.second.second.count(key); });
}

void HotKeyFreeze::forget(Owner owner) {
    std::lock_guard lock(m_lock);
    m_watched.erase(owner);
    // Nothing will finish the work of a going owner's holds. The guard
    // still lets go at their deadlines, in case a press is still on its way.
    for (auto it = m_holds.begin(); it != m_holds.end();)
        if (it->owner == owner) {
            m_sender(it->connection, it->time);
            it = m_holds.erase(it);
        } else {
            ++it;
        }
}

void HotKeyFreeze::forgetConnection(xcb_connection_t* connection) {
    std::lock_guard lock(m_lock);
    std::erase_if(m_watched, [&](const auto& w) { return w.second.first == connection; });
    std::erase_if(m_holds, [&](const Hold& h) { return h.connection == connection; });
    std::erase_if(m_deadlines, [&](const Deadline& d) { return d.connection == connection; });
}

void HotKeyFreeze::deadlineLocked(xcb_connection_t* connection, std::uint32_t time, bool heard) {
    for (Deadline& d : m_deadlines)
        if (d.connection == connection && d.time == time) {
            d.heard = d.heard || heard;
            return;
        }
    m_deadlines.push_back({connection, time, m_clock(), heard});
}

bool HotKeyFreeze::hold(Owner owner, xcb_connection_t* connection, std::uint32_t time) {
    {
        std::lock_guard lock(m_lock);
        if (m_state != GuardState::running && m_state != GuardState::manual) return false;
        m_holds.push_back({owner, connection, time, false, 0});
        // Its own deadline, even if the guard never sees the press.
        deadlineLocked(connection, time, true);
    }
    wakeGuard();
    return true;
}

void HotKeyFreeze::releaseLocked(std::vector<Hold>::iterator hold) {
    m_sender(hold->connection, hold->time);
    m_holds.erase(hold);
}

void HotKeyFreeze::actionRan(std::uint32_t time) {
    std::lock_guard lock(m_lock);
    const auto it = std::find_if(m_holds.begin(), m_holds.end(), [&](const Hold& h) { return h.time == time; });
    if (it == m_holds.end()) return; // let go already
    it->actionRan = true;
    if (!it->tapMark) releaseLocked(it);
}

void HotKeyFreeze::letGo(xcb_connection_t* connection, std::uint32_t time) {
    std::lock_guard lock(m_lock);
    m_sender(connection, time);
}

void HotKeyFreeze::tapSwitchingOn() {
    std::lock_guard lock(m_lock);
    if (m_holds.empty()) return;
    ++m_tapMarks;
    for (Hold& h : m_holds)
        if (!h.tapMark) h.tapMark = m_tapMarks;
}

std::uint64_t HotKeyFreeze::tapAwaited() const {
    std::lock_guard lock(m_lock);
    std::uint64_t mark = 0;
    for (const Hold& h : m_holds)
        mark = std::max(mark, h.tapMark);
    return mark;
}

void HotKeyFreeze::tapReady(std::uint64_t mark) {
    std::lock_guard lock(m_lock);
    // From here the tap holds the keys typed after the hot key (and hands
    // them to the bar once the work is done), whether or not the work has
    // run yet. Only the holds that waited for the grabs just made go: a
    // switch-on seen after the grabs were looked at waits for the tap's
    // next round.
    for (auto it = m_holds.begin(); it != m_holds.end();) {
        if (it->tapMark && it->tapMark <= mark) {
            m_sender(it->connection, it->time);
            it = m_holds.erase(it);
            continue;
        }
        ++it;
    }
}

void HotKeyFreeze::sawPress(std::uint8_t key, std::uint32_t time) {
    std::lock_guard lock(m_lock);
    std::set<xcb_connection_t*> grabbing;
    for (const auto& [owner, watched] : m_watched)
        if (watched.second.count(key)) grabbing.insert(watched.first);
    for (xcb_connection_t* connection : grabbing)
        deadlineLocked(connection, time, false);
}

std::optional<double> HotKeyFreeze::nextLocked() const {
    std::optional<double> next;
    for (const Deadline& d : m_deadlines)
        if (!next || d.at() < *next) next = d.at();
    return next;
}

std::optional<double> HotKeyFreeze::expire() {
    std::lock_guard lock(m_lock);
    const double now = m_clock();
    for (auto it = m_deadlines.begin(); it != m_deadlines.end();) {
        if (it->at() > now) {
            ++it;
            continue;
        }
        const auto held = std::find_if(m_holds.begin(), m_holds.end(), [&](const Hold& h) {
            return h.connection == it->connection && h.time == it->time;
        });
        if (held != m_holds.end()) {
            qInfo("zephlet: the keys after a hot key go on before its work was done");
            m_holds.erase(held);
        }
        // Sent even when the main thread let go already (it may not have
        // been told of this press at all): a second letting go does nothing.
        m_sender(it->connection, it->time);
        it = m_deadlines.erase(it);
    }
    return nextLocked();
}

void HotKeyFreeze::guardLost() {
    std::lock_guard lock(m_lock);
    m_state = GuardState::lost;
    for (const Deadline& d : m_deadlines)
        m_sender(d.connection, d.time);
    for (const Hold& h : m_holds)
        m_sender(h.connection, h.time);
    m_deadlines.clear();
    m_holds.clear();
}

void HotKeyFreeze::guard(xcb_connection_t* c, std::uint8_t opcode) {
    for (;;) {
        int wait = -1;
        {
            std::lock_guard lock(m_lock);
            if (m_stop) break;
            // Asleep until a key, a hold or the end; awake only at deadlines.
            if (const std::optional<double> next = nextLocked())
                wait = int(std::clamp(std::ceil((*next - m_clock()) * 1000.0), 0.0, 60000.0));
        }
        pollfd fds[2] = {{xcb_get_file_descriptor(c), POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        poll(fds, 2, wait);
        char drain[64];
        while (read(m_wake[0], drain, sizeof drain) > 0) {
        }
        while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
            auto* ge = reinterpret_cast<xcb_ge_generic_event_t*>(event);
            if ((event->response_type & 0x7F) == XCB_GE_GENERIC && ge->extension == opcode &&
                ge->event_type == XCB_INPUT_RAW_KEY_PRESS) {
                const auto* raw = reinterpret_cast<xcb_input_raw_key_press_event_t*>(event);
                sawPress(std::uint8_t(raw->detail), raw->time);
            }
            free(event);
        }
        if (xcb_connection_has_error(c)) {
            guardLost();
            break;
        }
        expire();
    }
    xcb_disconnect(c);
}

} // namespace Platform::Linux
