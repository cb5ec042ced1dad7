#include "Platform/Linux/XkbKeymap.h"

#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <bit>

namespace Platform::Linux {

namespace {

xkb_context* newContext() {
    // Only the system's rules: the user's environment names no include path
    // for a keymap the server already compiled. An unknown layout is an
    // answer (null), not something to print.
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES);
    if (context) xkb_context_set_log_level(context, XKB_LOG_LEVEL_CRITICAL);
    return context;
}

} // namespace

std::unique_ptr<XkbKeymap> XkbKeymap::fromServer(xcb_connection_t* connection) {
    if (!connection ||
        !xkb_x11_setup_xkb_extension(connection, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                     XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, nullptr, nullptr))
        return nullptr;
    const std::int32_t device = xkb_x11_get_core_keyboard_device_id(connection);
    if (device < 0) return nullptr;
    xkb_context* context = newContext();
    if (!context) return nullptr;
    xkb_keymap* keymap = xkb_x11_keymap_new_from_device(context, connection, device, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (!keymap) {
        xkb_context_unref(context);
        return nullptr;
    }
    return std::unique_ptr<XkbKeymap>(new XkbKeymap(context, keymap));
}

std::unique_ptr<XkbKeymap> XkbKeymap::fromNames(const char* layouts, const char* variants, const char* options) {
    xkb_context* context = newContext();
    if (!context) return nullptr;
    xkb_rule_names names{"evdev", "pc105", layouts, variants, options};
    xkb_keymap* keymap = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (!keymap) {
        xkb_context_unref(context);
        return nullptr;
    }
    return std::unique_ptr<XkbKeymap>(new XkbKeymap(context, keymap));
}

XkbKeymap::XkbKeymap(xkb_context* context, xkb_keymap* keymap)
    : m_context(context), m_keymap(keymap), m_scratch(xkb_state_new(keymap)) {}

XkbKeymap::~XkbKeymap() {
    if (m_scratch) xkb_state_unref(m_scratch);
    xkb_keymap_unref(m_keymap);
    xkb_context_unref(m_context);
}

int XkbKeymap::groupCount() const { return int(xkb_keymap_num_layouts(m_keymap)); }

XkbKeymap::Typed XkbKeymap::typed(std::uint8_t xKey, std::uint16_t state) const {
    Typed out;
    const xkb_keysym_t* syms = nullptr;
    if (xkb_keymap_key_get_syms_by_level(m_keymap, xKey, 0, 0, &syms) >= 1) out.firstGroup = syms[0];
    std::lock_guard lock(m_lock);
    if (!m_scratch) return out;
    // The real modifiers are the keymap's first eight, in the core order.
    xkb_state_update_mask(m_scratch, state & 0xFF, 0, 0, 0, 0, xkb_layout_index_t(groupOf(state)));
    out.keysym = xkb_state_key_get_one_sym(m_scratch, xKey);
    const xkb_layout_index_t group = xkb_state_key_get_layout(m_scratch, xKey);
    if (group != XKB_LAYOUT_INVALID && xkb_keymap_key_get_syms_by_level(m_keymap, xKey, group, 0, &syms) >= 1)
        out.groupBase = syms[0];
    return out;
}

std::optional<XkbKeymap::Stroke> XkbKeymap::strokeFor(std::uint32_t keysym, int group) const {
    std::optional<Stroke> best;
    int bestCount = 99;
    const xkb_keycode_t first = xkb_keymap_min_keycode(m_keymap);
    const xkb_keycode_t last = std::min<xkb_keycode_t>(xkb_keymap_max_keycode(m_keymap), 255);
    for (xkb_keycode_t key = first; key <= last; ++key) {
        const xkb_layout_index_t layouts = xkb_keymap_num_layouts_for_key(m_keymap, key);
        if (layouts == 0) continue;
        const xkb_layout_index_t layout = xkb_layout_index_t(group) < layouts ? xkb_layout_index_t(group) : 0;
        const xkb_level_index_t levels = xkb_keymap_num_levels_for_key(m_keymap, key, layout);
        for (xkb_level_index_t level = 0; level < levels; ++level) {
            const xkb_keysym_t* syms = nullptr;
            if (xkb_keymap_key_get_syms_by_level(m_keymap, key, layout, level, &syms) != 1 || syms[0] != keysym)
                continue;
            xkb_mod_mask_t masks[8];
            const std::size_t n = xkb_keymap_key_get_mods_for_level(m_keymap, key, layout, level, masks, 8);
            for (std::size_t i = 0; i < n; ++i) {
                const std::uint16_t core = std::uint16_t(masks[i] & 0xFF);
                // Caps Lock is a toggle, not a key to hold.
                if (core & 2) continue;
                const int count = std::popcount(unsigned(core));
                if (count < bestCount) {
                    bestCount = count;
                    best = Stroke{std::uint8_t(key), core};
                }
            }
        }
    }
    return best;
}

} // namespace Platform::Linux
