#pragma once

#include <QList>
#include <Qt>

#include <cstdint>
#include <memory>
#include <optional>

#include "Platform/KeyEvent.h"
#include "Zephlet/Core/HotKey.h"
#include "Zephlet/Keys/KeyTapState.h"

// The decision the key tap asks for every key-down: does the key stay with
// the focused application, go into the input bar, hide the bar, pass a
// Return on, or wait while the keyboard moves. Pure functions of the key
// and the locked KeyTapState; every side effect is an Action the main
// thread carries out afterwards.
class QKeyEvent;

namespace KeyRouting {

// The kind of a key code.
enum class Kind : std::uint8_t {
    plain,
    space,
    returnKey,
    escape,
    tab,
    deleteBackward,
    deleteForward,
    left,
    right,
    up,
    down,
    home,
    end,
    pageUp,
    pageDown,
    function,
};

// The eight kinds from left through pageDown.
bool isNavigation(Kind kind);

// One key as the routing sees it. Shift plays no part.
struct Press {
    Kind kind = Kind::plain;
    bool command = false;
    bool control = false;
    bool option = false;
    bool vKey = false;     // key code 9, the V key
    bool letter = false;   // one of the 26 letter keys
    bool function = false; // the secondary-Fn flag
};

// The situation as the routing sees it.
struct State {
    bool inBar = false; // typed inside the bar; false for every key the tap sees
    bool hasText = false;
    bool barShown = false;
    bool escapeToApp = false;
    // Where the bar's caret stands; true when unknown or not asked.
    bool caretOnFirstLine = true;
    bool caretOnLastLine = true;
};

enum class Route : std::uint8_t {
    none,         // the key goes where the system sends it
    takeKeyboard, // move the keyboard into the bar with this key
    handToApp,    // a bar key that belongs to the application
    returnKey,    // a Return that may pass to the application
    hide,         // Escape hides the bar
};

// What the main thread is asked to do after a decision.
struct Action {
    enum class Case : std::uint8_t {
        singleReturn,       // a single-line Return was held (composing: a composition was open)
        singleReturnEcho,   // a single-line Return passes (source: who posted it; capped: three were held)
        none,
        follow,             // the key went to the application; follow the caret
        takeKeyboard,       // move the keyboard into the bar; the key waits at the head of queue
        hide,               // hide the bar (Escape)
        returnPassed,       // a Return went to the application under the return pass
        singleTyped,        // single-line typing that shows or updates the bar
        singleReturnPassed, // a single-line Return with nothing to replace passed
        singleUndo,         // Escape inside the undo window
        singleEdited,       // a single-line edit that does not show the bar
    };
    Case kind = Case::none;
    bool composing = false;
    std::int64_t source = 0;
    bool capped = false;

    static Action of(Case kind) { return Action{kind, false, 0, false}; }
    static Action singleReturn(bool composing) { return Action{Case::singleReturn, composing, 0, false}; }
    static Action singleReturnEcho(std::int64_t source, bool capped) {
        return Action{Case::singleReturnEcho, false, source, capped};
    }
    bool operator==(const Action&) const = default;
};

struct Decision {
    bool swallow = false;
    Action action;
    bool operator==(const Decision&) const = default;
};

Kind kind(int keyCode);
// No Command, Control or Option; a letter key; and its characters ignoring
// modifiers are one ASCII letter. Such a key may serve as an input-method
// probe.
bool isPlainLetter(const Platform::KeyEvent& event);
// Whether the key is one of the hot keys in force (same key code, same
// modifiers; the recorded key text does not count).
bool isHotKey(int keyCode, std::uint64_t flags, const QList<KeyCombo>& combos);
// How long keys typed after the input bar's hot key wait for the main
// thread at most; past that they go where the system sends them.
inline constexpr double kHotKeyHold = 0.5;
// The press of a key event.
Press press(const Platform::KeyEvent& event);
Route route(const Press& press, const State& state);

// Decides for one key-down and updates `state`; `destination` is the
// process the key is addressed to (0 when unknown); `replaying` for keys
// the coordinator replays itself. The caller holds the state's lock for
// the whole call. Allocates nothing beyond the keys it keeps when the
// lists outgrow their room.
Decision decide(const Platform::KeyEvent& event, std::int32_t destination, KeyTapState& state, bool replaying);
// The single-line half of decide().
Decision decideSingle(const Platform::KeyEvent& event, int keyCode, std::uint64_t flags, std::int32_t destination,
                      KeyTapState& state, double now);

// The key as a key press of the program's own event queue, to be posted to
// the bar's text; null when it cannot be made (logged as
// "bar_event_dropped"). Main thread only.
std::unique_ptr<QKeyEvent> barEvent(const Platform::KeyEvent& event);
// A key press typed in one of the program's own windows, in the program's
// key codes and modifier flags; none for keys without a program key code.
std::optional<Platform::KeyEvent> keyEventFrom(const QKeyEvent& event);
// The modifiers of a key typed in one of the program's own windows as the
// tables of editing keys and shortcuts read them: Ctrl is the Command key
// there (Ctrl+C copies), Super the Control key and Alt the Option key.
std::uint64_t shortcutFlags(Qt::KeyboardModifiers modifiers);

} // namespace KeyRouting
