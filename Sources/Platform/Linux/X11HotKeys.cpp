#include "Platform/Linux/X11HotKeys.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstdlib>

#include "Platform/Linux/HeldHotKey.h"
#include "Platform/Linux/HotKeyFreeze.h"
#include "Platform/Linux/X11Keys.h"
#include "Platform/Linux/XTestKeys.h"
#include "Platform/Linux/XcbKeyboardMap.h"
#include "Platform/Linux/XcbSession.h"
#include "Platform/Linux/XcbXkb.h"
#include "Platform/Platform.h"

namespace Platform::Linux {

X11HotKeys::X11HotKeys() : m_freeze(HotKeyFreeze::shared()) {}

X11HotKeys::~X11HotKeys() {
    // A hold of this object's is let go now: nothing would finish its work.
    m_freeze->forget(this);
    if (m_filtering && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool X11HotKeys::ensureConnection() {
    xcb_connection_t* c = qtXcbConnection();
    if (!c) return false;
    m_connection = c;
    m_map = XcbKeyboardMap::ofQtConnection();
    if (!m_filtering) {
        QCoreApplication::instance()->installNativeEventFilter(this);
        m_filtering = true;
        // Qt's connection closes with the application, before this object
        // may: the freeze's guard sends on it no more from then on.
        QObject::connect(QCoreApplication::instance(), &QObject::destroyed,
                         [freeze = std::weak_ptr<HotKeyFreeze>(m_freeze), c] {
                             if (const auto f = freeze.lock()) f->forgetConnection(c);
                         });
        askForDetectableRepeat(c);
    }
    return true;
}

// A held key repeats as release-and-press pairs unless the connection asks
// XKB for detectable repeat (presses only, one release at the end). The
// pairs would end a push-to-talk hold and start it again at the key's
// repeat rate; with presses only, the filter below fires once per hold.
void X11HotKeys::askForDetectableRepeat(xcb_connection_t* c) {
    const std::uint32_t flag = XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT;
    free(xcb_xkb_use_extension_reply(c, xcb_xkb_use_extension(c, XCB_XKB_MAJOR_VERSION, XCB_XKB_MINOR_VERSION),
                                     nullptr));
    xcb_xkb_per_client_flags_reply_t* reply = xcb_xkb_per_client_flags_reply(
        c, xcb_xkb_per_client_flags(c, XCB_XKB_ID_USE_CORE_KBD, flag, flag, 0, 0, 0), nullptr);
    m_detectableRepeat = reply && (reply->value & flag);
    free(reply);
    if (!m_detectableRepeat) qInfo("zephlet: the X server repeats held keys as releases; a held hot key may fire again");
}

std::vector<std::uint16_t> X11HotKeys::lockVariants() const {
    const std::uint16_t num = m_map ? m_map->numLockMask() : 0;
    std::vector<std::uint16_t> out{0, X11Keys::lockMask};
    if (num) {
        out.push_back(num);
        out.push_back(std::uint16_t(num | X11Keys::lockMask));
    }
    return out;
}

// While the freeze's guard runs the keyboard is grabbed synchronously: the
// keys typed after a hot key wait in the server until its work is done (see
// HotKeyFreeze); without the guard nothing would bound that wait.
bool X11HotKeys::grab(std::uint8_t xKey, std::uint16_t xMask) {
    const xcb_window_t root = rootWindow(m_connection);
    const std::uint8_t keyboardMode = m_freeze->guarded() ? XCB_GRAB_MODE_SYNC : XCB_GRAB_MODE_ASYNC;
    std::vector<xcb_void_cookie_t> cookies;
    for (std::uint16_t variant : lockVariants())
        cookies.push_back(xcb_grab_key_checked(m_connection, 0, root, std::uint16_t(xMask | variant), xKey,
                                               XCB_GRAB_MODE_ASYNC, keyboardMode));
    bool refused = false;
    for (xcb_void_cookie_t cookie : cookies) {
        if (xcb_generic_error_t* error = xcb_request_check(m_connection, cookie)) {
            refused = true;
            free(error);
        }
    }
    if (refused) {
        // Another client holds at least one variant; half a hot key would
        // fire only with some lock states.
        ungrab(xKey, xMask);
        return false;
    }
    return true;
}

void X11HotKeys::ungrab(std::uint8_t xKey, std::uint16_t xMask) {
    const xcb_window_t root = rootWindow(m_connection);
    for (std::uint16_t variant : lockVariants())
        xcb_ungrab_key(m_connection, xKey, root, std::uint16_t(xMask | variant));
    xcb_flush(m_connection);
}

std::optional<GlobalHotKeys::Registration> X11HotKeys::registerHotKey(std::uint32_t keyCode, std::uint32_t modifiers,
                                                                      std::uint32_t signature, std::uint32_t id) {
    if (!ensureConnection()) return std::nullopt;
    const std::optional<std::uint32_t> keysym = X11Keys::keysymForKeyCode(std::uint16_t(keyCode));
    const std::optional<std::uint16_t> mask = X11Keys::maskForHotKeyModifiers(modifiers);
    if (!keysym || !mask || keyCode > 0xFFFF) return std::nullopt;
    const std::optional<std::uint8_t> xKey = m_map->keyCode(*keysym);
    if (!xKey) return std::nullopt;
    if (holds(*xKey, *mask) || !grab(*xKey, *mask)) return std::nullopt;
    Held held;
    held.registration = m_next++;
    held.keyCode = keyCode;
    held.modifiers = modifiers;
    held.signature = signature;
    held.id = id;
    held.xKey = *xKey;
    held.xMask = *mask;
    m_held.push_back(held);
    noteGrabbed();
    return held.registration;
}

bool X11HotKeys::heldElsewhere(std::uint32_t keyCode, std::uint32_t modifiers) {
    if (!ensureConnection()) return false;
    const std::optional<std::uint32_t> keysym = X11Keys::keysymForKeyCode(std::uint16_t(keyCode));
    const std::optional<std::uint16_t> mask = X11Keys::maskForHotKeyModifiers(modifiers);
    if (!keysym || !mask || keyCode > 0xFFFF) return false;
    const std::optional<std::uint8_t> xKey = m_map->keyCode(*keysym);
    if (!xKey) return false;
    if (holds(*xKey, *mask)) return false;
    if (!grab(*xKey, *mask)) return true;
    ungrab(*xKey, *mask);
    return false;
}

void X11HotKeys::unregisterHotKey(Registration registration) {
    auto it = std::find_if(m_held.begin(), m_held.end(), [&](const Held& h) { return h.registration == registration; });
    if (it == m_held.end()) return;
    if (m_connection) ungrab(it->xKey, it->xMask);
    m_held.erase(it);
    noteHeld();
    noteGrabbed();
}

bool X11HotKeys::holds(std::uint8_t xKey, std::uint16_t xMask) const {
    return std::any_of(m_held.begin(), m_held.end(), [&](const Held& h) { return h.xKey == xKey && h.xMask == xMask; });
}

void X11HotKeys::noteHeld() const {
    HeldHotKey::set(std::any_of(m_held.begin(), m_held.end(), [](const Held& k) { return k.down; }));
}

void X11HotKeys::noteGrabbed() const {
    std::set<std::uint8_t> keys;
    for (const Held& h : m_held)
        if (h.xKey) keys.insert(h.xKey);
    m_freeze->watch(this, m_connection, keys);
}

void X11HotKeys::regrabAll() {
    // Let go of the keys as they were, then take the keys that now carry
    // the same symbols. A key another client took meanwhile stays refused.
    for (const Held& h : m_held)
        if (h.xKey) ungrab(h.xKey, h.xMask);
    m_map->refresh();
    for (Held& h : m_held) {
        const std::optional<std::uint32_t> keysym = X11Keys::keysymForKeyCode(std::uint16_t(h.keyCode));
        const std::optional<std::uint8_t> xKey = keysym ? m_map->keyCode(*keysym) : std::nullopt;
        h.down = false;
        HeldHotKey::set(false);
        if (!xKey || !grab(*xKey, h.xMask)) {
            h.xKey = 0;
            continue;
        }
        h.xKey = *xKey;
    }
    noteGrabbed();
}

bool X11HotKeys::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t" || !m_connection) return false;
    auto* event = static_cast<xcb_generic_event_t*>(message);
    const std::uint8_t type = event->response_type & 0x7F;
    if (type == XCB_MAPPING_NOTIFY) {
        const auto* mapping = reinterpret_cast<xcb_mapping_notify_event_t*>(event);
        if (mapping->request == XCB_MAPPING_KEYBOARD || mapping->request == XCB_MAPPING_MODIFIER) regrabAll();
        return false; // Qt reads the new map too
    }
    if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE) return false;
    const auto* key = reinterpret_cast<xcb_key_press_event_t*>(event);
    const bool press = type == XCB_KEY_PRESS;
    if (key->event != rootWindow(m_connection)) {
        // A window of this program that took the keyboard while the hot
        // key was down (the watch's picker) gets its release: the hot key
        // is up all the same. The window still gets the event.
        if (!press)
            for (Held& h : m_held)
                if (h.down && h.xKey != 0 && h.xKey == key->detail) {
                    h.down = false;
                    noteHeld();
                }
        return false;
    }
    const std::uint16_t ignored = std::uint16_t(X11Keys::lockMask | m_map->numLockMask());
    const std::uint16_t state = std::uint16_t(key->state & ~ignored & 0xFF);
    for (Held& h : m_held) {
        // A release counts whatever modifiers are still down by then.
        if (h.xKey == 0 || h.xKey != key->detail || (press ? h.xMask != state : !h.down)) continue;
        // A held key repeats its press; the hot key fires once.
        if (press && h.down && std::uint32_t(key->time - h.pressedAt) < kLostReleaseMs) {
            h.pressedAt = key->time;
            m_freeze->letGo(m_connection, key->time);
            return true;
        }
        if (press) h.pressedAt = key->time;
        // The program's own keys (a paste keystroke, a key posted again)
        // never fire its hot keys.
        // Their release then finds the hot key up and passes.
        if (press && OwnKeyLedger::shared().takeForHotKeys(key->detail, true, OwnKeyLedger::now())) {
            m_freeze->letGo(m_connection, key->time);
            return true;
        }
        h.down = press;
        noteHeld();
        const Handler handler = m_handler; // the handler may change the registrations
        const std::uint32_t signature = h.signature, id = h.id;
        if (press && handler && m_freeze->hold(this, m_connection, key->time)) {
            // The keys typed after the hot key wait until the work the
            // handler posts has run: posted after it, this runs after it.
            handler(signature, id, Phase::pressed);
            Platform::scheduler().post([freeze = std::weak_ptr<HotKeyFreeze>(m_freeze), time = key->time] {
                if (const auto f = freeze.lock()) f->actionRan(time);
            });
            return true;
        }
        if (press) m_freeze->letGo(m_connection, key->time);
        if (handler) handler(signature, id, press ? Phase::pressed : Phase::released);
        return true;
    }
    // A press of a key none of the hot keys grabs now (a grab of a key the
    // map has moved since) has no owner to let the keyboard go.
    if (press && !m_freeze->watches(m_connection, key->detail)) m_freeze->letGo(m_connection, key->time);
    return false;
}

} // namespace Platform::Linux

