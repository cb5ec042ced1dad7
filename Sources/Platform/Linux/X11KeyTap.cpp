#include "Platform/Linux/MonotonicTime.h"
#include "Platform/Linux/X11KeyTap.h"

#include <QtGlobal>

#include <xcb/xcb.h>
#include <xcb/xinput.h>
#include "Platform/Linux/XcbXkb.h"
#include <xcb/xtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <limits>
#include <mutex>
#include <optional>
#include <poll.h>
#include <set>
#include <thread>
#include <time.h>
#include <unistd.h>
#include <vector>

#include "Platform/Linux/HotKeyFreeze.h"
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
// grab of every key on the active top-level window of another application
// and on every top-level window of this program (its windows are known by
// the resource-id range of Qt's connection, and the grabs are in place
// before one of them can take the focus, so no key slips past the tap when
// the bar takes the keyboard). Each key then waits, frozen, for the tap: a
// key the callback passes is replayed to the window as if nothing had
// grabbed it; a key it swallows is dropped, and the keyboard stays with
// the tap in synchronous mode until that key is let go: every key meanwhile
// (a press, a release, a modifier) comes here frozen in its turn and is
// dropped or replayed in order, so nothing has to be typed again. The
// application keeps the focus all along (a full keyboard grab would take it
// away). The foreign grab moves when the active window changes. Keys that
// go elsewhere (a window that is neither) are only seen, through the raw
// events; the callback hears them with the process they go to.
//
// Spare keys: on-screen keyboards and auto-type tools type a character the
// layout lacks by binding it to a key code that types nothing, pressing
// that key and unbinding it at once. An application reads a key with the
// map in force when the key reaches it, so a borrowed key held frozen past
// the unbinding would reach it as a key that types nothing. The grabs
// therefore take each key code that types something, not the spare ones:
// a borrowed key goes straight to the application in its turn with the
// map notices, and the callback does not hear it (the tap cannot hold it,
// nor be sure what it typed). A key that types nothing in one read of the
// map stays spare until a new layout.
//
// Since every key of the application waits for this thread, a watchdog lets
// the key go (replayed) and drops the grabs if the callback takes longer
// than half a second; the callback then hears "disabled by time-out", as
// from the other desktop, and the tap is off until it is enabled again.

namespace Platform::Linux {

namespace {

constexpr double kStallLimit = 0.5;
// A map change naming at most this many keys binds keys for a tool; one
// naming more loads a layout.
constexpr std::size_t kBorrowedKeysAtOnce = 4;

// The resource ids one X connection hands out: this program's windows are
// the ones made on Qt's connection.
struct IdRange {
    std::uint32_t base = 0;
    std::uint32_t mask = 0;
    bool contains(std::uint32_t id) const { return mask != 0 && (id & ~mask) == base; }
};

class X11KeyTapPort final : public KeyEventTapPort {
public:
    X11KeyTapPort(KeyEventTaps::Callback callback, xcb_connection_t* connection, std::uint8_t xiOpcode, IdRange own)
        : m_callback(std::move(callback)), m_c(connection), m_xiOpcode(xiOpcode), m_map(connection), m_ownIds(own) {
        if (pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0) m_wake[0] = m_wake[1] = -1;
        m_root = rootWindow(m_c);
        m_firstKey = xcb_get_setup(m_c)->min_keycode;
        m_lastKey = xcb_get_setup(m_c)->max_keycode;
        m_spare = spareKeys(m_map, m_firstKey, m_lastKey);
        findXTestDevices();
        // Raw keys from the master devices, the active window's changes and
        // the top-level windows coming and going.
        struct {
            xcb_input_event_mask_t head;
            std::uint32_t bits;
        } mask{{XCB_INPUT_DEVICE_ALL_MASTER, 1},
               XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE};
        xcb_input_xi_select_events(m_c, m_root, 1, &mask.head);
        const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_c, m_root, XCB_CW_EVENT_MASK, &events);
        // The map made this connection use XKB (so core key events carry
        // the layout group), which also ends its MappingNotify for a new
        // layout: XKB's own notices take their place.
        const std::uint16_t mapEvents = XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY;
        xcb_xkb_select_events(m_c, XCB_XKB_ID_USE_CORE_KBD, mapEvents, 0, mapEvents, 0xFF, 0xFF, nullptr);
        findOwnWindows();
        xcb_flush(m_c);
    }

