#include "Platform/Linux/X11KeyTap.h"

#include <QtGlobal>

#include <xcb/xcb.h>
#include <xcb/xinput.h>
#include <xcb/xtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <mutex>
#include <poll.h>
#include <set>
#include <thread>
#include <time.h>
#include <unistd.h>

#include "Platform/Linux/X11Keys.h"
#include "Platform/Linux/XTestKeys.h"
#include "Platform/Linux/XcbKeyboardMap.h"
#include "Platform/Linux/XcbSession.h"

// How the tap works on X11.
//
// Seeing keys: XInput 2 raw key events on the root window, from the master
// devices (each key once; the slave that made it is named in the event, so
// keys made with XTest are told apart). Raw events reach every client
// whatever grabs are active, and nobody can drop them.
//
// Dropping keys: while the tap is enabled it holds a passive synchronous
// grab of every key on the active top-level window of another application.
// Each key then waits for the tap: a key the callback passes is replayed to
// the application as if nothing had grabbed it; a key it swallows is kept,
// and so is its release. The application keeps the focus all along (a full
// keyboard grab would take it away). The grab moves when the active window
// changes. Keys that go elsewhere (the program's own windows, menus) are
// only seen, through the raw events.
//
// Since every key of the application waits for this thread, a watchdog lets
// the key go (replayed) and drops the grab if the callback takes longer than
// half a second; the callback then hears "disabled by time-out", as from the
// other desktop, and the tap is off until it is enabled again.

namespace Platform::Linux {

namespace {

constexpr double kStallLimit = 0.5;
// The user-data of keys this tap typed again itself, to pass at once.
constexpr std::int64_t kPassThrough = std::numeric_limits<std::int64_t>::min() + 1;

double monotonicNow() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

class X11KeyTapPort final : public KeyEventTapPort {
public:
    X11KeyTapPort(KeyEventTaps::Callback callback, xcb_connection_t* connection, std::uint8_t xiOpcode)
        : m_callback(std::move(callback)), m_c(connection), m_xiOpcode(xiOpcode), m_map(connection) {
        if (pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0) m_wake[0] = m_wake[1] = -1;
        m_root = rootWindow(m_c);
        m_activeAtom = internAtom(m_c, "_NET_ACTIVE_WINDOW");
        findXTestDevices();
        // Raw keys from the master devices, and the active window's changes.
        struct {
            xcb_input_event_mask_t head;
            std::uint32_t bits;
        } mask{{XCB_INPUT_DEVICE_ALL_MASTER, 1},
               XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE};
        xcb_input_xi_select_events(m_c, m_root, 1, &mask.head);
        const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(m_c, m_root, XCB_CW_EVENT_MASK, &events);
        xcb_flush(m_c);
    }

    ~X11KeyTapPort() override {
        stop();
        if (m_watchdog.joinable()) m_watchdog.join();
        xcb_disconnect(m_c);
        if (m_wake[0] >= 0) close(m_wake[0]);
        if (m_wake[1] >= 0) close(m_wake[1]);
    }

    void setEnabled(bool enabled) override {
        m_enabled = enabled;
        wake();
    }
    bool isEnabled() const override { return m_enabled; }

    void run() override {
        m_watchdog = std::thread([this] { watch(); });
        while (!m_stop) {
            updateGrab();
            while (xcb_generic_event_t* event = xcb_poll_for_event(m_c)) {
                handle(event);
                free(event);
            }
            if (xcb_connection_has_error(m_c)) break; // the display went away
            pollfd fds[2] = {{xcb_get_file_descriptor(m_c), POLLIN, 0}, {m_wake[0], POLLIN, 0}};
            poll(fds, m_wake[0] >= 0 ? 2 : 1, 200);
            char drain[64];
            while (m_wake[0] >= 0 && read(m_wake[0], drain, sizeof drain) > 0) {
            }
        }
        std::lock_guard lock(m_grabLock);
        releaseGrab();
    }

