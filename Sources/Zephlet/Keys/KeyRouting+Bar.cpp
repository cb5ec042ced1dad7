// Keys between the program's key codes and its own windows' key events.
#include <QKeyEvent>

#include <array>
#include <utility>

#include "Zephlet/Core/Log.h"
#include "Zephlet/Keys/KeyRouting.h"

namespace KeyRouting {

namespace {
namespace Flags = Platform::KeyFlags;

// The program's key codes (an ANSI keyboard's) and the keys they are.
constexpr std::array<std::pair<int, int>, 67> kKeys{{
    {0, Qt::Key_A},         {11, Qt::Key_B},        {8, Qt::Key_C},          {2, Qt::Key_D},
    {14, Qt::Key_E},        {3, Qt::Key_F},         {5, Qt::Key_G},          {4, Qt::Key_H},
    {34, Qt::Key_I},        {38, Qt::Key_J},        {40, Qt::Key_K},         {37, Qt::Key_L},
    {46, Qt::Key_M},        {45, Qt::Key_N},        {31, Qt::Key_O},         {35, Qt::Key_P},
    {12, Qt::Key_Q},        {15, Qt::Key_R},        {1, Qt::Key_S},          {17, Qt::Key_T},
    {32, Qt::Key_U},        {9, Qt::Key_V},         {13, Qt::Key_W},         {7, Qt::Key_X},
    {16, Qt::Key_Y},        {6, Qt::Key_Z},         {29, Qt::Key_0},         {18, Qt::Key_1},
    {19, Qt::Key_2},        {20, Qt::Key_3},        {21, Qt::Key_4},         {23, Qt::Key_5},
    {22, Qt::Key_6},        {26, Qt::Key_7},        {28, Qt::Key_8},         {25, Qt::Key_9},
    {24, Qt::Key_Equal},    {27, Qt::Key_Minus},    {30, Qt::Key_BracketRight}, {33, Qt::Key_BracketLeft},
    {39, Qt::Key_Apostrophe}, {41, Qt::Key_Semicolon}, {42, Qt::Key_Backslash}, {43, Qt::Key_Comma},
    {44, Qt::Key_Slash},    {47, Qt::Key_Period},   {50, Qt::Key_QuoteLeft}, {36, Qt::Key_Return},
    {76, Qt::Key_Enter},    {48, Qt::Key_Tab},      {49, Qt::Key_Space},     {51, Qt::Key_Backspace},
    {53, Qt::Key_Escape},   {117, Qt::Key_Delete},  {115, Qt::Key_Home},     {119, Qt::Key_End},
    {116, Qt::Key_PageUp},  {121, Qt::Key_PageDown}, {123, Qt::Key_Left},    {124, Qt::Key_Right},
    {125, Qt::Key_Down},    {126, Qt::Key_Up},      {122, Qt::Key_F1},       {120, Qt::Key_F2},
    {99, Qt::Key_F3},       {118, Qt::Key_F4},      {96, Qt::Key_F5},
}};

std::optional<int> qtKey(int code) {
    for (const auto& [program, qt] : kKeys)
        if (program == code) return qt;
    return std::nullopt;
}

std::optional<int> programCode(int key) {
    if (key == Qt::Key_Backtab) key = Qt::Key_Tab;
    for (const auto& [program, qt] : kKeys)
        if (qt == key) return program;
    return std::nullopt;
}

// The keys as the desktop names them (the key tap's flags): control is the
// Ctrl key, command the Super key, which Qt calls Meta here. A Ctrl+V
// typed while the bar takes the keyboard reaches it as Ctrl+V.
Qt::KeyboardModifiers modifiers(std::uint64_t flags) {
    Qt::KeyboardModifiers out;
    if (flags & Flags::shift) out |= Qt::ShiftModifier;
    if (flags & Flags::control) out |= Qt::ControlModifier;
    if (flags & Flags::command) out |= Qt::MetaModifier;
    if (flags & Flags::option) out |= Qt::AltModifier;
    if (flags & Flags::function) out |= Qt::KeypadModifier;
    return out;
}

std::uint64_t flags(Qt::KeyboardModifiers modifiers) {
    std::uint64_t out = 0;
    if (modifiers & Qt::ShiftModifier) out |= Flags::shift;
    if (modifiers & Qt::ControlModifier) out |= Flags::control;
    if (modifiers & Qt::MetaModifier) out |= Flags::command;
    if (modifiers & Qt::AltModifier) out |= Flags::option;
    return out;
}

} // namespace

std::unique_ptr<QKeyEvent> barEvent(const Platform::KeyEvent& event) {
    const QString text = event.characters.toString();
    const std::optional<int> key = qtKey(event.keyCode);
    if (!key && text.isEmpty()) {
        Log::event(QStringLiteral("bar_event_dropped"));
        return nullptr;
    }
    // The native key and state travel along: a key the bar hands back to
    // the application is then posted as typed.
    return std::make_unique<QKeyEvent>(QEvent::KeyPress, key.value_or(Qt::Key_unknown), modifiers(event.flags),
                                       event.nativeKey, 0, event.nativeState, text, event.isRepeat);
}

std::optional<Platform::KeyEvent> keyEventFrom(const QKeyEvent& event) {
    const std::optional<int> code = programCode(event.key());
    if (!code) return std::nullopt;
    Platform::KeyEvent out;
    out.keyCode = std::uint16_t(*code);
    out.flags = flags(event.modifiers());
    out.characters = Platform::KeyText::from(event.text());
    out.charactersIgnoringModifiers = Platform::KeyText::from(event.text().toLower());
    out.isRepeat = event.isAutoRepeat();
    // The platform's key and state (X11: the server's key code and the
    // core state with the layout group), for posting the key again.
    out.nativeKey = event.nativeScanCode();
    out.nativeState = event.nativeModifiers();
    return out;
}

std::uint64_t shortcutFlags(Qt::KeyboardModifiers modifiers) {
    // The desktop's flags with Ctrl and Super trading places.
    const std::uint64_t desktop = flags(modifiers);
    std::uint64_t out = desktop & ~(Flags::control | Flags::command);
    if (desktop & Flags::control) out |= Flags::command;
    if (desktop & Flags::command) out |= Flags::control;
    return out;
}

} // namespace KeyRouting