    ~X11KeyTapPort() override {
        stop();
        if (m_watchdog.joinable()) m_watchdog.join();
        for (xcb_generic_event_t* event : m_queued)
            free(event);
        xcb_disconnect(m_c);
        if (m_wake[0] >= 0) close(m_wake[0]);
        if (m_wake[1] >= 0) close(m_wake[1]);
    }

    void setEnabled(bool enabled) override {
        // Switched on by a hot key's work: the keys typed after the hot key
        // wait in the server until the grabs are in place.
        // (Enabled first: the loop that sees the wait sees the tap on.)
        const bool switchingOn = enabled && !m_enabled;
        m_enabled = enabled;
        if (switchingOn) m_freeze->tapSwitchingOn();
        wake();
    }
    bool isEnabled() const override { return m_enabled; }

    void run() override {
        m_watchdog = std::thread([this] { watch(); });
        while (!m_stop) {
            const std::uint64_t awaited = m_freeze->tapAwaited();
            updateGrabs();
            if (awaited) {
                // The grabs are in the server once it has answered.
                free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr));
                m_freeze->tapReady(awaited);
            }
            while (xcb_generic_event_t* event = nextEvent()) {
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
        releaseGrabs();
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

    xcb_generic_event_t* nextEvent() {
        if (!m_queued.empty()) {
            xcb_generic_event_t* event = m_queued.front();
            m_queued.pop_front();
            return event;
        }
        return xcb_poll_for_event(m_c);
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

    // This program's top-level windows: children of the root, or of the
    // window manager's frames around them.
    void findOwnWindows() {
        auto children = [this](xcb_window_t parent) {
            std::vector<xcb_window_t> out;
            xcb_query_tree_reply_t* tree = xcb_query_tree_reply(m_c, xcb_query_tree(m_c, parent), nullptr);
            if (!tree) return out;
            const xcb_window_t* list = xcb_query_tree_children(tree);
            out.assign(list, list + xcb_query_tree_children_length(tree));
            free(tree);
            return out;
        };
        for (xcb_window_t top : children(m_root)) {
            if (m_ownIds.contains(top)) {
                m_ownWindows.insert(top);
                continue;
            }
            for (xcb_window_t inner : children(top))
                if (m_ownIds.contains(inner)) m_ownWindows.insert(inner);
        }
    }

    // The other application's window to hold keys on: the active window
    // when it belongs to another application and the tap is on. While one
    // of this program's windows (or none) is active the hold stays on the
    // other application's window active last: the keyboard goes back there
    // next, and a hold that followed only after the focus had moved would
    // let the first keys through, past the tap.
    // None: the hold stays where it is.
    std::optional<xcb_window_t> wantedForeign() {
        if (!m_enabled) return 0;
        const xcb_window_t active = activeWindow(m_c);
        if (!active || active == m_root || m_ownIds.contains(active)) return std::nullopt;
        const qint32 pid = windowPid(m_c, active);
        if (pid == qint32(::getpid())) return std::nullopt;
        m_targetPid = pid;
        return active;
    }

    // With m_grabLock held: every key that is not spare, in any state.
    std::vector<xcb_void_cookie_t> grab(xcb_window_t window) {
        std::vector<xcb_void_cookie_t> cookies;
        for (unsigned k = m_firstKey; k <= m_lastKey; ++k)
            if (!m_spare.count(std::uint8_t(k)))
                cookies.push_back(xcb_grab_key_checked(m_c, 0, window, XCB_MOD_MASK_ANY, xcb_keycode_t(k),
                                                       XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_SYNC));
        return cookies;
    }

    // Whether the server refused any of the grabs (another client holds a
    // key on that window); the others stand.
    bool refused(const std::vector<xcb_void_cookie_t>& cookies) {
        bool any = false;
        for (const xcb_void_cookie_t cookie : cookies)
            if (xcb_generic_error_t* error = xcb_request_check(m_c, cookie)) {
                free(error);
                any = true;
            }
        return any;
    }

    // The keys that may be borrowed after a read of the map: the ones that
    // type nothing in it, and after a change of a few keys (a tool binding
    // a spare key) also the ones spare before, whatever the tool bound.
    static std::set<std::uint8_t> spareKeys(const XcbKeyboardMap& map, unsigned first, unsigned last) {
        std::set<std::uint8_t> spare;
        for (unsigned k = first; k <= last; ++k) {
            bool types = false;
            for (int column = 0; column < 8 && !types; ++column)
                types = map.keysym(std::uint8_t(k), column) != 0;
            if (!types) spare.insert(std::uint8_t(k));
        }
        return spare;
    }

    // With m_grabLock held: the grabbed windows' grabs follow a new set of
    // spare keys.
    void regrab(const std::set<std::uint8_t>& spare) {
        std::vector<xcb_window_t> windows(m_ownGrabbed.begin(), m_ownGrabbed.end());
        if (m_foreign) windows.push_back(m_foreign);
        for (unsigned k = m_firstKey; k <= m_lastKey; ++k) {
            const bool was = m_spare.count(std::uint8_t(k)) > 0;
            const bool now = spare.count(std::uint8_t(k)) > 0;
            if (was == now) continue;
            for (xcb_window_t w : windows)
                if (now)
                    xcb_ungrab_key(m_c, xcb_keycode_t(k), w, XCB_MOD_MASK_ANY);
                else
                    xcb_grab_key(m_c, 0, w, XCB_MOD_MASK_ANY, xcb_keycode_t(k), XCB_GRAB_MODE_ASYNC,
                                 XCB_GRAB_MODE_SYNC);
        }
        m_spare = spare;
        xcb_flush(m_c);
    }

    void updateGrabs() {
        const std::optional<xcb_window_t> next = wantedForeign();
        std::lock_guard lock(m_grabLock);
        const xcb_window_t wanted = next.value_or(m_foreign);
        // This program's windows: all of them while enabled.
        if (m_enabled) {
            for (xcb_window_t w : m_ownWindows)
                if (m_ownGrabbed.insert(w).second)
                    // Nobody else grabs keys on our own windows: no answer
                    // to wait for, and none left queued in the connection.
                    for (const xcb_void_cookie_t cookie : grab(w))
                        xcb_discard_reply(m_c, cookie.sequence);
        } else if (!m_ownGrabbed.empty()) {
            releaseGrabs();
        }
        if (wanted == m_foreign) {
            xcb_flush(m_c);
            return;
        }
        releaseForeign();
        if (!wanted) return;
        if (refused(grab(wanted))) {
            static bool said = false;
            if (!said) {
                said = true;
                qInfo("zephlet: another program holds keys of the active window; those keys are only watched");
            }
        }
        m_foreign = wanted;
    }

    bool grabbedWindow(xcb_window_t window) const {
        return window != 0 && (window == m_foreign || m_ownGrabbed.count(window) > 0);
    }

    // With m_grabLock held: lets a waiting key go on and ends the hold.
    void thaw() {
        if (m_frozenSince > 0) xcb_allow_events(m_c, XCB_ALLOW_REPLAY_KEYBOARD, XCB_CURRENT_TIME);
        m_frozenSince = 0;
        m_holdKey.reset();
        xcb_ungrab_keyboard(m_c, XCB_CURRENT_TIME);
    }

    // With m_grabLock held.
    void releaseForeign() {
        if (!m_foreign) return;
        xcb_ungrab_key(m_c, XCB_GRAB_ANY, m_foreign, XCB_MOD_MASK_ANY);
        thaw();
        xcb_flush(m_c);
        m_foreign = 0;
    }

    // With m_grabLock held.
    void releaseGrabs() {
        releaseForeign();
        for (xcb_window_t w : m_ownGrabbed)
            xcb_ungrab_key(m_c, XCB_GRAB_ANY, w, XCB_MOD_MASK_ANY);
        m_ownGrabbed.clear();
        thaw();
        xcb_flush(m_c);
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
            releaseGrabs();
        }
    }

    KeyEvent keyEvent(std::uint8_t xKey, std::uint16_t state, bool down, std::int32_t targetPid) {
        KeyEvent key = X11Keys::keyEventFor(m_map.typed(xKey, state), xKey, state);
        key.type = down ? KeyEvent::Type::keyDown : KeyEvent::Type::keyUp;
        key.targetPid = targetPid;
        return key;
    }

    // The raw event just before a core one tells where the key came from.
    struct RawKey {
        std::uint8_t xKey = 0;
        bool press = false;
        bool repeat = false;
        std::optional<std::int64_t> own; // the program's own key: its user-data
    };

    // Whether the server sent a core press of the key through one of the
    // grabs: it comes with the raw event (a frozen keyboard holds both
    // back), so after one round trip it is here or not coming at all.
    bool comesThroughGrab(std::uint8_t xKey) {
        {
            std::lock_guard lock(m_grabLock);
            if (!m_foreign && m_ownGrabbed.empty()) return false;
        }
        free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr));
        while (xcb_generic_event_t* event = xcb_poll_for_queued_event(m_c))
            m_queued.push_back(event);
        std::lock_guard lock(m_grabLock);
        for (xcb_generic_event_t* event : m_queued) {
            if ((event->response_type & 0x7F) != XCB_KEY_PRESS) continue;
            auto* core = reinterpret_cast<xcb_key_press_event_t*>(event);
            if (core->detail == xKey && grabbedWindow(core->event)) return true;
        }
        return false;
    }

