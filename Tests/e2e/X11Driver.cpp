// Drives the real platform services of an X11 desktop against a GTK target
// (gtk_target.py) and checks what landed: hot keys, synthetic keys, the
// window list, the focused field, direct and pasted fills, password fields,
// and the keyboard held by the program's own window. Prints one line per
// check ("ok NAME ..." or "FAILED NAME ...") and the measured figures
// ("figure NAME ms"), and ends 0 only when every check passed.
// Usage: zephlet_x11_driver TARGET_PID TARGET_LOG
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QThread>
#include <QVBoxLayout>
#include <QWidget>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <cstdio>
#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <memory>
#include <time.h>
#include <csignal>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "DriverChecks.h"
#include "Platform/Linux/AtspiAccessibility.h"
#include "Platform/Linux/X11Keys.h"
#include "Platform/Linux/XcbSession.h"
#include "Platform/Platform.h"
#include "Zephlet/Keys/Filler.h"
#include "Zephlet/Keys/KeyTap.h"

using namespace Platform;

namespace {

using DriverChecks::check;
using DriverChecks::figure;
using DriverChecks::now;
using DriverChecks::waitFor;

// Both this and the log path are set once in main before the first check, and the checks read them
// from there to tell the target apart from the other programs on the desktop.
qint32 targetPid = 0;
QString targetLog;


// The target's log lines with the tag, as (time, text).
QList<std::pair<double, QString>> logLines(const QString& tag) {
    // The log is read afresh on each call, so a check takes the list's size before it acts and
    // passes that size to mid() afterwards to see just the lines its own action caused. A log that
    // can't be opened gives an empty list.
    QList<std::pair<double, QString>> out;
    QFile f(targetLog);
    if (!f.open(QIODevice::ReadOnly)) return out;
    for (const QByteArray& raw : f.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw);
        // A line is a time, a tag and a text, parted by the first two spaces; later spaces belong
        // to the text. In "12.5 entry 'hello world'" a is 4 and b is 10, so the tag is the five
        // characters from 5 and the text is "'hello world'". A line with fewer than two spaces,
        // such as the empty piece after the last newline, is skipped.
        const qsizetype a = line.indexOf(QLatin1Char(' '));
        const qsizetype b = a < 0 ? -1 : line.indexOf(QLatin1Char(' '), a + 1);
        if (b < 0 || line.mid(a + 1, b - a - 1) != tag) continue;
        out.append({line.left(a).toDouble(), line.mid(b + 1)});
    }
    return out;
}

// Presses and lets go one key through the program's own synthetic keys, which is the route its hot
// keys must ignore. The same event is posted twice with its type changed in between, and the
// release is sent only when the press was accepted.
bool typeKey(std::uint16_t keyCode, std::uint64_t flags = 0) {
    KeyEvent key;
    key.keyCode = keyCode;
    key.flags = flags;
    const bool down = syntheticKeys().post(key);
    key.type = KeyEvent::Type::keyUp;
    return down && syntheticKeys().post(key);
}

// Stops at the first character that has no key code, with the letters before it already typed. For
// Latin-1 characters the X keysym equals the character's code, so unicode() serves as one. No
// Shift is added, so the callers pass lower-case letters.
bool typeLetters(const QString& letters) {
    for (QChar c : letters) {
        const auto code = Linux::X11Keys::keyCodeForKeysym(c.unicode());
        if (!code || !typeKey(*code)) return false;
    }
    return true;
}

// A key pressed or let go as the user would: XTest on a connection of its
// own, unknown to the program's ledger of its own keys.
void userKey(xcb_keysym_t keysym, bool press) {
    // One connection and one table of key codes serve every call for the life of the process; a
    // keysym is looked up in the keyboard mapping at its first use.
    static xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    static std::map<xcb_keysym_t, xcb_keycode_t> codes;
    if (!codes.count(keysym)) {
        const xcb_setup_t* setup = xcb_get_setup(c);
        xcb_get_keyboard_mapping_reply_t* map = xcb_get_keyboard_mapping_reply(
            c, xcb_get_keyboard_mapping(c, setup->min_keycode, setup->max_keycode - setup->min_keycode + 1), nullptr);
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map);
        // The reply holds keysyms_per_keycode entries for each key code, and the first of them is
        // the key without modifiers. With 7 entries per code and a lowest code of 8, code 38 is
        // row k = 30 and starts at syms[210]. Comparing just the first entry means the keysym has
        // to be one that needs no Shift.
        for (int k = 0; k <= setup->max_keycode - setup->min_keycode; ++k)
            if (syms[k * map->keysyms_per_keycode] == keysym) {
                codes[keysym] = xcb_keycode_t(setup->min_keycode + k);
                break;
            }
        free(map);
    }
    xcb_test_fake_input(c, press ? XCB_KEY_PRESS : XCB_KEY_RELEASE, codes[keysym], XCB_CURRENT_TIME, XCB_NONE, 0, 0,
                        0);
    // xcb only queues the fake key. Asking for a reply sends the queue and waits until the server
    // has handled it, so keys from successive calls arrive in order and are with the server before
    // the caller goes on to wait for their effect.
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

