#include <gtest/gtest.h>

#include "Platform/Linux/X11Desktop.h"
#include "Platform/Linux/X11WindowEvents.h"

using Platform::Linux::X11Desktop;
using Platform::Linux::X11WindowEvents;

namespace {

TEST(X11WindowKindsTest, TypesAndStatesMakeLayersAndDesktopParts) {
    using T = X11Desktop::TypeName;
    struct Row {
        const char* name;
        QList<T> types;
        bool above;
        bool overrideRedirect;
        X11Desktop::Kind expected;
    };
    const QList<Row> rows = {
        {"no type: a normal window", {}, false, false, {0, false}},
        {"normal", {T::normal}, false, false, {0, false}},
        {"dialog", {T::dialog}, false, false, {0, false}},
        {"kept above: floating", {T::normal}, true, false, {3, false}},
        {"utility: floating", {T::utility}, false, false, {3, false}},
        {"toolbar: floating", {T::toolbar}, false, false, {3, false}},
        {"dock", {T::dock}, false, false, {20, true}},
        {"the desktop, below everything", {T::desktop}, false, false, {-1, true}},
        {"menu", {T::menu}, false, false, {25, true}},
        {"tool tip", {T::tooltip}, false, false, {25, true}},
        {"notification", {T::notification}, false, false, {25, true}},
        {"override-redirect, whatever it says", {T::normal}, false, true, {25, true}},
        // A toolkit's own type first, then the standard one it falls back to.
        {"an unknown type gives way to the next", {T::other, T::dock}, false, false, {20, true}},
        {"the first known type decides", {T::dialog, T::notification}, false, false, {0, false}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(X11Desktop::kindOf(row.types, row.above, row.overrideRedirect), row.expected) << row.name;
}

TEST(X11WindowKindsTest, OnlyTheRootsChildrenAndItsStackingPropertiesCount) {
    const xcb_window_t root = 0x100;
    X11WindowEvents::Atoms atoms{301, 302, 303};
    xcb_configure_notify_event_t configure{};
    configure.response_type = XCB_CONFIGURE_NOTIFY;
    configure.event = root;
    configure.window = 0x200;
    const auto generic = [](const auto& e) { return reinterpret_cast<const xcb_generic_event_t*>(&e); };
    EXPECT_TRUE(X11WindowEvents::aboutStack(generic(configure), root, atoms));
    configure.event = 0x200; // the window's own structure, not the root's
    EXPECT_FALSE(X11WindowEvents::aboutStack(generic(configure), root, atoms));

    xcb_destroy_notify_event_t destroy{};
    destroy.response_type = XCB_DESTROY_NOTIFY | 0x80; // sent by a client: still counts
    destroy.event = root;
    destroy.window = 0x300;
    EXPECT_TRUE(X11WindowEvents::aboutStack(generic(destroy), root, atoms));

    xcb_property_notify_event_t property{};
    property.response_type = XCB_PROPERTY_NOTIFY;
    property.window = root;
    for (const xcb_atom_t atom : {atoms.stacking, atoms.active, atoms.desktop}) {
        property.atom = atom;
        EXPECT_TRUE(X11WindowEvents::aboutStack(generic(property), root, atoms)) << atom;
    }
    property.atom = 999; // another root property (a clipboard manager's, a theme's)
    EXPECT_FALSE(X11WindowEvents::aboutStack(generic(property), root, atoms));
    property.atom = atoms.stacking;
    property.window = 0x200;
    EXPECT_FALSE(X11WindowEvents::aboutStack(generic(property), root, atoms));
    EXPECT_FALSE(X11WindowEvents::aboutStack(generic(property), 0, atoms));
}

TEST(X11WindowKindsTest, WithoutX11NothingIsReported) {
    // The tests run offscreen.
    X11Desktop desktop;
    EXPECT_FALSE(desktop.onStackChanged([] {}).isActive());
    EXPECT_FALSE(desktop.onWindowChanged(1234, [] {}).isActive());
    EXPECT_EQ(desktop.presence(1234), std::nullopt);
}

} // namespace
