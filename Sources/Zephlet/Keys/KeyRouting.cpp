#include "Zephlet/Keys/KeyRouting.h"

#include <array>

#include "Platform/Platform.h"

namespace KeyRouting {

namespace {
using Platform::KeyEvent;
namespace Flags = Platform::KeyFlags;

constexpr int kFirstTableCode = 36;
constexpr int kLastTableCode = 126;

// Kinds of the codes 36...126; codes not set here are plain.
constexpr std::array<Kind, kLastTableCode - kFirstTableCode + 1> kindTable() {
    std::array<Kind, kLastTableCode - kFirstTableCode + 1> table{};
    auto set = [&](int code, Kind kind) { table[std::size_t(code - kFirstTableCode)] = kind; };
    set(49, Kind::space);
    set(36, Kind::returnKey);
    set(76, Kind::returnKey);
    set(53, Kind::escape);
    set(48, Kind::tab);
    set(51, Kind::deleteBackward);
    set(117, Kind::deleteForward);
    set(123, Kind::left);
    set(124, Kind::right);
    set(126, Kind::up);
    set(125, Kind::down);
    set(115, Kind::home);
    set(119, Kind::end);
    set(116, Kind::pageUp);
    set(121, Kind::pageDown);
    // fn, F13 to F20, volume up/down/mute, F1 to F12, Help.
    for (int code : {63, 64, 79, 80, 90, 105, 106, 107, 113, 72, 73, 74, 96, 97, 98, 99, 100, 101, 103, 109, 111, 118,
                     120, 122, 114})
        set(code, Kind::function);
    return table;
}
constexpr auto kKinds = kindTable();

// The maximum gap between two Returns passed under one return pass.
constexpr double kReturnPassGap = 2.0;
// Returns held in single-line mode since the last typing before one passes.
constexpr int kHeldReturnsCap = 3;

std::int32_t processOf(std::int32_t destination, const KeyTapState& state) {
    return destination != 0 ? destination : state.frontPid;
}

Decision pass(Action::Case kind = Action::Case::none) { return {false, Action::of(kind)}; }
Decision swallow(Action::Case kind = Action::Case::none) { return {true, Action::of(kind)}; }
} // namespace

bool isNavigation(Kind kind) { return kind >= Kind::left && kind <= Kind::pageDown; }

Kind kind(int keyCode) {
    if (keyCode < kFirstTableCode || keyCode > kLastTableCode) return Kind::plain;
    return kKinds[std::size_t(keyCode - kFirstTableCode)];
}

bool isPlainLetter(const KeyEvent& event) {
    if (event.flags & (Flags::command | Flags::control | Flags::option)) return false;
    if (!SingleLayer::KeyStream::isLetterCode(event.keyCode)) return false;
    const Platform::KeyText& text = event.charactersIgnoringModifiers;
    if (text.size() != 1) return false;
    const char16_t c = text[0];
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

namespace {
std::uint32_t comboModifiers(std::uint64_t flags) {
    const bool control = flags & Flags::control;
    const bool option = flags & Flags::option;
    std::uint32_t modifiers = control && option ? 0x1800 : control ? 0x1000 : option ? 0x800 : 0;
    if (flags & Flags::shift) modifiers += 0x200;
    if (flags & Flags::command) modifiers += 0x100;
    return modifiers;
}

bool matchesHotKey(int keyCode, std::uint64_t flags, const KeyCombo& combo) {
    return combo.keyCode == std::uint32_t(keyCode) && combo.modifiers == comboModifiers(flags);
}
} // namespace

bool isHotKey(int keyCode, std::uint64_t flags, const QList<KeyCombo>& combos) {
    for (const KeyCombo& combo : combos)
        if (matchesHotKey(keyCode, flags, combo)) return true;
    return false;
}

Press press(const KeyEvent& event) {
    return Press{kind(event.keyCode),
                 event.has(Flags::command),
                 event.has(Flags::control),
                 event.has(Flags::option),
                 event.keyCode == Platform::KeyCode::v,
                 SingleLayer::KeyStream::isLetterCode(event.keyCode),
                 event.has(Flags::function)};
}

Route route(const Press& p, const State& s) {
    if (!s.barShown)
        return p.letter && !p.command && !p.control && !p.option && !p.function ? Route::takeKeyboard : Route::none;
    if (p.command) return p.vKey && !p.control && !p.option && !s.inBar ? Route::takeKeyboard : Route::none;
    if (p.control) return Route::none;
    if ((p.kind == Kind::deleteBackward || p.kind == Kind::deleteForward) && !s.hasText) return Route::none;
    if (p.kind == Kind::function) return Route::none;
    if (p.kind == Kind::escape) return !s.escapeToApp && !s.inBar ? Route::hide : Route::none;
    if (s.hasText) {
        switch (p.kind) {
        case Kind::pageUp:
        case Kind::pageDown: return s.inBar ? Route::handToApp : Route::none;
        case Kind::up: return s.inBar && s.caretOnFirstLine ? Route::handToApp : Route::none;
        case Kind::down: return s.inBar && s.caretOnLastLine ? Route::handToApp : Route::none;
        default: return s.inBar ? Route::none : Route::takeKeyboard;
        }
    }
    if (isNavigation(p.kind)) return s.inBar ? Route::handToApp : Route::none;
    if (p.kind == Kind::returnKey) return s.inBar ? Route::none : Route::returnKey;
    return s.inBar ? Route::none : Route::takeKeyboard;
}

Decision decide(const KeyEvent& event, std::int32_t destination, KeyTapState& state, bool replaying) {
    const int keyCode = event.keyCode;
    const std::uint64_t flags = event.flags;
    if (!replaying) {
        // The tap sees the input bar's hot key in order with the keys after
        // it, before the main thread hears of it: those keys wait for the
        // bar (or are handed to the application when it does not come).
        const double at = Platform::clock().monotonic();
        if (state.barHotKey && matchesHotKey(keyCode, flags, *state.barHotKey)) {
            state.hotKeySince = at;
            return pass();
        }
        if (state.hotKeySince && at - *state.hotKeySince <= kHotKeyHold &&
            !(flags & (Flags::command | Flags::control))) {
            state.afterHotKey.push_back(event);
            return swallow();
        }
    }
    if (!state.active) return pass();
    if (isHotKey(keyCode, flags, state.hotKeys)) return pass();
    const double now = Platform::clock().monotonic();
    if (state.single) return decideSingle(event, keyCode, flags, replaying ? state.targetPid : destination, state, now);

    const bool commandOrControl = flags & (Flags::command | Flags::control);
    if (state.switching && (keyCode == Platform::KeyCode::v || !commandOrControl)) {
        state.queue.push_back(event);
        return swallow();
    }
    if (state.barKey) return pass();
    if (!replaying && processOf(destination, state) != state.targetPid) return pass();
    if ((flags & Flags::command) && keyCode == Platform::KeyCode::v && !state.barHasText && !state.pasteboardHasText)
        return pass(Action::Case::follow);

    const State seen{false, state.barHasText, state.barShown, state.escapeToApp, true, true};
    switch (route(press(event), seen)) {
    case Route::none:
    case Route::handToApp: return pass(Action::Case::follow);
    case Route::hide: return swallow(Action::Case::hide);
    case Route::takeKeyboard:
        if (state.busy) {
            state.heldWhileBusy.push_back(event);
            return swallow();
        }
        state.switching = true;
        state.switchingSince = now;
        state.queue.clear();
        state.queue.push_back(event);
        return swallow(Action::Case::takeKeyboard);
    case Route::returnKey: {
        ReturnPass& returnPass = state.returnPass;
        if (!returnPass.armed || state.busy || state.terminal) return swallow();
        if (returnPass.lastPassed && now - *returnPass.lastPassed > kReturnPassGap) {
            returnPass.armed = false;
            return swallow();
        }
        returnPass.lastPassed = now;
        return pass(Action::Case::returnPassed);
    }
    }
    return pass();
}

Decision decideSingle(const KeyEvent& event, int keyCode, std::uint64_t flags, std::int32_t destination,
                      KeyTapState& state, double now) {
    const Kind keyKind = kind(keyCode);
    const bool letter = SingleLayer::KeyStream::isLetterCode(keyCode);
    if (state.singlePending) {
        if (flags & (Flags::command | Flags::control)) return pass();
        state.singleQueue.push_back(event);
        return swallow();
    }
    const std::int32_t process = processOf(destination, state);
    if (process != state.targetPid) return pass();

    const bool composingBefore = state.keyStream.composing;
    const int lettersBefore = state.keyStream.letters;
    state.keyStream.feed(keyCode, flags, state.imeComposes);
    const bool missHere = state.missPid != 0 && state.missPid == process;

    if (isNavigation(keyKind)) return pass(Action::Case::follow);
    switch (keyKind) {
    case Kind::function: return pass();
    case Kind::escape:
        if (composingBefore) return pass(); // the input method takes it
        if (state.undoUntil && now <= *state.undoUntil) {
            state.singlePending = true;
            state.singleQueue.clear();
            return swallow(Action::Case::singleUndo);
        }
        if (state.barShown || missHere || state.nativeAtCaret) {
            state.typedSinceReplace = false;
            state.nativeAtCaret = false;
            if (missHere) state.missPid = 0;
            return swallow(Action::Case::hide);
        }
        return pass();
    case Kind::returnKey: {
        if (!state.typedSinceReplace && !missHere && !state.nativeAtCaret)
            return pass(Action::Case::singleReturnPassed);
        if (event.sourcePid == state.selfPid && state.returnEchoUntil && now <= *state.returnEchoUntil) {
            state.returnEchoUntil.reset();
            return {false, Action::singleReturnEcho(event.sourcePid, false)};
        }
        if (state.returnsHeldSinceTyping >= kHeldReturnsCap && !missHere && !state.nativeAtCaret)
            return {false, Action::singleReturnEcho(event.sourcePid, true)};
        ++state.returnsHeldSinceTyping;
        state.singlePending = true;
        state.singleQueue.clear();
        state.singleQueue.push_back(event);
        state.pendingSince = now;
        state.lettersAtReturn = lettersBefore;
        return {true, Action::singleReturn(composingBefore)};
    }
    default: break;
    }
    // Typing: plain keys, Space, Tab and the delete keys.
    state.typedSinceReplace = true;
    state.returnsHeldSinceTyping = 0;
    state.returnEchoUntil.reset();
    if (state.barShown) return pass(Action::Case::singleTyped);
    if ((flags & (Flags::command | Flags::control | Flags::option)) || !letter) return pass(Action::Case::singleEdited);
    return pass(flags & Flags::function ? Action::Case::singleEdited : Action::Case::singleTyped);
}

} // namespace KeyRouting