    void handleRaw(const xcb_input_raw_key_press_event_t* raw, bool press) {
        RawKey info;
        info.xKey = std::uint8_t(raw->detail);
        info.press = press;
        info.repeat = (raw->flags & XCB_INPUT_KEY_EVENT_FLAGS_KEY_REPEAT) != 0;
        if (m_xtestDevices.count(raw->sourceid))
            info.own = OwnKeyLedger::shared().take(info.xKey, press, monotonicNow());
        m_lastRaw = info;
        if (press)
            m_downKeys.insert(info.xKey);
        else
            m_downKeys.erase(info.xKey);
        if (!press || !m_enabled || X11Keys::isModifierKeysym(m_map.keysym(info.xKey, 0))) return;
        // A borrowed key goes to the application as it came (see the top).
        if (m_spare.count(info.xKey)) return;
        if (comesThroughGrab(info.xKey)) return;
        // A key that goes where no grab holds it: only seen, with the
        // process it goes to.
        const std::uint16_t state = stateNow();
        if (!resolvable(info.xKey, state)) return;
        const xcb_window_t active = activeWindow(m_c);
        const std::int32_t pid = m_ownIds.contains(active) ? std::int32_t(::getpid()) : windowPid(m_c, active);
        KeyEvent key = keyEvent(info.xKey, state, true, pid);
        fillSource(key, info);
        TapEvent event;
        event.key = key;
        m_callback(event);
    }

