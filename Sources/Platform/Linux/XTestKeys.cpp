#include "Platform/Linux/XTestKeys.h"

#include <xcb/xtest.h>

#include <cstdlib>
#include <time.h>

#include "Platform/Linux/X11Keys.h"
#include "Platform/Linux/XcbKeyboardMap.h"
#include "Platform/Linux/XcbSession.h"

#define XK_MISCELLANY
#include <X11/keysymdef.h>

namespace Platform::Linux {

namespace {

// The ledger keeps its own time: the tap thread must not wait for the
// program's scheduler, and only the order within seconds matters.
double monotonicNow() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

void fake(xcb_connection_t* c, bool press, std::uint8_t xKey) {
    xcb_test_fake_input(c, press ? XCB_KEY_PRESS : XCB_KEY_RELEASE, xKey, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
}

bool isDown(const std::uint8_t* keys, std::uint8_t xKey) { return keys[xKey / 8] & (1u << (xKey % 8)); }

} // namespace

OwnKeyLedger& OwnKeyLedger::shared() {
    static OwnKeyLedger ledger;
    return ledger;
}

void OwnKeyLedger::record(std::uint8_t xKey, bool press, std::int64_t userData, double at) {
    std::lock_guard lock(m_lock);
    for (std::deque<Entry>* entries : {&m_entries, &m_hotKeyEntries}) {
        while (!entries->empty() && (entries->size() > 256 || at - entries->front().at > 2)) entries->pop_front();
        entries->push_back(Entry{xKey, press, userData, at});
    }
}

std::optional<std::int64_t> OwnKeyLedger::takeFrom(std::deque<Entry>& entries, std::uint8_t xKey, bool press,
                                                   double now, double maxAge) {
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        if (now - it->at > maxAge) continue;
        if (it->xKey == xKey && it->press == press) {
            const std::int64_t userData = it->userData;
            entries.erase(it);
            return userData;
        }
    }
    return std::nullopt;
}

std::optional<std::int64_t> OwnKeyLedger::take(std::uint8_t xKey, bool press, double now) {
    std::lock_guard lock(m_lock);
    return takeFrom(m_entries, xKey, press, now, 2);
}

bool OwnKeyLedger::takeForHotKeys(std::uint8_t xKey, bool press, double now) {
    std::lock_guard lock(m_lock);
    // Most posted keys are no hot key and stay unclaimed here: only a
    // fresh post counts, so a user's own hot key a moment later is no
    // leftover's match.
    return takeFrom(m_hotKeyEntries, xKey, press, now, 0.3).has_value();
}

double OwnKeyLedger::now() { return monotonicNow(); }

bool XTestKeys::post(const KeyEvent& event) {
    xcb_connection_t* c = qtXcbConnection();
    XcbKeyboardMap* map = XcbKeyboardMap::ofQtConnection();
    if (!c || !map) return false;
    const std::optional<std::uint32_t> keysym = X11Keys::keysymForKeyCode(event.keyCode);
    const std::optional<std::uint8_t> xKey = keysym ? map->keyCode(*keysym) : std::nullopt;
    if (!xKey) return false;
    OwnKeyLedger& ledger = OwnKeyLedger::shared();
    const double now = monotonicNow();
    std::lock_guard lock(m_lock);
    if (event.type == KeyEvent::Type::keyUp) {
        fake(c, false, *xKey);
        ledger.record(*xKey, false, event.userData, now);
        for (std::uint8_t modifier : m_pressedFor[*xKey]) {
            fake(c, false, modifier);
            ledger.record(modifier, false, event.userData, now);
        }
        m_pressedFor.erase(*xKey);
    } else {
        xcb_query_keymap_reply_t* keymap = xcb_query_keymap_reply(c, xcb_query_keymap(c), nullptr);
        if (!keymap) return false;
        const X11Keys::ModifierKeys wanted = X11Keys::modifierKeysForFlags(event.flags);
        std::uint16_t wantedMask = 0;
        if (wanted.shift) wantedMask |= X11Keys::shiftMask;
        if (wanted.control) wantedMask |= X11Keys::controlMask;
        if (wanted.alt) wantedMask |= X11Keys::mod1Mask;
        if (wanted.super) wantedMask |= X11Keys::mod4Mask;
        std::uint16_t heldMask = 0;
        for (const XcbKeyboardMap::ModifierKey& m : map->modifierKeys()) {
            if (!isDown(keymap->keys, m.keyCode)) continue;
            if (m.mask & wantedMask) {
                heldMask |= m.mask;
                continue;
            }
            fake(c, false, m.keyCode);
            ledger.record(m.keyCode, false, event.userData, now);
        }
        free(keymap);
        std::vector<std::uint8_t>& pressed = m_pressedFor[*xKey];
        pressed.clear();
        const std::pair<std::uint16_t, std::uint32_t> modifiers[] = {{X11Keys::shiftMask, XK_Shift_L},
                                                                     {X11Keys::controlMask, XK_Control_L},
                                                                     {X11Keys::mod1Mask, XK_Alt_L},
                                                                     {X11Keys::mod4Mask, XK_Super_L}};
        for (const auto& [mask, sym] : modifiers) {
            if (!(wantedMask & mask) || (heldMask & mask)) continue;
            const std::optional<std::uint8_t> modifier = map->keyCode(sym);
            if (!modifier) continue;
            fake(c, true, *modifier);
            ledger.record(*modifier, true, event.userData, now);
            pressed.push_back(*modifier);
        }
        ledger.record(*xKey, true, event.userData, now);
        fake(c, true, *xKey);
    }
    // One round trip makes sure the server took the events.
    xcb_get_input_focus_reply_t* sync = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
    const bool ok = sync != nullptr;
    free(sync);
    return ok;
}

bool XTestKeys::postPasteKeystroke() {
    KeyEvent key;
    key.keyCode = KeyCode::v;
    key.flags = KeyFlags::control;
    key.userData = programTag;
    const bool down = post(key);
    key.type = KeyEvent::Type::keyUp;
    const bool up = post(key);
    return down && up;
}

} // namespace Platform::Linux
