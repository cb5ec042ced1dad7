#include "Platform/Linux/MonotonicTime.h"
#include "Platform/Linux/XTestKeys.h"

#include "Platform/Linux/XcbXkb.h"
#include <xcb/xtest.h>

#include <algorithm>

#include <cstdlib>
#include <time.h>

#include "Platform/Linux/X11Keys.h"
#include "Platform/Linux/XcbKeyboardMap.h"
#include "Platform/Linux/XcbSession.h"


namespace Platform::Linux {

namespace {

void fake(xcb_connection_t* c, bool press, std::uint8_t xKey) {
    xcb_test_fake_input(c, press ? XCB_KEY_PRESS : XCB_KEY_RELEASE, xKey, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
}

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

namespace {

// How long the key tap may hold the keyboard frozen (its stall limit).
constexpr double kFrozenAtMost = 0.5;

// The X key, modifiers and group to post for an event.
struct Stroke {
    std::uint8_t xKey = 0;
    std::uint16_t modifiers = 0;
    std::optional<int> group;
};

std::optional<Stroke> strokeFor(const KeyEvent& event, const XcbKeyboardMap& map) {
    if (event.nativeKey > 0 && event.nativeKey < 256) {
        const std::uint16_t state = std::uint16_t(event.nativeState);
        return Stroke{std::uint8_t(event.nativeKey), std::uint16_t(state & 0xFF), XkbKeymap::groupOf(state)};
    }
    const std::optional<std::uint32_t> keysym = X11Keys::keysymForKeyCode(event.keyCode);
    std::optional<std::uint8_t> xKey = keysym ? map.keyCode(*keysym) : std::nullopt;
    // A layout without the keysym (Ctrl+V on a Russian-only map): the key
    // at that place, which applications read as the same shortcut.
    if (!xKey) xKey = X11Keys::positionForKeyCode(event.keyCode);
    if (!xKey) return std::nullopt;
    const X11Keys::ModifierKeys wanted = X11Keys::modifierKeysForFlags(event.flags);
    std::uint16_t mask = 0;
    if (wanted.shift) mask |= X11Keys::shiftMask;
    if (wanted.control) mask |= X11Keys::controlMask;
    if (wanted.alt) mask |= X11Keys::mod1Mask;
    if (wanted.super) mask |= X11Keys::mod4Mask;
    return Stroke{*xKey, mask, std::nullopt};
}

} // namespace

bool XTestKeys::post(const KeyEvent& event) {
    xcb_connection_t* c = qtXcbConnection();
    XcbKeyboardMap* map = XcbKeyboardMap::ofQtConnection();
    if (!c || !map) return false;
    const std::optional<Stroke> stroke = strokeFor(event, *map);
    if (!stroke) return false;
    const std::uint8_t xKey = stroke->xKey;
    OwnKeyLedger& ledger = OwnKeyLedger::shared();
    const double now = monotonicNow();
    auto perform = [&](const RepostPlan::Step& step) {
        switch (step.kind) {
        case RepostPlan::Step::Kind::press:
        case RepostPlan::Step::Kind::release: {
            const bool press = step.kind == RepostPlan::Step::Kind::press;
            ledger.record(step.value, press, event.userData, now);
            fake(c, press, step.value);
            m_faked[step.value] = {press, now};
            break;
        }
        case RepostPlan::Step::Kind::lockGroup:
            xcb_xkb_latch_lock_state(c, XCB_XKB_ID_USE_CORE_KBD, 0, 0, 1, step.value, 0, 0, 0);
            break;
        }
    };
    std::lock_guard lock(m_lock);
    if (event.type == KeyEvent::Type::keyUp) {
        ledger.record(xKey, false, event.userData, now);
        fake(c, false, xKey);
        for (const RepostPlan::Step& step : m_afterRelease[xKey])
            perform(step);
        m_afterRelease.erase(xKey);
    } else {
        // The keys down and the group, in one round trip.
        const xcb_query_keymap_cookie_t keysCookie = xcb_query_keymap(c);
        const bool wantsGroup = stroke->group.has_value();
        const xcb_xkb_get_state_cookie_t stateCookie = wantsGroup ? xcb_xkb_get_state(c, XCB_XKB_ID_USE_CORE_KBD)
                                                                  : xcb_xkb_get_state_cookie_t{};
        xcb_query_keymap_reply_t* keymap = xcb_query_keymap_reply(c, keysCookie, nullptr);
        xcb_xkb_get_state_reply_t* state = wantsGroup ? xcb_xkb_get_state_reply(c, stateCookie, nullptr) : nullptr;
        if (!keymap) {
            free(state);
            return false;
        }
        KeyboardNow keyboard;
        std::copy(std::begin(keymap->keys), std::end(keymap->keys), keyboard.down.begin());
        free(keymap);
        // While the key tap holds the keyboard frozen for its verdict, the
        // server has not yet taken this program's last modifier presses and
        // releases: the key map it answers is from before them. Those keys
        // are as this program last left them.
        // Once the server shows a key as it was left, it has caught up and
        // its answer counts again (the user may press or let go of it).
        std::erase_if(m_faked, [&](const auto& entry) {
            return now - entry.second.second > kFrozenAtMost || keyboard.isDown(entry.first) == entry.second.first;
        });
        for (const auto& [key, state] : m_faked) {
            if (state.first)
                keyboard.down[key / 8] |= std::uint8_t(1u << (key % 8));
            else
                keyboard.down[key / 8] &= std::uint8_t(~(1u << (key % 8)));
        }
        std::optional<int> group = stroke->group;
        if (state) {
            keyboard.group = state->group;
            keyboard.lockedGroup = state->lockedGroup;
        } else {
            group.reset(); // no XKB: the group stays as it is
        }
        free(state);
        const std::uint16_t toggles = std::uint16_t(X11Keys::lockMask | map->numLockMask());
        const RepostPlan plan = planRepost(stroke->modifiers, group, map->modifierKeys(), keyboard, toggles);
        for (const RepostPlan::Step& step : plan.before)
            perform(step);
        m_afterRelease[xKey] = plan.after;
        ledger.record(xKey, true, event.userData, now);
        fake(c, true, xKey);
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