    // The modifiers at the moment of the raw key, from the raw keys seen so
    // far (asking the server would tell the state after keys that came
    // since: a hot key's modifiers may be let go by then); the locks, which
    // toggle, from the server.
    std::uint16_t stateNow() {
        std::uint16_t held = 0;
        for (const XcbKeyboardMap::ModifierKey& m : m_map.modifierKeys())
            if (m_downKeys.count(m.keyCode)) held |= m.mask;
        const std::uint16_t locks = std::uint16_t(X11Keys::lockMask | m_map.numLockMask());
        return std::uint16_t((currentState() & locks) | held | (currentGroup() << 13));
    }

    int currentGroup() {
        xcb_xkb_get_state_reply_t* state =
            xcb_xkb_get_state_reply(m_c, xcb_xkb_get_state(m_c, XCB_XKB_ID_USE_CORE_KBD), nullptr);
        const int group = state ? state->group & 3 : 0;
        free(state);
        return group;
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

    // Sends a grabbed key of this program's own window on to it as it came,
    // with the full state the tap read.
    void forward(const xcb_key_press_event_t* core) {
        xcb_key_press_event_t copy = *core;
        copy.response_type = core->response_type & 0x7F;
        xcb_send_event(m_c, 0, core->event,
                       copy.response_type == XCB_KEY_PRESS ? XCB_EVENT_MASK_KEY_PRESS : XCB_EVENT_MASK_KEY_RELEASE,
                       reinterpret_cast<const char*>(&copy));
    }

    // Every key that comes through a grab has the keyboard frozen until
    // the verdict: a passed key is replayed (which also ends a hold), a
    // swallowed one is dropped and the next key comes here frozen too, until
    // the server ends the hold with the release of the key that started it.
    void handleCore(const xcb_key_press_event_t* core, bool press) {
        bool own = false;
        {
            std::lock_guard lock(m_grabLock);
            if (!grabbedWindow(core->event)) return;
            own = core->event != m_foreign;
            m_frozenSince = monotonicNow();
        }
        RawKey info;
        if (m_lastRaw && m_lastRaw->xKey == core->detail && m_lastRaw->press == press) info = *m_lastRaw;
        m_lastRaw.reset();
        bool swallow = false;
        if (!press) {
            swallow = m_swallowed.erase(core->detail) > 0;
            if (m_forwarded.erase(core->detail) > 0) {
                forward(core);
                swallow = true;
            }
        } else if (!X11Keys::isModifierKeysym(m_map.keysym(core->detail, 0)) && resolvable(core->detail, core->state)) {
            // (A key the map cannot tell is passed on untouched: the
            // application reads it with the map it follows itself.)
            KeyEvent key = keyEvent(core->detail, core->state, true, own ? std::int32_t(::getpid()) : m_targetPid);
            fillSource(key, info);
            TapEvent event;
            event.key = key;
            swallow = m_callback(event);
            if (swallow) {
                m_swallowed.insert(core->detail);
            } else if (own && (core->state >> 13 & 3) != 0) {
                // A key replayed from a passive grab reaches its window
                // without the locked layout group, and this program's own
                // windows would read a second layout's key as the first's:
                // they get it (and its release) sent with the state the tap
                // read, group included, and the grabbed one is dropped.
                forward(core);
                m_forwarded.insert(core->detail);
                swallow = true;
            }
        }
        // The release of the key that started a hold ends the grab in the
        // server: a verdict sent after it would fall on the next key's grab.
        bool timedOut = false;
        {
            std::lock_guard lock(m_grabLock);
            const bool holdEnds = !press && m_holdKey == core->detail && !info.repeat;
            timedOut = m_timedOut;
            m_timedOut = false;
            if (!timedOut && m_frozenSince > 0 && !holdEnds) {
                xcb_allow_events(m_c, swallow ? XCB_ALLOW_SYNC_KEYBOARD : XCB_ALLOW_REPLAY_KEYBOARD, core->time);
                xcb_flush(m_c);
            }
            m_frozenSince = 0;
            if (timedOut || holdEnds || !swallow)
                m_holdKey.reset();
            else if (!m_holdKey && press)
                m_holdKey = core->detail;
        }
        if (timedOut) {
            TapEvent notice;
            notice.kind = TapEvent::Kind::disabledByTimeout;
            m_callback(notice);
        }
    }

    // Whether the map read last tells what the key typed when it was
    // pressed: not when a notice still queued ahead of the key's turn says
    // the key's meaning changed before that read (an on-screen keyboard or
    // auto-type tool binds a spare key to each character, types it and puts
    // the key back at once), nor when the key types nothing on that map.
    bool resolvable(std::uint8_t xKey, std::uint16_t state) const {
        return m_stale.count(xKey) == 0 && m_map.typed(xKey, state).keysym != 0;
    }

    // The map changed: read it now. The X server sends every event it made
    // before answering that read ahead of the answer, so those events are
    // here now; map notices among them changed the map again before it was
    // read, and the keys they name, pressed before those notices, cannot
    // be read with this map (until the notices' turn reads it again).
    void mapChanged(const std::set<std::uint8_t>& named) {
        m_map.refresh();
        while (xcb_generic_event_t* event = xcb_poll_for_queued_event(m_c))
            m_queued.push_back(event);
        // A notice naming a handful of keys is a tool borrowing a key: the
        // keys spare before stay spare. More is a new layout.
        std::set<std::uint8_t> spare = spareKeys(m_map, m_firstKey, m_lastKey);
        if (named.size() <= kBorrowedKeysAtOnce) spare.insert(m_spare.begin(), m_spare.end());
        if (spare != m_spare) {
            std::lock_guard lock(m_grabLock);
            regrab(spare);
        }
        m_stale.clear();
        for (const xcb_generic_event_t* queued : m_queued)
            if ((queued->response_type & 0x7F) == XCB_MAPPING_NOTIFY || m_map.isMapChange(queued))
                m_map.keysChangedBy(queued, m_stale);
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
        } else if (type == XCB_MAPPING_NOTIFY || m_map.isMapChange(event)) {
            // A tool binding or unbinding a spare key changes nothing the
            // tap reads (it never holds those keys); reading the map for each
            // of its notices (several per character) would only keep the
            // keys the tap does hold frozen longer.
            std::set<std::uint8_t> named;
            m_map.keysChangedBy(event, named);
            const bool spareOnly = !named.empty() && named.size() <= kBorrowedKeysAtOnce &&
                                   std::all_of(named.begin(), named.end(), [this](std::uint8_t k) { return m_spare.count(k) > 0; });
            if (!spareOnly) mapChanged(named);
        } else if (type == XCB_CREATE_NOTIFY) {
            // A new window of this program is held from the start (the loop
            // grabs it while the tap is on).
            const auto* created = reinterpret_cast<xcb_create_notify_event_t*>(event);
            if (m_ownIds.contains(created->window)) m_ownWindows.insert(created->window);
        } else if (type == XCB_DESTROY_NOTIFY) {
            const auto* destroyed = reinterpret_cast<xcb_destroy_notify_event_t*>(event);
            m_ownWindows.erase(destroyed->window);
            std::lock_guard lock(m_grabLock);
            m_ownGrabbed.erase(destroyed->window);
        }
        // A property change of the root window (the active window) needs
        // nothing here: the loop looks at the grabs after every batch.
    }