AXElement app() { return accessibility().application(targetPid); }


// No application in front counts as false, so it can be polled while the desktop is still
// switching.
bool targetInFront() {
    const auto front = workspace().frontmostApplication();
    return front && front->pid == targetPid;
}

void windowsAndFront() {
    check(waitFor(targetInFront, 5), "front.target", QStringLiteral("front pid %1").arg(targetPid));
    bool listed = false;
    // The size limit keeps a small helper window of the same process from passing for the target's
    // main window.
    for (const WindowInfo& w : windowList().onScreenWindows())
        if (w.ownerPid == targetPid && w.frame.width() >= 400 && w.frame.height() >= 200) listed = true;
    check(listed, "windows.target", QStringLiteral("the target's window is listed with its owner and frame"));
}

// Registers Ctrl+Alt+T as id 1 and tries it five ways: posted by the program itself, typed by a
// separate X client, typed with Caps Lock on, typed while the handler stalls, and last a second
// combination that another client already holds. The handler notes the time it ran in firedAt, and
// the target's keypress log shows which keys got past the grab.
void hotKeys() {
    double firedAt = 0;
    // A main thread that stalls this long in the hot key's work.
    double stall = 0;
    globalHotKeys().setHandler([&](std::uint32_t, std::uint32_t id, GlobalHotKeys::Phase phase) {
        // The release of the same chord is reported too; letting it through would overwrite the
        // time of the press and run the stall a second time.
        if (id != 1 || phase != GlobalHotKeys::Phase::pressed) return;
        // Taken before the stall, so the time is that of the delivery and not of the end of the
        // work.
        firedAt = now();
        if (stall > 0) QThread::usleep(static_cast<unsigned long>(stall * 1e6));
    });
    xcb_connection_t* other = xcb_connect(nullptr, nullptr);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(other)).data;
    // A keysym's key code as the server maps it.
    auto keyOf = [other](xcb_keysym_t keysym) {
        // Zero stands for "not found": X key codes start at 8, so it can't be mistaken for a real
        // one, and the loop below runs on while it is still zero.
        xcb_keycode_t found = 0;
        const xcb_setup_t* setup = xcb_get_setup(other);
        xcb_get_keyboard_mapping_reply_t* map = xcb_get_keyboard_mapping_reply(
            other,
            xcb_get_keyboard_mapping(other, setup->min_keycode, setup->max_keycode - setup->min_keycode + 1),
            nullptr);
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map);
        for (int k = 0; k <= setup->max_keycode - setup->min_keycode && !found; ++k)
            if (syms[k * map->keysyms_per_keycode] == keysym) found = xcb_keycode_t(setup->min_keycode + k);
        free(map);
        return found;
    };
    // Ctrl+Alt+T as a keyboard types it.
    auto userChord = [&] {
        // The modifiers go down before T, so the server sees Ctrl and Alt held when T arrives and
        // the grab matches. The releases run backwards, which leaves no modifier down for the next
        // check.
        const xcb_keycode_t keys[] = {keyOf(0xffe3 /* Control_L */), keyOf(0xffe9 /* Alt_L */), keyOf('t')};
        for (xcb_keycode_t k : keys) xcb_test_fake_input(other, XCB_KEY_PRESS, k, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        for (int i = 2; i >= 0; --i)
            xcb_test_fake_input(other, XCB_KEY_RELEASE, keys[i], XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        free(xcb_get_input_focus_reply(other, xcb_get_input_focus(other), nullptr));
    };
    const std::uint32_t ctrlAlt = HotKeyModifiers::control | HotKeyModifiers::option;
    // 17 is a key code in the program's own numbering, the one KeyEvent carries, while keyOf
    // answers with the X server's key codes. The two can't be exchanged.
    const auto registration = globalHotKeys().registerHotKey(17 /* T */, ctrlAlt, 1, 1);
    check(registration.has_value(), "hotkey.registered");
    // Counted ahead of the program's own chord as well, so the later search for a leaked T covers
    // both chords.
    const qsizetype keysBefore = logLines(QStringLiteral("keypress")).size();
    // The user's keys come from a client of their own: keys the program
    // posts itself never fire its hot keys.
    typeKey(17, KeyFlags::control | KeyFlags::option);
    // Passes by running out the time: the wait has to end with firedAt still zero.
    check(!waitFor([&] { return firedAt > 0; }, 0.5), "hotkey.ownKeysIgnored");
    const double sent = now();
    userChord();
    check(waitFor([&] { return firedAt > 0; }, 2), "hotkey.fires");
    if (firedAt > 0) figure("hotkey_delivery", firedAt - sent);
    // A condition that is never true makes a plain pause. It gives a leaked key time to reach the
    // target and its log before the log is judged; the same idiom comes before the other checks
    // that something did not happen.
    waitFor([] { return false; }, 0.2);
    bool tReached = false;
    // 116 and 84 are the codes of "t" and "T". The text is compared rather than the number of
    // lines, because presses of Ctrl and Alt may be logged without being a leak.
    for (const auto& line : logLines(QStringLiteral("keypress")).mid(keysBefore))
        if (line.second == QLatin1String("116") || line.second == QLatin1String("84")) tReached = true;
    check(!tReached, "hotkey.swallowed", QStringLiteral("the target never saw the grabbed T"));
    // With Caps Lock on the combination still fires.
    const xcb_keycode_t capsKey = keyOf(0xffe5 /* Caps_Lock */);
    auto toggleCaps = [&] {
        xcb_test_fake_input(other, XCB_KEY_PRESS, capsKey, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(other, XCB_KEY_RELEASE, capsKey, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        free(xcb_get_input_focus_reply(other, xcb_get_input_focus(other), nullptr));
    };
    toggleCaps();
    // Without the reset the time from the chord before would satisfy the wait at once.
    firedAt = 0;
    userChord();
    check(waitFor([&] { return firedAt > 0; }, 2), "hotkey.firesWithCapsLock");
    // The lock is switched off again, or the letters typed by later checks would arrive as
    // capitals.
    toggleCaps();
    // The hot key's work stalls the main thread for 3 s while the user types
    // on: the keys wait for the work a second at most, then go on to the
    // application without the main thread.
    const qsizetype typedBefore = logLines(QStringLiteral("keypress")).size();
    stall = 3;
    firedAt = 0;
    const double chordAt = now();
    userChord();
    // The key needs a thread of its own because the main thread sits in the handler during the
    // stall, and the thread opens its own connection rather than share the main thread's. The key
    // code is looked up before the thread starts. The 200 ms pause puts the q after the chord,
    // within the 3 s of work.
    std::thread typist([q = keyOf('q')] {
        xcb_connection_t* c = xcb_connect(nullptr, nullptr);
        QThread::usleep(200000);
        xcb_test_fake_input(c, XCB_KEY_PRESS, q, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(c, XCB_KEY_RELEASE, q, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        xcb_disconnect(c);
    });
    check(waitFor([&] { return firedAt > 0; }, 5), "hotkey.firesStalled");
    // The handler holds the main thread, so the wait above returns only after the stall is over,
    // and this moment marks its end although firedAt was set at its start.
    const double stallEnd = now();
    typist.join();
    stall = 0;
    double typedAt = 0;
    // Takes the first "q" (113) logged since the chord. With the chord at 0 s, the q goes out at
    // about 0.2 s and the stall ends at about 3 s, so a q stamped between them got through without
    // the main thread. This sets the target's stamps against now(), so both have to read the same
    // clock.
    for (const auto& line : logLines(QStringLiteral("keypress")).mid(typedBefore))
        if (line.second == QLatin1String("113") && typedAt == 0) typedAt = line.first;
    check(typedAt > 0 && typedAt < stallEnd, "hotkey.stalledWorkLetsKeysGo",
          typedAt > 0 ? QStringLiteral("the key came %1 s after the hot key, the stall ended at %2 s")
                            .arg(typedAt - chordAt)
                            .arg(stallEnd - chordAt)
                      : QStringLiteral("the key never came"));
    if (typedAt > 0) {
        figure("hotkey_stalled_keys_go", typedAt - chordAt);
        // The field's text back as the checks after these expect it.
        const qsizetype before = logLines(QStringLiteral("keypress")).size();
        // The q was typed into the focused field, and readField expects "hello world" with the
        // caret at 5. It is deleted only when it did arrive; otherwise BackSpace would eat a
        // letter of the field's own text.
        userKey(0xff08 /* BackSpace */, true);
        userKey(0xff08, false);
        waitFor([&] { return logLines(QStringLiteral("keypress")).size() > before; }, 3);
    }
    // A combination another client holds (Ctrl+Alt+Y) is refused.
    const xcb_keycode_t yKey = keyOf('y');
    // The checked form and the wait for its outcome make sure that the server has dealt with the
    // grab before the program asks for the same keys. X grants a key and modifier combination on a
    // window to one client at a time, so the second request must fail.
    xcb_void_cookie_t taken = xcb_grab_key_checked(other, 0, screen->root, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1,
                                                   yKey, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    free(xcb_request_check(other, taken));
    check(!globalHotKeys().registerHotKey(16 /* Y */, ctrlAlt, 1, 2).has_value(), "hotkey.takenRefused");
    // Closing the connection also gives up its grab on Ctrl+Alt+Y.
    xcb_disconnect(other);
}

// Compares one capture of the focused field with the state the target should be in by now: a text
// field holding "hello world" with the caret after "hello". It changes nothing in the target, so
// the checks after it start from that same state.
void readField() {
    // Extra timings on request, each the average of ten calls, to show which part of a capture
    // costs the time.
    if (qEnvironmentVariableIsSet("ZL_PROFILE")) {
        double t = now();
        for (int i = 0; i < 10; ++i) workspace().frontmostApplication();
        figure("profile_front", (now() - t) / 10);
        t = now();
        xcb_connection_t* qc = Linux::qtXcbConnection();
        xcb_window_t aw = 0;
        for (int i = 0; i < 10; ++i) aw = Linux::activeWindow(qc);
        figure("profile_active", (now() - t) / 10);
        t = now();
        for (int i = 0; i < 10; ++i) Linux::windowPid(qc, aw);
        figure("profile_pid", (now() - t) / 10);
        t = now();
        // The cheapest question to the X server, as a yardstick for the other figures.
        for (int i = 0; i < 10; ++i) free(xcb_get_input_focus_reply(qc, xcb_get_input_focus(qc), nullptr));
        figure("profile_roundtrip", (now() - t) / 10);
        t = now();
        std::optional<AXElement> f;
        for (int i = 0; i < 10; ++i) f = Filler::elementAttribute(app(), QStringLiteral("AXFocusedUIElement"));
        figure("profile_focused", (now() - t) / 10);
        t = now();
        for (int i = 0; i < 10; ++i) Filler::focusKind(*f);
        figure("profile_kind", (now() - t) / 10);
        t = now();
        for (int i = 0; i < 10; ++i) Filler::caretRect(*f);
        figure("profile_caret", (now() - t) / 10);
        t = now();
        for (int i = 0; i < 10; ++i) Filler::fieldRect(*f);
        figure("profile_field", (now() - t) / 10);
        t = now();
        for (int i = 0; i < 10; ++i) Filler::focusedWindowRect(app());
        figure("profile_window", (now() - t) / 10);
        t = now();
        for (int i = 0; i < 10; ++i) accessibility().attribute(*f, QStringLiteral("AXRole"));
        figure("profile_role", (now() - t) / 10);
        t = now();
        for (int i = 0; i < 10; ++i) accessibility().attribute(*f, QStringLiteral("AXValue"));
        figure("profile_value", (now() - t) / 10);
    }
    const double start = now();
    const Filler::Target target = Filler::captureTarget();
    figure("capture_target", now() - start);
    check(target.focus == Filler::FocusKind::editable, "field.kind", Filler::rawValue(target.focus));
    // Without an element each reading stays empty. An empty optional equals no string, so the
    // check fails and prints "none" instead of reading through a missing element.
    const auto role = target.element ? Filler::stringAttribute(*target.element, QStringLiteral("AXRole")) : std::nullopt;
    check(role == QLatin1String("AXTextField"), "field.role", role.value_or(QStringLiteral("none")));
    const auto value = target.element ? Filler::stringAttribute(*target.element, QStringLiteral("AXValue")) : std::nullopt;
    check(value == QLatin1String("hello world"), "field.text", value.value_or(QStringLiteral("none")));
    const auto range =
        target.element ? Filler::rangeAttribute(*target.element, QStringLiteral("AXSelectedTextRange")) : std::nullopt;
    // Location 5 with length 0 is a bare caret between "hello" and the space; a selection of any
    // length fails.
    check(range && range->location == 5 && range->length == 0, "field.caret",
          range ? QStringLiteral("%1+%2").arg(range->location).arg(range->length) : QStringLiteral("none"));
    // A caret of 4 or less in height is taken as no real answer. The field is widened by 1 on each
    // side so that rounding can't push a caret at its edge outside.
    const bool caretInField = target.caretRect && target.fieldRect && target.caretRect->height() > 4 &&
                              target.fieldRect->adjusted(-1, -1, 1, 1).contains(target.caretRect->center());
    auto text = [](const std::optional<QRectF>& r) {
        return r ? QStringLiteral("%1,%2 %3x%4").arg(r->x()).arg(r->y()).arg(r->width()).arg(r->height())
                 : QStringLiteral("none");
    };
    check(caretInField, "field.caretRect",
          QStringLiteral("caret %1 in field %2").arg(text(target.caretRect), text(target.fieldRect)));
    // The multi-line view reads as a text area.
    QList<AXElement> stack;
    if (const auto w = Filler::elementAttribute(app(), QStringLiteral("AXFocusedWindow"))) stack.append(*w);
    bool area = false;
    // Walks the element tree from the focused window, taking the latest found element first. The
    // limit of 200 elements ends the search in a very large tree or one that leads back into
    // itself.
    for (int n = 0; !stack.isEmpty() && n < 200 && !area; ++n) {
        const AXElement e = stack.takeLast();
        // Role and text must match on the same element, and the text is asked for only once the
        // role fits.
        area = Filler::stringAttribute(e, QStringLiteral("AXRole")) == QLatin1String("AXTextArea") &&
               Filler::stringAttribute(e, QStringLiteral("AXValue")) == QLatin1String("line one\nline two");
        if (const auto children = Filler::elementsAttribute(e, QStringLiteral("AXChildren"))) stack.append(*children);
    }
    check(area, "field.multiLine", QStringLiteral("the text view reads as a text area with its two lines"));
}

// Moves the focus with Tab (Shift+Tab back). The figure is what the
// program spends from GTK taking the focus to holding the new target: the
// focus event's way to the program, and one capture.
void moveFocus(bool forward, const char* expectedTag, Filler::FocusKind expected) {
    // With another accessibility service the cast gives null; noticed then stays false, so the
    // check fails and the figures that need the pointer are skipped.
    auto* atspi = dynamic_cast<Linux::AtspiAccessibility*>(&accessibility());
    // Both marks are taken before the key is sent, so a focus change from earlier can't pass for
    // this one.
    const double eventBefore = atspi ? atspi->lastFocusEventAt() : 0;
    const qsizetype before = logLines(QStringLiteral("focus")).size();
    typeKey(KeyCode::tab, forward ? 0 : KeyFlags::shift);
    // The capture waits for the program to hear of the change, so that it reads the newly focused
    // field and its time holds no waiting.
    const bool noticed = waitFor([&] { return atspi && atspi->lastFocusEventAt() > eventBefore; }, 3);
    const double captureStart = now();
    Filler::Target target = Filler::captureTarget();
    const double captured = now() - captureStart;
    check(noticed && target.focus == expected, "focus.moved", Filler::rawValue(target.focus));
    waitFor([&] { return logLines(QStringLiteral("focus")).size() > before; }, 1);
    const auto focusLines = logLines(QStringLiteral("focus")).mid(before);
    // The figures are kept only when the target's latest focus line names the expected widget; a
    // stamp from some other widget would give a meaningless difference.
    if (noticed && !focusLines.isEmpty() && focusLines.last().second.contains(QLatin1String(expectedTag))) {
        figure("focus_event", atspi->lastFocusEventAt() - focusLines.last().first);
        // Adds the event's travel to the capture and leaves out the polling between them. If GTK
        // stamps 10.000, the event arrives at 10.004 and the capture takes 0.006, the figures are
        // 4 ms and 10 ms.
        figure("focus_to_captured", atspi->lastFocusEventAt() - focusLines.last().first + captured);
    }
}

// Needs the password field focused, which the moveFocus call before it in main sees to. It tries
// both ways in, the fill and the accessibility calls beneath it, and then looks in the target's
// log for a trace of either.
void passwordNeverFilled() {
    const Filler::Target target = Filler::captureTarget();
    check(target.focus == Filler::FocusKind::secure, "password.secure", Filler::rawValue(target.focus));
    std::optional<Filler::Filled> filled;
    Filler::fill(QStringLiteral("never here"), target, nullptr, [&](Filler::Filled f) { filled = f; });
    waitFor([&] { return filled.has_value(); }, 3);
    // The reason is checked along with the refusal: a fill that failed for another cause would
    // also report no method, but would not prove that the field was recognised.
    check(filled && filled->method == Filler::Method::none && filled->shortfall == Filler::Shortfall::passwordField,
          "password.fillRefused");
    // Asked directly, the platform refuses to read or write it too.
    if (target.element) {
        check(!accessibility().attribute(*target.element, QStringLiteral("AXValue")).ok(), "password.notRead");
        check(accessibility().setAttribute(*target.element, QStringLiteral("AXSelectedText"),
                                           QStringLiteral("never here")) != AXError::success,
              "password.writeRefused");
    }
    waitFor([] { return false; }, 0.2);
    // The whole log is searched, not just the part since this check began, so a change to the
    // password field at any time before this fails it.
    check(logLines(QStringLiteral("password")).isEmpty(), "password.untouched");
}

// Inserts text through accessibility and times it twice: when the target logged the new text, and
// when the program's callback reported the fill as done.
void directFill() {
    const Filler::Target target = Filler::captureTarget();
    if (target.element)
        accessibility().setAttribute(*target.element, QStringLiteral("AXSelectedTextRange"), AXRange{5, 0});
    std::optional<Filler::Filled> filled;
    const qsizetype before = logLines(QStringLiteral("entry")).size();
    const double start = now();
    double doneAt = 0;
    Filler::fill(QStringLiteral("buenos días"), target, nullptr, [&](Filler::Filled f) {
        filled = f;
        doneAt = now();
    });
    waitFor([&] { return filled.has_value(); }, 3);
    check(filled && filled->method == Filler::Method::direct && filled->shortfall == Filler::Shortfall::none,
          "fill.direct", filled ? Filler::methodName(filled->method) : QStringLiteral("none"));
    const auto lines = logLines(QStringLiteral("entry")).mid(before);
    // The caret stands directly after "hello" and the text has no space of its own, so the space
    // between "hello" and "buenos" has to come from the fill. The one before "world" was already
    // there.
    const bool landed = !lines.isEmpty() && lines.last().second == QStringLiteral("'hello buenos días world'");
    check(landed, "fill.directLanded", lines.isEmpty() ? QStringLiteral("nothing") : lines.last().second);
    if (landed) figure("fill_direct_landed", lines.last().first - start);
    if (doneAt > 0) figure("fill_direct_verified", doneAt - start);
}

// Continues from the text directFill left behind and sends the next fill over the clipboard, then
// checks that the user's own copy is back on it.
void pasteFill() {
    Pasteboard& board = pasteboards().general();
    board.setString(QStringLiteral("the user's own copy"));
    const Filler::Target target = Filler::captureTarget();
    if (target.element)
        accessibility().setAttribute(*target.element, QStringLiteral("AXSelectedTextRange"), AXRange{23, 0});
    // Marks the target as an application that takes pastes only, which forces the route under
    // test. The mark is taken off after the fill, so it doesn't outlive this check.
    Filler::pasteOnlyApps().insert(target.bundleKey());
    std::optional<Filler::Filled> filled;
    const qsizetype before = logLines(QStringLiteral("entry")).size();
    const double start = now();
    Filler::fill(QStringLiteral("hola"), target, nullptr, [&](Filler::Filled f) { filled = f; });
    waitFor([&] { return filled.has_value(); }, 3);
    Filler::pasteOnlyApps().remove(target.bundleKey());
    check(filled && filled->method == Filler::Method::paste && filled->shortfall == Filler::Shortfall::none,
          "fill.paste", filled ? Filler::methodName(filled->method) : QStringLiteral("none"));
    // The callback and the target's own log line come from different processes, so the line is
    // waited for separately.
    waitFor([&] { return logLines(QStringLiteral("entry")).size() > before; }, 2);
    const auto lines = logLines(QStringLiteral("entry")).mid(before);
    const bool landed = !lines.isEmpty() && lines.last().second == QStringLiteral("'hello buenos días world hola'");
    check(landed, "fill.pasteLanded", lines.isEmpty() ? QStringLiteral("nothing") : lines.last().second);
    if (landed) figure("fill_paste_landed", lines.last().first - start);
    // The clipboard may be put back some time after the fill is reported, so it is polled rather
    // than read once.
    const bool restored = waitFor([&] { return board.string() == QLatin1String("the user's own copy"); }, 2);
    check(restored, "fill.clipboardRestored", board.string().value_or(QStringLiteral("none")));
}

// Opens a window of this program and types into it. The keys must land there, while the workspace
// still names the target as the application in front and a capture still yields the target's
// field.
void barHoldsKeyboard() {
    QWidget bar;
    bar.setWindowTitle(QStringLiteral("bar"));
    auto* layout = new QVBoxLayout(&bar);
    auto* edit = new QLineEdit;
    layout->addWidget(edit);
    bar.resize(300, 60);
    bar.show();
    bar.activateWindow();
    edit->setFocus();
    // Active for Qt, and for the window manager (which says so a moment later).
    const bool barActive = waitFor(
        [&] {
            // Qt's view and the window manager's can differ for a moment; typing before both agree
            // could send the letters to the target.
            return bar.isActiveWindow() && edit->hasFocus() && Linux::activeWindow(Linux::qtXcbConnection()) == bar.winId();
        },
        5);
    check(barActive, "bar.active");
    check(targetInFront(), "bar.frontIsStillTarget", QStringLiteral("the application in front stays the target"));
    const Filler::Target held = Filler::captureTarget();
    check(held.focus == Filler::FocusKind::editable && held.element, "bar.targetHeld",
          Filler::rawValue(held.focus));
    const qsizetype keysBefore = logLines(QStringLiteral("keypress")).size();
    const qsizetype entryBefore = logLines(QStringLiteral("entry")).size();
    typeLetters(QStringLiteral("bar"));
    check(waitFor([&] { return edit->text() == QLatin1String("bar"); }, 3), "bar.keysReachBar", edit->text());
    waitFor([] { return false; }, 0.2);
    // Both logs must have stayed at their old length: keypress shows keys that arrived, entry
    // shows text that changed.
    check(logLines(QStringLiteral("keypress")).size() == keysBefore &&
              logLines(QStringLiteral("entry")).size() == entryBefore,
          "bar.keysNotInTarget");
    bar.hide();
}

// The key tap: on, it holds the target's keys and drops those its callback
// swallows (here every "x"), passes the rest and the program's own tagged
// keys; a callback that stalls lets the key through and the tap comes back.
void keyTap() {
    // The workspace goes on naming the target while a window of this program has the keyboard, so
    // the first wait alone doesn't prove that the bar has let go. The second asks which process
    // owns the window that is active now.
    check(waitFor(targetInFront, 5) &&
              waitFor([] { return Linux::windowPid(Linux::qtXcbConnection(),
                                                   Linux::activeWindow(Linux::qtXcbConnection())) == targetPid; },
                      5),
          "tap.targetActive");
    // The callback may run on the tap's own thread while this one reads the results, so the lock
    // guards seen and seenAt, and stall is atomic.
    std::mutex lock;
    QString seen;
    std::vector<double> seenAt;
    std::atomic<bool> stall{false};
    std::unique_ptr<KeyTap> tap = KeyTap::make([&](const KeyEvent& key) {
        const QString c = key.characters.toString();
        {
            // The lock is released before the sleep below, so a stalling callback doesn't block a
            // reader of seen.
            std::lock_guard guard(lock);
            seen += c;
            seenAt.push_back(now());
        }
        if (c == QLatin1String("q") && stall) QThread::msleep(900);
        // True swallows the key and false lets it go on to the application.
        return c == QLatin1String("x");
    });
    check(tap != nullptr, "tap.made");
    if (!tap) return;
    tap->switchOn();
    waitFor([] { return false; }, 0.3); // the tap's thread takes the grab
    // The base for the counts up to the stall's aftermath: the log should grow by 3 lines for a, b
    // and c, then by one each for the tagged x, the q and the last a, which gives +3, +4, +5 and
    // +6.
    const qsizetype before = logLines(QStringLiteral("entry")).size();
    const double typed = now();
    typeLetters(QStringLiteral("axbxc"));
    waitFor([&] { return logLines(QStringLiteral("entry")).size() >= before + 3; }, 3);
    waitFor([] { return false; }, 0.2);
    auto lines = logLines(QStringLiteral("entry")).mid(before);
    {
        std::lock_guard guard(lock);
        check(seen == QLatin1String("axbxc"), "tap.sawEveryKey", seen);
    }
    // The field still ends in the pasted "hola", so just the end of the line is compared, with its
    // closing quote. The count of 3 also catches an x that went in and was taken out again.
    check(!lines.isEmpty() && lines.last().second.endsWith(QLatin1String("abc'")) && lines.size() == 3,
          "tap.swallowedOnlyX", lines.isEmpty() ? QStringLiteral("nothing") : lines.last().second);
    if (!lines.isEmpty()) figure("tap_five_keys_landed", lines.last().first - typed);
    // The program's own tagged key passes untouched.
    KeyTap::postTaggedKey(Linux::X11Keys::keyCodeForKeysym('x').value_or(0), 0);
    waitFor([&] { return logLines(QStringLiteral("entry")).size() >= before + 4; }, 2);
    lines = logLines(QStringLiteral("entry")).mid(before);
    // This x shows in the field although the callback would swallow a typed one.
    check(!lines.isEmpty() && lines.last().second.endsWith(QLatin1String("abcx'")), "tap.ownKeyPasses",
          lines.isEmpty() ? QStringLiteral("nothing") : lines.last().second);
    // A stalling callback: the key goes through, and the tap is back on.
    stall = true;
    typeLetters(QStringLiteral("q"));
    waitFor([&] { return logLines(QStringLiteral("entry")).size() >= before + 5; }, 3);
    // Cleared before the next keys, so the tap isn't stalled again while its return is being
    // tested.
    stall = false;
    lines = logLines(QStringLiteral("entry")).mid(before);
    check(!lines.isEmpty() && lines.last().second.endsWith(QLatin1String("abcxq'")), "tap.stallLetsKeyThrough",
          lines.isEmpty() ? QStringLiteral("nothing") : lines.last().second);
    check(waitFor([&] { return tap->isEnabled(); }, 2), "tap.backAfterStall");
    waitFor([] { return false; }, 0.3);
    // Shows that the tap really works again and doesn't just report itself enabled: the x must
    // vanish and the a must land.
    typeLetters(QStringLiteral("xa"));
    waitFor([&] { return logLines(QStringLiteral("entry")).size() >= before + 6; }, 3);
    lines = logLines(QStringLiteral("entry")).mid(before);
    check(!lines.isEmpty() && lines.last().second.endsWith(QLatin1String("abcxqa'")), "tap.swallowsAgain",
          lines.isEmpty() ? QStringLiteral("nothing") : lines.last().second);
    // A key passed while a swallowed one is still held reaches the
    // application, once, and the held key's release is kept from it too.
    for (int round = 0; round < 3; ++round) {
        const qsizetype had = logLines(QStringLiteral("entry")).size();
        // In this loop before is the field's logged text and hides the count of the same name
        // outside.
        const QString before = logLines(QStringLiteral("entry")).last().second;
        // x is still down while a is pressed and let go. The keys come from userKey's separate
        // client, so the tap treats them as the user's and not as the program's own.
        userKey('x', true);
        userKey('a', true);
        userKey('a', false);
        userKey('x', false);
        waitFor([&] { return logLines(QStringLiteral("entry")).size() > had; }, 2);
        waitFor([] { return false; }, 0.2);
        lines = logLines(QStringLiteral("entry")).mid(had);
        // Cuts the closing quote and puts "a'" in its place, so text ending in "abcxqa'" must
        // become "abcxqaa'", and each round adds one more a.
        const QString expected = before.left(before.size() - 1) + QStringLiteral("a'");
        // Exactly one new line is allowed: none means the a was lost, and two mean that it came
        // twice or that something of the held x got through.
        check(lines.size() == 1 && lines.last().second == expected, "tap.passedWhileSwallowedHeld",
              lines.isEmpty() ? QStringLiteral("nothing") : lines.last().second);
    }
    // Off: every key reaches the application.
    tap->switchOff();
    waitFor([] { return false; }, 0.3);
    // Counted after the pause that follows switching off, so the x below is the one change
    // expected.
    const qsizetype had = logLines(QStringLiteral("entry")).size();
    const QString last = logLines(QStringLiteral("entry")).last().second;
    typeLetters(QStringLiteral("x"));
    waitFor([&] { return logLines(QStringLiteral("entry")).size() > had; }, 3);
    lines = logLines(QStringLiteral("entry")).mid(had);
    check(!lines.isEmpty() && lines.last().second == last.left(last.size() - 1) + QStringLiteral("x'"),
          "tap.offPassesAll", lines.isEmpty() ? QStringLiteral("nothing") : lines.last().second);
}

// Another application comes to the front and the target comes back: each
// time the workspace says so, once, and what it names in front is right.
void activationNotices() {
    int notices = 0;
    double noticedAt = 0;
    Subscription subscription = workspace().onActivation([&] {
        ++notices;
        noticedAt = now();
    });
    check(subscription.isActive(), "activation.subscribed");
    // Output still buffered at the fork would exist in both processes; writing it out first leaves
    // the child with no copy.
    std::fflush(nullptr);
    const pid_t other = fork();
    if (other == 0) {
        // A second application: one plain window, mapped, then it waits.
        xcb_connection_t* c = xcb_connect(nullptr, nullptr);
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        const xcb_window_t w = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, 700, 100, 300, 200, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        const std::uint32_t pid = std::uint32_t(getpid());
        xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, 11, "_NET_WM_PID"), nullptr);
        // The window's process id is set before the window is mapped, so it can already be read
        // when the window comes to the front.
        if (atom) xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, atom->atom, XCB_ATOM_CARDINAL, 32, 1, &pid);
        free(atom);
        xcb_map_window(c, w);
        // The requests are still in xcb's buffer, and the child is about to sleep, so nothing
        // would appear without this.
        xcb_flush(c);
        pause();
        // Leaves without running the exit handlers and destructors that the child inherited from
        // the parent.
        _exit(0);
    }
    const double started = now();
    const bool otherFront = waitFor(
        [&] {
            const auto front = workspace().frontmostApplication();
            // The notice and the workspace's answer are both needed: a notice that arrives while
            // the old application is still named would be of no use to its receiver.
            return notices >= 1 && front && front->pid == other;
        },
        5);
    check(otherFront, "activation.otherApp", QStringLiteral("%1 notices").arg(notices));
    if (otherFront) figure("activation_notice_after_map", noticedAt - started);
    // The target back in front, through the workspace's request to the
    // window manager.
    xcb_connection_t* qc = Linux::qtXcbConnection();
    check(workspace().requestActivation(targetPid), "activation.requested");
    check(!workspace().requestActivation(999999), "activation.unknownRefused",
          QStringLiteral("a pid with no window is no request"));
    const int before = notices;
    // Exactly one more notice must have come for the return. The wait ends as soon as that holds,
    // so a second one arriving late is caught by the check further down, which expects the count
    // unchanged.
    const bool back = waitFor([&] { return notices == before + 1 && targetInFront(); }, 5);
    check(back, "activation.targetBack", QStringLiteral("%1 notices").arg(notices - before));
    // This program's own window taking the keyboard is no activation.
    QWidget own;
    own.resize(200, 50);
    own.show();
    own.activateWindow();
    waitFor([&] { return Linux::activeWindow(qc) == own.winId(); }, 3);
    waitFor([] { return false; }, 0.3);
    check(notices == before + 1, "activation.ownWindowIgnored",
          QStringLiteral("%1 notices for it").arg(notices - before - 1));
    own.hide();
    // The child sleeps in pause() until a signal ends it; waiting for it afterwards keeps it from
    // staying behind as a zombie.
    kill(other, SIGKILL);
    waitpid(other, nullptr, 0);
    // The callback writes to variables of this function, so it is cancelled before they go.
    subscription.cancel();
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s TARGET_PID TARGET_LOG\n", argv[0]);
        return 2;
    }
    QApplication application(argc, argv);
    // The checks reach the platform through these services, so they are installed before the first
    // of them, and after QApplication has set up its connection to the display.
    Services::install(makeDefaultServices());
    targetPid = QString::fromUtf8(argv[1]).toInt();
    targetLog = QString::fromUtf8(argv[2]);

    // The order matters, because each step starts from what the last one left: the field with
    // "hello world" and the caret at 5, the focus on the password field and back, then the text
    // that directFill, pasteFill and keyTap extend in turn. A step moved or left out changes the
    // text or focus that later ones expect.
    windowsAndFront();
    hotKeys();
    readField();
    moveFocus(true, "password", Filler::FocusKind::secure);
    passwordNeverFilled();
    moveFocus(false, "entry", Filler::FocusKind::editable);
    directFill();
    pasteFill();
    barHoldsKeyboard();
    keyTap();
    activationNotices();

    return DriverChecks::finish();
}
