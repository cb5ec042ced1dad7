#pragma once

#include <QList>

#include <cstdint>
#include <optional>
#include <vector>

#include "Platform/KeyEvent.h"
#include "Zephlet/Core/HotKey.h"
#include "Zephlet/Keys/KeyStream.h"

// The Return pass after a fill: the next Returns may go through to the
// application, as long as they come less than two seconds apart.
struct ReturnPass {
    bool armed = false;
    // When the last Return passed under this pass (monotonic seconds).
    std::optional<double> lastPassed;

    bool operator==(const ReturnPass&) const = default;
};

// The state the key routing decides on. The main thread keeps it equal to
// its own view of the world; the key tap's thread reads and updates it in
// its decisions. Both hold the one lock around it. Times are monotonic
// seconds of Platform::clock().
struct KeyTapState {
    // Routing is on: resident mode on, the bar or paste box shown or the bar
    // armed, the focus not a secure field, no tone menu or watch picker.
    bool active = false;
    // The input bar or the paste box is visible.
    bool barShown = false;
    // The bar (or a measured paste box) is the key window: keys reach it
    // without help.
    bool barKey = false;
    // Escape belongs to the application (the paste box shows but is not key).
    bool escapeToApp = false;
    bool barHasText = false;
    // The application whose field the bar serves (0: none), and the
    // frontmost one.
    std::int32_t targetPid = 0;
    std::int32_t frontPid = 0;
    // The target application is a terminal.
    bool terminal = false;
    // The coordinator is in the middle of a fill, a Return pass or a
    // replacement.
    bool busy = false;
    // The keyboard is moving between the application and the bar; keys wait
    // in `queue`.
    bool switching = false;
    std::optional<double> switchingSince;
    bool pasteboardHasText = true;
    // The global hot keys in force, which the routing never takes.
    QList<KeyCombo> hotKeys;
    // The input bar's hot key. Keys typed after it wait in `afterHotKey`
    // from `hotKeySince` until the main thread has decided where the bar
    // goes, so none reaches the application while the keyboard moves.
    std::optional<KeyCombo> barHotKey;
    std::optional<double> hotKeySince;
    std::vector<Platform::KeyEvent> afterHotKey;
    ReturnPass returnPass;
    // Keys held during a switch, oldest first.
    std::vector<Platform::KeyEvent> queue;
    // Keys that asked for the keyboard while the coordinator was busy.
    std::vector<Platform::KeyEvent> heldWhileBusy;

    // Single-line mode.
    bool single = false;
    bool typedSinceReplace = false;
    // Where the last single-line Return missed (0: none).
    std::int32_t missPid = 0;
    // Native-language text stands at the field's caret.
    bool nativeAtCaret = false;
    // A single-line Return (or undo) is being resolved; further keys wait in
    // `singleQueue`, the held Return first.
    bool singlePending = false;
    std::vector<Platform::KeyEvent> singleQueue;
    std::optional<double> pendingSince;
    SingleLayer::KeyStream keyStream;
    // keyStream.letters just before the held Return.
    int lettersAtReturn = 0;
    // The current input source composes (an input method).
    bool imeComposes = false;
    // End of the window in which Escape undoes the last replacement.
    std::optional<double> undoUntil;
    // End of the window in which a Return this program posted passes.
    std::optional<double> returnEchoUntil;
    int returnsHeldSinceTyping = 0;
    // This program's process id, compared with the source of key events.
    std::int64_t selfPid = 0;

    // The defaults above; `selfPid` is this process. The key lists keep room
    // for a burst of keys, so that holding one does not allocate.
    KeyTapState();
};