    void stop() override {
        m_stop = true;
        wake();
    }

private:
    void wake() {
        if (m_wake[1] >= 0) {
            const char one = 1;
            (void)!write(m_wake[1], &one, 1);
        }
    }

    void findXTestDevices() {
        xcb_input_xi_query_device_reply_t* reply =
            xcb_input_xi_query_device_reply(m_c, xcb_input_xi_query_device(m_c, XCB_INPUT_DEVICE_ALL), nullptr);
        if (!reply) return;
        for (xcb_input_xi_device_info_iterator_t it = xcb_input_xi_query_device_infos_iterator(reply); it.rem;
             xcb_input_xi_device_info_next(&it)) {
            const char* name = xcb_input_xi_device_info_name(it.data);
            const std::string deviceName(name, std::size_t(xcb_input_xi_device_info_name_length(it.data)));
            if (deviceName.find("XTEST") != std::string::npos) m_xtestDevices.insert(it.data->deviceid);
        }
        free(reply);
    }

    // The window to hold keys on: the active window when it belongs to
    // another application and the tap is on.
    xcb_window_t wantedWindow() {
        if (!m_enabled) return 0;
        const xcb_window_t active = activeWindow(m_c);
        if (!active || active == m_root) return 0;
        const qint32 pid = windowPid(m_c, active);
        if (pid == qint32(::getpid())) return 0;
        m_targetPid = pid;
        return active;
    }

    void updateGrab() {
        const xcb_window_t wanted = wantedWindow();
        std::lock_guard lock(m_grabLock);
        if (wanted == m_grabbed) return;
        releaseGrab();
        m_holding = false;
        if (!wanted) return;
        const xcb_void_cookie_t cookie = xcb_grab_key_checked(m_c, 0, wanted, XCB_MOD_MASK_ANY, XCB_GRAB_ANY,
                                                             XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_SYNC);
        if (xcb_generic_error_t* error = xcb_request_check(m_c, cookie)) {
            free(error);
            static bool said = false;
            if (!said) {
                said = true;
                qInfo("zephlet: another program holds the keys of the active window; keys are only watched");
            }
            return;
        }
        m_grabbed = wanted;
    }

    // With m_grabLock held.
    void releaseGrab() {
        if (!m_grabbed) return;
        xcb_ungrab_key(m_c, XCB_GRAB_ANY, m_grabbed, XCB_MOD_MASK_ANY);
        if (m_frozenSince > 0) xcb_allow_events(m_c, XCB_ALLOW_REPLAY_KEYBOARD, XCB_CURRENT_TIME);
        m_frozenSince = 0;
        xcb_ungrab_keyboard(m_c, XCB_CURRENT_TIME);
        xcb_flush(m_c);
        m_grabbed = 0;
    }

    void watch() {
        while (!m_stop) {
            usleep(50000);
            const double since = m_frozenSince;
            if (since <= 0 || monotonicNow() - since < kStallLimit) continue;
            std::lock_guard lock(m_grabLock);
            if (m_frozenSince <= 0) continue;
            // The callback stalls with the application's keyboard frozen:
            // give the key to the application and stop holding keys.
            m_timedOut = true;
            m_enabled = false;
            releaseGrab();
        }
    }

    KeyEvent keyEvent(std::uint8_t xKey, std::uint16_t state, bool down) {
        KeyEvent key;
        key.type = down ? KeyEvent::Type::keyDown : KeyEvent::Type::keyUp;
        const std::uint32_t base = m_map.keysym(xKey, 0);
        std::optional<std::uint16_t> code = X11Keys::keyCodeForKeysym(base);
        if (!code) code = X11Keys::keyCodeForPosition(xKey);
        key.keyCode = code.value_or(0xFFFF);
        key.flags = X11Keys::flagsForMask(state, key.keyCode);
        const bool upper = (state & X11Keys::shiftMask) != 0;
        std::uint32_t typed = m_map.keysym(xKey, upper ? 1 : 0);
        if (!typed) typed = base;
        key.characters = X11Keys::charactersForKeysym(typed);
        key.charactersIgnoringModifiers = X11Keys::charactersForKeysym(base);
        key.targetPid = m_targetPid;
        return key;
    }