namespace Platform::Linux {

bool X11HotKeys::keyIsDown(std::uint32_t keyCode) {
    if (keyCode > 0xFFFF || !ensureConnection()) return false;
    const std::optional<std::uint32_t> keysym = X11Keys::keysymForKeyCode(std::uint16_t(keyCode));
    const std::optional<std::uint8_t> xKey = keysym ? m_map->keyCode(*keysym) : std::nullopt;
    if (!xKey) return false;
    xcb_query_keymap_reply_t* reply = xcb_query_keymap_reply(m_connection, xcb_query_keymap(m_connection), nullptr);
    if (!reply) return false;
    const bool down = (reply->keys[*xKey / 8] >> (*xKey % 8)) & 1;
    free(reply);
    return down;
}

std::optional<NativeKey> X11HotKeys::nativeKey(std::uint32_t nativeCode) {
    if (nativeCode < 8 || nativeCode > 255 || !ensureConnection() || !m_map) return std::nullopt;
    const std::uint8_t xKey = std::uint8_t(nativeCode);
    const std::uint32_t keysym = m_map->keysym(xKey, 0);
    NativeKey key;
    key.keyCode = keysym ? X11Keys::keyCodeForKeysym(keysym) : std::nullopt;
    if (!key.keyCode) key.keyCode = X11Keys::keyCodeForPosition(xKey);
    if (keysym) key.characters = X11Keys::charactersForKeysym(keysym).toString();
    return key;
}

} // namespace Platform::Linux