    KeyEventTaps::Callback m_callback;
    xcb_connection_t* m_c;
    std::uint8_t m_xiOpcode;
    XcbKeyboardMap m_map;
    const IdRange m_ownIds;
    xcb_window_t m_root = 0;
    std::set<std::uint16_t> m_xtestDevices;
    int m_wake[2] = {-1, -1};
    std::atomic<bool> m_enabled{false};
    std::atomic<bool> m_stop{false};
    // The hold after a hot key that switches the tap on (kept alive as long
    // as the tap's thread may tell it the grabs are in place).
    const std::shared_ptr<HotKeyFreeze> m_freeze = HotKeyFreeze::shared();
    std::thread m_watchdog;
    // The grabs and the frozen keyboard, shared with the watchdog.
    std::mutex m_grabLock;
    xcb_window_t m_foreign = 0;
    std::set<xcb_window_t> m_ownGrabbed;
    std::atomic<double> m_frozenSince{0};
    bool m_timedOut = false;
    // The key whose swallowed press holds the keyboard, until its release.
    std::optional<std::uint8_t> m_holdKey;
    // Tap thread only.
    std::deque<xcb_generic_event_t*> m_queued;
    std::set<xcb_window_t> m_ownWindows;
    std::optional<RawKey> m_lastRaw;
    std::set<std::uint8_t> m_swallowed;
    std::set<std::uint8_t> m_forwarded; // keys sent on to our own windows
    // Keys whose meaning changed again before the map was last read.
    std::set<std::uint8_t> m_stale;
    // Keys down, as the raw events tell.
    std::set<std::uint8_t> m_downKeys;
    std::int32_t m_targetPid = 0;
    // Key codes that type nothing: left ungrabbed for tools to borrow
    // (changed on the tap thread with m_grabLock held).
    std::set<std::uint8_t> m_spare;
    unsigned m_firstKey = 8;
    unsigned m_lastKey = 255;
};