    // The raw event just before a core one tells where the key came from.
    struct RawKey {
        std::uint8_t xKey = 0;
        bool press = false;
        bool repeat = false;
        std::optional<std::int64_t> own; // the program's own key: its user-data
    };

    void handleRaw(const xcb_input_raw_key_press_event_t* raw, bool press) {
        RawKey info;
        info.xKey = std::uint8_t(raw->detail);
        info.press = press;
        info.repeat = (raw->flags & XCB_INPUT_KEY_EVENT_FLAGS_KEY_REPEAT) != 0;
        if (m_xtestDevices.count(raw->sourceid))
            info.own = OwnKeyLedger::shared().take(info.xKey, press, monotonicNow());
        m_lastRaw = info;
        // Keys that will not come through the grab are only seen.
        bool grabbing;
        {
            std::lock_guard lock(m_grabLock);
            grabbing = m_grabbed != 0 && activeWindow(m_c) == m_grabbed;
        }
        if (!press || grabbing || !m_enabled || X11Keys::isModifierKeysym(m_map.keysym(info.xKey, 0))) return;
        KeyEvent key = keyEvent(info.xKey, currentState(), true);
        fillSource(key, info);
        TapEvent event;
        event.key = key;
        m_callback(event);
    }

    std::uint16_t currentState() {
        xcb_query_pointer_reply_t* pointer = xcb_query_pointer_reply(m_c, xcb_query_pointer(m_c, m_root), nullptr);
        const std::uint16_t state = pointer ? pointer->mask : 0;
        free(pointer);
        return state;
    }

    void fillSource(KeyEvent& key, const RawKey& info) {
        key.isRepeat = info.repeat;
        if (info.own) {
            key.userData = *info.own;
            key.sourcePid = ::getpid();
        }
    }

