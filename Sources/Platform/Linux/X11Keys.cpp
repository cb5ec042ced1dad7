#include "Platform/Linux/X11Keys.h"

#define XK_MISCELLANY
#define XK_LATIN1
#define XK_XKB_KEYS
#include <X11/keysymdef.h>
#include <xkbcommon/xkbcommon.h>

#include <array>
#include <utility>

#include "Platform/GlobalHotKeys.h"

namespace Platform::Linux::X11Keys {

namespace {

// The program's key codes (an ANSI keyboard's virtual codes) by keysym.
constexpr std::pair<std::uint32_t, std::uint16_t> kTable[] = {
    {XK_a, 0},          {XK_s, 1},           {XK_d, 2},           {XK_f, 3},          {XK_h, 4},
    {XK_g, 5},          {XK_z, 6},           {XK_x, 7},           {XK_c, 8},          {XK_v, 9},
    {XK_b, 11},         {XK_q, 12},          {XK_w, 13},          {XK_e, 14},         {XK_r, 15},
    {XK_y, 16},         {XK_t, 17},          {XK_1, 18},          {XK_2, 19},         {XK_3, 20},
    {XK_4, 21},         {XK_6, 22},          {XK_5, 23},          {XK_equal, 24},     {XK_9, 25},
    {XK_7, 26},         {XK_minus, 27},      {XK_8, 28},          {XK_0, 29},         {XK_bracketright, 30},
    {XK_o, 31},         {XK_u, 32},          {XK_bracketleft, 33}, {XK_i, 34},        {XK_p, 35},
    {XK_Return, 36},    {XK_l, 37},          {XK_j, 38},          {XK_apostrophe, 39}, {XK_k, 40},
    {XK_semicolon, 41}, {XK_backslash, 42},  {XK_comma, 43},      {XK_slash, 44},     {XK_n, 45},
    {XK_m, 46},         {XK_period, 47},     {XK_Tab, 48},        {XK_space, 49},     {XK_grave, 50},
    {XK_BackSpace, 51}, {XK_Escape, 53},     {XK_KP_Decimal, 65}, {XK_KP_Multiply, 67}, {XK_KP_Add, 69},
    {XK_KP_Divide, 75}, {XK_KP_Enter, 76},   {XK_KP_Subtract, 78}, {XK_KP_Equal, 81}, {XK_KP_0, 82},
    {XK_KP_1, 83},      {XK_KP_2, 84},       {XK_KP_3, 85},       {XK_KP_4, 86},      {XK_KP_5, 87},
    {XK_KP_6, 88},      {XK_KP_7, 89},       {XK_KP_8, 91},       {XK_KP_9, 92},      {XK_F5, 96},
    {XK_F6, 97},        {XK_F7, 98},         {XK_F3, 99},         {XK_F8, 100},       {XK_F9, 101},
    {XK_F11, 103},      {XK_F13, 105},       {XK_F14, 107},       {XK_F10, 109},      {XK_F12, 111},
    {XK_F15, 113},      {XK_Insert, 114},    {XK_Home, 115},      {XK_Prior, 116},    {XK_Delete, 117},
    {XK_F4, 118},       {XK_End, 119},       {XK_F2, 120},        {XK_Next, 121},     {XK_F1, 122},
    {XK_Left, 123},     {XK_Right, 124},     {XK_Down, 125},      {XK_Up, 126},       {XK_ISO_Left_Tab, 48},
    {XK_KP_Space, 49},  {XK_ISO_Enter, 36},  {XK_KP_Tab, 48},
};

bool isFunctionLayer(std::uint16_t keyCode) {
    return (keyCode >= 114 && keyCode <= 126) || keyCode == 96 || keyCode == 97 || keyCode == 98 || keyCode == 99 ||
           keyCode == 100 || keyCode == 101 || keyCode == 103 || keyCode == 105 || keyCode == 107 || keyCode == 109 ||
           keyCode == 111 || keyCode == 113;
}

} // namespace

std::optional<std::uint16_t> keyCodeForKeysym(std::uint32_t keysym) {
    if (keysym >= XK_A && keysym <= XK_Z) keysym += XK_a - XK_A;
    for (const auto& [sym, code] : kTable)
        if (sym == keysym) return code;
    // The shifted symbols of the number row and punctuation type on the
    // same keys.
    static constexpr std::pair<std::uint32_t, std::uint32_t> shifted[] = {
        {XK_exclam, XK_1}, {XK_at, XK_2}, {XK_numbersign, XK_3}, {XK_dollar, XK_4}, {XK_percent, XK_5},
        {XK_asciicircum, XK_6}, {XK_ampersand, XK_7}, {XK_asterisk, XK_8}, {XK_parenleft, XK_9},
        {XK_parenright, XK_0}, {XK_underscore, XK_minus}, {XK_plus, XK_equal}, {XK_braceleft, XK_bracketleft},
        {XK_braceright, XK_bracketright}, {XK_bar, XK_backslash}, {XK_colon, XK_semicolon},
        {XK_quotedbl, XK_apostrophe}, {XK_less, XK_comma}, {XK_greater, XK_period}, {XK_question, XK_slash},
        {XK_asciitilde, XK_grave},
    };
    for (const auto& [sym, base] : shifted)
        if (sym == keysym) return keyCodeForKeysym(base);
    return std::nullopt;
}

namespace {
// evdev codes 2 to 57 (the server's are 8 higher): the program's code at
// each place of the ANSI main block, 0xFF where it has none.
constexpr std::uint8_t kPlaces[] = {
        18,   19,  20,  21,  23,  22,  26,  28,  25,  29,  27,  24,  51,  48,   // 2..15: 1..0 - = BS Tab
        12,   13,  14,  15,  17,  16,  32,  34,  31,  35,  33,  30,  36,  0xFF, // 16..29: q..] Return LCtrl
        0,    1,   2,   3,   5,   4,   38,  40,  37,  41,  39,  50,  0xFF, 42,  // 30..43: a..` LShift backslash
        6,    7,   8,   9,   11,  45,  46,  43,  47,  44,  0xFF, 0xFF, 0xFF, 49, // 44..57: z../ RShift KP* LAlt Space
};
} // namespace

std::optional<std::uint8_t> positionForKeyCode(std::uint16_t keyCode) {
    for (std::size_t i = 0; i < std::size(kPlaces); ++i)
        if (kPlaces[i] == keyCode) return std::uint8_t(i + 2 + 8);
    return std::nullopt;
}

std::optional<std::uint16_t> keyCodeForPosition(std::uint8_t xKeyCode) {
    const int evdev = int(xKeyCode) - 8;
    if (evdev < 2 || evdev > 57) return std::nullopt;
    const std::uint8_t code = kPlaces[evdev - 2];
    if (code == 0xFF) return std::nullopt;
    return code;
}

std::optional<std::uint32_t> keysymForKeyCode(std::uint16_t keyCode) {
    for (const auto& [sym, code] : kTable)
        if (code == keyCode) return sym;
    return std::nullopt;
}

std::optional<std::uint16_t> maskForHotKeyModifiers(std::uint32_t modifiers) {
    if (modifiers & HotKeyModifiers::function) return std::nullopt;
    std::uint16_t mask = 0;
    if (modifiers & HotKeyModifiers::shift) mask |= shiftMask;
    if (modifiers & HotKeyModifiers::control) mask |= controlMask;
    if (modifiers & HotKeyModifiers::option) mask |= mod1Mask;
    if (modifiers & HotKeyModifiers::command) mask |= mod4Mask;
    return mask;
}

std::uint32_t hotKeyModifiersForMask(std::uint16_t mask) {
    std::uint32_t out = 0;
    if (mask & shiftMask) out |= HotKeyModifiers::shift;
    if (mask & controlMask) out |= HotKeyModifiers::control;
    if (mask & mod1Mask) out |= HotKeyModifiers::option;
    if (mask & mod4Mask) out |= HotKeyModifiers::command;
    return out;
}

std::uint64_t flagsForMask(std::uint16_t mask, std::uint16_t keyCode) {
    std::uint64_t out = 0;
    if (mask & lockMask) out |= KeyFlags::capsLock;
    if (mask & shiftMask) out |= KeyFlags::shift;
    if (mask & controlMask) out |= KeyFlags::control;
    if (mask & mod1Mask) out |= KeyFlags::option;
    if (mask & mod4Mask) out |= KeyFlags::command;
    if (isFunctionLayer(keyCode)) out |= KeyFlags::function;
    return out;
}

ModifierKeys modifierKeysForFlags(std::uint64_t flags) {
    ModifierKeys keys;
    keys.shift = flags & KeyFlags::shift;
    keys.control = flags & KeyFlags::control;
    keys.alt = flags & KeyFlags::option;
    keys.super = flags & KeyFlags::command;
    return keys;
}

bool isModifierKeysym(std::uint32_t keysym) {
    return (keysym >= XK_Shift_L && keysym <= XK_Hyper_R) || keysym == XK_Num_Lock || keysym == XK_Mode_switch ||
           (keysym >= XK_ISO_Lock && keysym <= XK_ISO_Level5_Lock);
}

KeyText charactersForKeysym(std::uint32_t keysym) {
    const std::uint32_t scalar = xkb_keysym_to_utf32(keysym);
    // Control characters (Return, Tab, Escape, Backspace) count as typed
    // characters on the other desktop too; nothing beyond the Unicode range.
    if (scalar == 0 || scalar > 0x10FFFF) return {};
    return KeyText::from(QString::fromUcs4(reinterpret_cast<const char32_t*>(&scalar), 1));
}

KeyEvent keyEventFor(const XkbKeymap::Typed& typed, std::uint8_t xKey, std::uint16_t state) {
    KeyEvent key;
    std::optional<std::uint16_t> code = keyCodeForKeysym(typed.firstGroup);
    if (!code) code = keyCodeForPosition(xKey);
    key.keyCode = code.value_or(0xFFFF);
    key.flags = flagsForMask(state, key.keyCode);
    key.characters = charactersForKeysym(typed.keysym ? typed.keysym : typed.groupBase);
    key.charactersIgnoringModifiers = charactersForKeysym(typed.groupBase);
    key.nativeKey = xKey;
    key.nativeState = state;
    return key;
}

} // namespace Platform::Linux::X11Keys