// Keys that come through a passive grab carry XKB's grab state, which
// leaves out the locked layout group: a second layout's keys would read as
// the first's, both here and in this program's own windows, whose keys the
// tap holds and replays. This connection then gets the full lookup state
// (modifiers and group) for grabbed keys as for any other.
void lookupStateWhenGrabbed(xcb_connection_t* c) {
    const std::uint32_t flags =
        XCB_XKB_PER_CLIENT_FLAG_GRABS_USE_XKB_STATE | XCB_XKB_PER_CLIENT_FLAG_LOOKUP_STATE_WHEN_GRABBED;
    free(xcb_xkb_per_client_flags_reply(c, xcb_xkb_per_client_flags(c, XCB_XKB_ID_USE_CORE_KBD, flags, flags, 0, 0, 0),
                                        nullptr));
}

} // namespace

std::unique_ptr<KeyEventTapPort> X11KeyTaps::makeTap(Callback callback) {
    // Only where the program itself runs on X11, on a connection of its own.
    const std::optional<Xi2Connection> xi2 = openXi2Connection();
    if (!xi2) return nullptr;
    xcb_connection_t* c = xi2->connection;
    const xcb_setup_t* ours = xcb_get_setup(qtXcbConnection());
    // Both connections use XKB by now (their keyboard maps set it up).
    XcbKeyboardMap::ofQtConnection();
    lookupStateWhenGrabbed(qtXcbConnection());
    auto port = std::make_unique<X11KeyTapPort>(std::move(callback), c, xi2->opcode,
                                           IdRange{ours->resource_id_base, ours->resource_id_mask});
    lookupStateWhenGrabbed(c);
    return port;
}

} // namespace Platform::Linux