    // Hands a key the callback passed to the application when it can no
    // longer be replayed (it came while a kept key held the keyboard): the
    // hold ends, and the key is typed again with XTest, marked so that
    // this tap lets it through at once.
    void passOn(std::uint8_t xKey, bool press) {
        xcb_ungrab_keyboard(m_c, XCB_CURRENT_TIME);
        m_holding = false;
        OwnKeyLedger::shared().record(xKey, press, kPassThrough, monotonicNow());
        xcb_test_fake_input(m_c, press ? XCB_KEY_PRESS : XCB_KEY_RELEASE, xKey, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_flush(m_c);
    }

    void handleCore(const xcb_key_press_event_t* core, bool press) {
        // Frozen: the key activated the passive grab and waits for a
        // verdict. Not frozen: a kept key holds the keyboard (an active
        // grab that ends with that key's release) and this one came along.
        const bool frozen = press && !m_holding;
        {
            std::lock_guard lock(m_grabLock);
            if (core->event != m_grabbed || m_grabbed == 0) return;
            if (frozen) m_frozenSince = monotonicNow();
        }
        RawKey info;
        if (m_lastRaw && m_lastRaw->xKey == core->detail && m_lastRaw->press == press) info = *m_lastRaw;
        m_lastRaw.reset();
        bool swallow = false;
        bool passThrough = info.own == kPassThrough;
        if (!press) {
            swallow = m_swallowed.erase(core->detail) > 0;
            if (m_holding && core->detail == m_holdingKey) m_holding = false; // the hold ends with it
        } else if (!passThrough && !X11Keys::isModifierKeysym(m_map.keysym(core->detail, 0))) {
            KeyEvent key = keyEvent(core->detail, core->state, true);
            fillSource(key, info);
            TapEvent event;
            event.key = key;
            swallow = m_callback(event);
            if (swallow) m_swallowed.insert(core->detail);
        }
        bool timedOut = false;
        {
            std::lock_guard lock(m_grabLock);
            timedOut = m_timedOut;
            m_timedOut = false;
            if (frozen && !timedOut && m_frozenSince > 0) {
                // A passed key goes on to the application as if nobody had
                // held it; a kept one keeps the keyboard until it is let go.
                xcb_allow_events(m_c, swallow ? XCB_ALLOW_ASYNC_KEYBOARD : XCB_ALLOW_REPLAY_KEYBOARD, core->time);
                xcb_flush(m_c);
                if (swallow) {
                    m_holding = true;
                    m_holdingKey = core->detail;
                }
            } else if (!frozen && !swallow && !timedOut) {
                passOn(core->detail, press);
            }
            m_frozenSince = 0;
        }
        if (timedOut) {
            TapEvent notice;
            notice.kind = TapEvent::Kind::disabledByTimeout;
            m_callback(notice);
        }
    }

    void handle(xcb_generic_event_t* event) {
        const std::uint8_t type = event->response_type & 0x7F;
        if (type == XCB_GE_GENERIC) {
            auto* ge = reinterpret_cast<xcb_ge_generic_event_t*>(event);
            if (ge->extension != m_xiOpcode) return;
            if (ge->event_type == XCB_INPUT_RAW_KEY_PRESS || ge->event_type == XCB_INPUT_RAW_KEY_RELEASE)
                handleRaw(reinterpret_cast<xcb_input_raw_key_press_event_t*>(event),
                          ge->event_type == XCB_INPUT_RAW_KEY_PRESS);
        } else if (type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE) {
            handleCore(reinterpret_cast<xcb_key_press_event_t*>(event), type == XCB_KEY_PRESS);
        } else if (type == XCB_MAPPING_NOTIFY) {
            m_map.refresh();
        }
        // A property change of the root window (the active window) needs
        // nothing here: the loop looks at the grab after every batch.
    }

    KeyEventTaps::Callback m_callback;
    xcb_connection_t* m_c;
    std::uint8_t m_xiOpcode;
    XcbKeyboardMap m_map;
    xcb_window_t m_root = 0;
    xcb_atom_t m_activeAtom = 0;
    std::set<std::uint16_t> m_xtestDevices;
    int m_wake[2] = {-1, -1};
    std::atomic<bool> m_enabled{false};
    std::atomic<bool> m_stop{false};
    std::thread m_watchdog;
    // The grab and the frozen keyboard, shared with the watchdog.
    std::mutex m_grabLock;
    xcb_window_t m_grabbed = 0;
    std::atomic<double> m_frozenSince{0};
    bool m_timedOut = false;
    // Tap thread only.
    std::optional<RawKey> m_lastRaw;
    std::set<std::uint8_t> m_swallowed;
    bool m_holding = false;
    std::uint8_t m_holdingKey = 0;
    std::int32_t m_targetPid = 0;
};

} // namespace

std::unique_ptr<KeyEventTapPort> X11KeyTaps::makeTap(Callback callback) {
    // Only where the program itself runs on X11, on a connection of its own.
    if (!qtXcbConnection()) return nullptr;
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (!c || xcb_connection_has_error(c)) {
        if (c) xcb_disconnect(c);
        return nullptr;
    }
    const xcb_query_extension_reply_t* xi = xcb_get_extension_data(c, &xcb_input_id);
    xcb_input_xi_query_version_reply_t* version =
        xi && xi->present ? xcb_input_xi_query_version_reply(c, xcb_input_xi_query_version(c, 2, 2), nullptr) : nullptr;
    const bool usable = version && (version->major_version > 2 || version->minor_version >= 2);
    free(version);
    if (!usable) {
        xcb_disconnect(c);
        return nullptr;
    }
    return std::make_unique<X11KeyTapPort>(std::move(callback), c, xi->major_opcode);
}

} // namespace Platform::Linux
