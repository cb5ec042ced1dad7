#include "Platform/Linux/HotKeyFreeze.h"

#include <QtGlobal>

#include <xcb/xinput.h>

#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include "Platform/Linux/XcbSession.h"

#include <algorithm>

namespace Platform::Linux {

namespace {

// The longest the keyboard waits for the main thread to hear of a hot
// key's press, and, once it has, for the work it does for it (a loaded
// machine can take most of a second to look at the application in front).
constexpr double kLongestUnheard = 0.5;
constexpr double kLongestWork = 1.0;

double monotonicNow() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

} // namespace

HotKeyFreeze& HotKeyFreeze::shared() {
    static HotKeyFreeze freeze;
    return freeze;
}

HotKeyFreeze::~HotKeyFreeze() {
    {
        std::lock_guard lock(m_lock);
        m_stop = true;
    }
    if (m_wake[1] >= 0) {
        const char one = 1;
        (void)!write(m_wake[1], &one, 1);
    }
    if (m_guard.joinable()) m_guard.join();
    for (int fd : m_wake)
        if (fd >= 0) close(fd);
}

void HotKeyFreeze::frozeBy(xcb_connection_t* connection) {
    std::lock_guard lock(m_lock);
    m_connection = connection;
    m_frozen = true;
    m_actionRan = false;
    m_tapPending = false;
}

void HotKeyFreeze::actionRan() {
    std::lock_guard lock(m_lock);
    m_actionRan = true;
    if (!m_tapPending) thawLocked();
}

void HotKeyFreeze::tapSwitchingOn() {
    std::lock_guard lock(m_lock);
    if (m_frozen) m_tapPending = true;
}

bool HotKeyFreeze::tapAwaited() const {
    std::lock_guard lock(m_lock);
    return m_frozen && m_tapPending;
}

void HotKeyFreeze::tapReady() {
    std::lock_guard lock(m_lock);
    if (!m_tapPending) return;
    m_tapPending = false;
    if (m_actionRan) thawLocked();
}

void HotKeyFreeze::thaw() {
    std::lock_guard lock(m_lock);
    thawLocked();
}

void HotKeyFreeze::thawLocked() {
    m_thawedAt = monotonicNow();
    m_tapPending = false;
    if (!m_frozen || !m_connection) return;
    m_frozen = false;
    // Only this client's freeze is let go; on a keyboard that is not
    // frozen it does nothing.
    xcb_allow_events(m_connection, XCB_ALLOW_ASYNC_KEYBOARD, XCB_CURRENT_TIME);
    xcb_flush(m_connection);
}

void HotKeyFreeze::watch(xcb_connection_t* connection, const std::set<std::uint8_t>& keys) {
    std::lock_guard lock(m_lock);
    m_connection = connection;
    m_keys = keys;
    if (m_guard.joinable() || keys.empty()) return;
    if (pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0) m_wake[0] = m_wake[1] = -1;
    m_guard = std::thread([this] { guard(); });
}

void HotKeyFreeze::guard() {
    const std::optional<Xi2Connection> xi2 = openXi2Connection();
    if (!xi2) return;
    xcb_connection_t* c = xi2->connection;
    struct {
        xcb_input_event_mask_t head;
        std::uint32_t bits;
    } mask{{XCB_INPUT_DEVICE_ALL_MASTER, 1}, XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS};
    xcb_input_xi_select_events(c, rootWindow(c), 1, &mask.head);
    xcb_flush(c);
    std::optional<double> pressedAt;
    // With m_lock held: when the keyboard goes at the latest after a press.
    const auto latest = [this](double pressed) { return pressed + (m_frozen ? kLongestWork : kLongestUnheard); };
    for (;;) {
        // Asleep until a key or the end; awake only while a press waits.
        int wait = -1;
        if (pressedAt) {
            std::lock_guard lock(m_lock);
            wait = std::max(1, int((latest(*pressedAt) - monotonicNow()) * 1000) + 1);
        }
        pollfd fds[2] = {{xcb_get_file_descriptor(c), POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        poll(fds, m_wake[0] >= 0 ? 2 : 1, wait);
        while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
            auto* ge = reinterpret_cast<xcb_ge_generic_event_t*>(event);
            if ((event->response_type & 0x7F) == XCB_GE_GENERIC && ge->extension == xi2->opcode &&
                ge->event_type == XCB_INPUT_RAW_KEY_PRESS) {
                const auto* raw = reinterpret_cast<xcb_input_raw_key_press_event_t*>(event);
                std::lock_guard lock(m_lock);
                if (m_keys.count(std::uint8_t(raw->detail))) pressedAt = monotonicNow();
            }
            free(event);
        }
        std::lock_guard lock(m_lock);
        if (m_stop || xcb_connection_has_error(c)) break;
        if (!pressedAt) continue;
        if (m_thawedAt >= *pressedAt) {
            pressedAt.reset(); // let go since
            continue;
        }
        if (monotonicNow() < latest(*pressedAt)) continue;
        // The main thread has not let the keyboard go since that press (it
        // may not even have read it): let it go now.
        if (m_connection) {
            qInfo("zephlet: the keys after a hot key go on before its work was done (%s)",
                  m_frozen ? "still working" : "not heard yet");
            m_frozen = true;
            thawLocked();
        }
        pressedAt.reset();
    }
    xcb_disconnect(c);
}

} // namespace Platform::Linux
