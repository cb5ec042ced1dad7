// Which keys a change of the server's keyboard map touches, read from the
// notices as the server sends them (an auto-type tool binding one spare key
// code per character, a new layout, a new modifier map).
#include "Platform/Linux/XcbKeyboardMap.h"

#include <gtest/gtest.h>

#include "Platform/Linux/XcbXkb.h"

namespace {

using Platform::Linux::XcbKeyboardMap;

constexpr std::uint8_t kXkbEvent = 85; // XKB's first event code on this server

std::set<std::uint8_t> changed(const xcb_generic_event_t& event) {
    std::set<std::uint8_t> keys;
    XcbKeyboardMap::keysChangedBy(&event, kXkbEvent, keys);
    return keys;
}

template <typename T>
const xcb_generic_event_t& generic(const T& event) {
    return *reinterpret_cast<const xcb_generic_event_t*>(&event);
}

TEST(XcbKeyboardMap, NoticesNameTheKeysTheyChanged) {
    xcb_xkb_map_notify_event_t spare{};
    spare.response_type = kXkbEvent;
    spare.xkbType = XCB_XKB_MAP_NOTIFY;
    spare.firstKeySym = 200;
    spare.nKeySyms = 1;
    EXPECT_EQ(changed(generic(spare)), (std::set<std::uint8_t>{200}));

    xcb_xkb_map_notify_event_t withActions = spare;
    withActions.firstKeyAct = 201;
    withActions.nKeyActs = 2;
    EXPECT_EQ(changed(generic(withActions)), (std::set<std::uint8_t>{200, 201, 202}));

    xcb_xkb_map_notify_event_t types = spare;
    types.nTypes = 1; // a new key type can change any key
    EXPECT_EQ(changed(generic(types)).size(), 256u);

    xcb_xkb_new_keyboard_notify_event_t layout{};
    layout.response_type = kXkbEvent;
    layout.xkbType = XCB_XKB_NEW_KEYBOARD_NOTIFY;
    EXPECT_EQ(changed(generic(layout)).size(), 256u);

    xcb_mapping_notify_event_t core{};
    core.response_type = XCB_MAPPING_NOTIFY;
    core.request = XCB_MAPPING_KEYBOARD;
    core.first_keycode = 250;
    core.count = 10; // runs past the last key code: cut there
    EXPECT_EQ(changed(generic(core)), (std::set<std::uint8_t>{250, 251, 252, 253, 254, 255}));
    core.request = XCB_MAPPING_MODIFIER;
    EXPECT_EQ(changed(generic(core)).size(), 256u);
    core.request = XCB_MAPPING_POINTER;
    EXPECT_TRUE(changed(generic(core)).empty());

    xcb_generic_event_t other{};
    other.response_type = XCB_KEY_PRESS;
    EXPECT_TRUE(changed(other).empty());
}

} // namespace
