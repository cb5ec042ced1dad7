// Plays the user of the real program on an X11 desktop: presses the
// input-bar hot key over the GTK target (gtk_target.py), types "good
// morning" into its field with XTest, as a keyboard would, waits for the
// translation and presses Return. Checks that the typed keys went to the
// bar and not to the field, that the bar showed, and that the field ends up
// with the Spanish translation; prints one line per check ("ok NAME ..." or
// "FAILED NAME ...") and the measured figures ("figure NAME ms").
// Before that it checks that Ctrl+S, Ctrl+F, Ctrl+V and Ctrl+T reach the
// field while the program runs (none is a hot key of a fresh install).
// Other modes play the cases where the bar must keep out or stay bounded:
//   terminal  the target's focus is a terminal: the hot key never arms the
//             bar there and typed keys reach the terminal;
//   password  the target runs without accessibility, its password entry
//             focused: the hot key arms the bar, and what is typed goes to
//             no relay before Return (the script reads the relay's log);
//   stopped   the target is stopped (SIGSTOP): the hot key's look at its
//             focus stays short, and a fill says its outcome is unknown;
//   firstRun  the first run has just turned the bar on and the target's
//             field has the focus: "good morning" typed at full speed (no
//             pause between keys) comes out in the bar in order, and Return
//             puts its translation into the field;
//   screen    the screen hot key (Ctrl+Alt+S) opens the selection overlay
//             and Escape closes it, fifteen times: the time from the key
//             to the overlay's window mapped (the first, the median and
//             the slowest; without a compositor the overlay maps only once
//             its frozen picture of the screen is there).
// Usage: zephlet_app_driver PROGRAM_PID TARGET_LOG EVENT_LOG [MODE]
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace {

int failures = 0;
xcb_connection_t* c = nullptr;
xcb_window_t root = 0;
int programPid = 0;
std::string targetLog;
std::string eventLog;

double clockNow(clockid_t clock) {
    timespec ts{};
    clock_gettime(clock, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}
double monotonic() { return clockNow(CLOCK_MONOTONIC); }
double wallClock() { return clockNow(CLOCK_REALTIME); }

void check(bool ok, const char* name, const std::string& detail = {}) {
    if (!ok) ++failures;
    std::printf("%s %s %s\n", ok ? "ok" : "FAILED", name, detail.c_str());
    std::fflush(stdout);
}

void figure(const char* name, double seconds) {
    std::printf("figure %s %.1f ms\n", name, seconds * 1000);
    std::fflush(stdout);
}

std::vector<std::string> lines(const std::string& path) {
    std::vector<std::string> out;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

// The target's log lines with the tag: (monotonic time, quoted text).
std::vector<std::pair<double, std::string>> targetLines(const std::string& tag) {
    std::vector<std::pair<double, std::string>> out;
    for (const std::string& line : lines(targetLog)) {
        const std::size_t a = line.find(' ');
        const std::size_t b = a == std::string::npos ? a : line.find(' ', a + 1);
        if (b == std::string::npos || line.substr(a + 1, b - a - 1) != tag) continue;
        out.emplace_back(std::atof(line.substr(0, a).c_str()), line.substr(b + 1));
    }
    return out;
}

// The program's event log: (wall-clock time, whole line) of the event.
std::vector<std::pair<double, std::string>> events(const std::string& name) {
    std::vector<std::pair<double, std::string>> out;
    for (const std::string& line : lines(eventLog)) {
        const std::size_t a = line.find(' ');
        if (a == std::string::npos) continue;
        const std::size_t b = line.find(' ', a + 1);
        if (line.substr(a + 1, b == std::string::npos ? std::string::npos : b - a - 1) != name) continue;
        std::tm tm{};
        double fraction = 0;
        const char* rest = strptime(line.c_str(), "%Y-%m-%dT%H:%M:%S", &tm);
        if (!rest) continue;
        if (*rest == '.') fraction = std::atof(rest);
        out.emplace_back(double(timegm(&tm)) + fraction, line);
    }
    return out;
}

std::string field(const std::string& line, const std::string& key) {
    const std::size_t at = line.find(" " + key + "=");
    if (at == std::string::npos) return {};
    const std::size_t start = at + key.size() + 2;
    return line.substr(start, line.find(' ', start) - start);
}

bool waitFor(const std::function<bool()>& done, double seconds) {
    const double end = monotonic() + seconds;
    while (!done()) {
        if (monotonic() > end) return false;
        usleep(1000);
    }
    return true;
}

xcb_keycode_t keyOf(xcb_keysym_t keysym) {
    const xcb_setup_t* setup = xcb_get_setup(c);
    xcb_get_keyboard_mapping_reply_t* map = xcb_get_keyboard_mapping_reply(
        c, xcb_get_keyboard_mapping(c, setup->min_keycode, setup->max_keycode - setup->min_keycode + 1), nullptr);
    xcb_keycode_t found = 0;
    if (!map) return 0;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map);
    for (int k = 0; k <= setup->max_keycode - setup->min_keycode && !found; ++k)
        if (syms[k * map->keysyms_per_keycode] == keysym) found = xcb_keycode_t(setup->min_keycode + k);
    free(map);
    return found;
}

void key(xcb_keysym_t keysym, bool press) {
    xcb_test_fake_input(c, press ? XCB_KEY_PRESS : XCB_KEY_RELEASE, keyOf(keysym), XCB_CURRENT_TIME, XCB_NONE, 0, 0,
                        0);
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

// Modifier keys held around one key, as a person types a combination.
void chord(std::initializer_list<xcb_keysym_t> modifiers, xcb_keysym_t keysym) {
    for (xcb_keysym_t m : modifiers) key(m, true);
    key(keysym, true);
    key(keysym, false);
    for (auto it = std::rbegin(modifiers); it != std::rend(modifiers); ++it) key(*it, false);
}

constexpr xcb_keysym_t kControl = 0xffe3, kAlt = 0xffe9;

std::string property(xcb_window_t window, const char* name, xcb_atom_t type) {
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::uint16_t(std::strlen(name)), name), nullptr);
    if (!atom) return {};
    xcb_get_property_reply_t* reply =
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, atom->atom, type, 0, 1024), nullptr);
    free(atom);
    if (!reply) return {};
    std::string out(static_cast<const char*>(xcb_get_property_value(reply)),
                    std::size_t(xcb_get_property_value_length(reply)));
    free(reply);
    return out;
}

// The bar: a viewable window of the program named "Zephlet", itself a
// child of the root or inside a window manager's frame.
bool isBar(xcb_window_t window) {
    const std::string pid = property(window, "_NET_WM_PID", XCB_ATOM_CARDINAL);
    if (pid.size() < 4 || *reinterpret_cast<const std::uint32_t*>(pid.data()) != std::uint32_t(programPid)) return false;
    if (property(window, "WM_NAME", XCB_ATOM_STRING) != "Zephlet") return false;
    xcb_get_window_attributes_reply_t* attributes =
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr);
    const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    free(attributes);
    return viewable;
}

bool mappedIsBar(xcb_window_t window) {
    if (isBar(window)) return true;
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr);
    if (!tree) return false;
    bool found = false;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree) && !found; ++i)
        found = isBar(children[i]);
    free(tree);
    return found;
}

// Serves the map notices of the root window; the time the bar showed.
std::optional<double> barShownAt;
void watchMaps() {
    while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
        const double at = monotonic();
        if ((event->response_type & 0x7F) == XCB_MAP_NOTIFY && !barShownAt &&
            mappedIsBar(reinterpret_cast<xcb_map_notify_event_t*>(event)->window))
            barShownAt = at;
        free(event);
    }
}

void pause(double seconds) {
    const double end = monotonic() + seconds;
    while (monotonic() < end) {
        watchMaps();
        usleep(500);
    }
}

void typeText(const std::string& text) {
    for (char ch : text) {
        key(xcb_keysym_t(ch), true);
        pause(0.012);
        key(xcb_keysym_t(ch), false);
        pause(0.025);
    }
}

// As fast as XTest takes them: each press and release right after the last.
void typeAtFullSpeed(const std::string& text) {
    for (char ch : text) {
        key(xcb_keysym_t(ch), true);
        key(xcb_keysym_t(ch), false);
    }
    watchMaps();
}

int finish() {
    xcb_disconnect(c);
    std::printf("%s\n", failures == 0 ? "all passed" : "some failed");
    return failures == 0 ? 0 : 1;
}

// Whether the X server repeats a held key (a repeat must not end a
// dictation, so the hold below has to see some).
bool serverRepeatsKeys() {
    xcb_get_keyboard_control_reply_t* control =
        xcb_get_keyboard_control_reply(c, xcb_get_keyboard_control(c), nullptr);
    const bool on = control && control->global_auto_repeat == XCB_AUTO_REPEAT_MODE_ON;
    free(control);
    return on;
}

// Push to talk with the voice hot key of a fresh install (Ctrl+Alt+V):
//   voice          held past the key's repeat delay, the clip ($ZL_VOICE_CLIP)
//                  played into the microphone once listening, released: the
//                  field ends with the translation ($ZL_VOICE_EXPECT);
//   voiceDenied    the sound server refuses the program: denied, no dictation;
//   voiceNoServer  no sound server: a microphone error, no dictation;
//   voiceSilent    a server that never answers: the same, by the program's
//                  3 s deadline (libpulse alone waits 30 s).
int voiceMode(const std::string& mode) {
    const char* clip = std::getenv("ZL_VOICE_CLIP");
    const char* expect = std::getenv("ZL_VOICE_EXPECT");
    const std::size_t entryBefore = targetLines("entry").size();
    auto press = [] {
        key(kControl, true);
        key(kAlt, true);
        key('v', true);
    };
    auto release = [] {
        key('v', false);
        key(kAlt, false);
        key(kControl, false);
    };
    double pressAt = wallClock();
    press();
    const bool answered = waitFor(
        [] {
            return !events("voice_listening").empty() || !events("voice_no_field").empty() ||
                   !events("voice_denied").empty() || !events("voice_mic_error").empty();
        },
        15);
    if (answered && !events("voice_no_field").empty() && events("voice_no_field").size() == 1 &&
        events("voice_listening").empty()) {
        // The first look at an application loads its whole accessibility
        // tree; on a loaded machine that can outlast the look's deadline,
        // and the voice key then finds no field, as it must where nothing
        // can be read. Past the slow application's rest, the key again.
        std::printf("note voice.firstLookRanOut\n");
        release();
        pause(1.5);
        pressAt = wallClock();
        press();
    }
    check(events("voice_no_field").size() <= 1, "voice.pressFiresOnce",
          std::to_string(events("voice_no_field").size()) + " presses found no field");
    if (mode == "voiceDenied" || mode == "voiceNoServer" || mode == "voiceSilent") {
        const char* expected = mode == "voiceDenied" ? "voice_denied" : "voice_mic_error";
        const bool said = waitFor([&] { return !events(expected).empty(); }, 20);
        check(said, mode == "voiceDenied" ? "voice.denied" : "voice.micError", said ? events(expected).back().second : "");
        if (said && mode == "voiceSilent") {
            const double took = events(expected).front().first - pressAt;
            figure("press_to_no_microphone", took);
            check(took < 6, "voice.silentServerDeadline", std::to_string(took) + " s");
            check(events(expected).size() == 1, "voice.oneAnswerPerPress");
        }
        if (said && mode == "voiceDenied")
            check(field(events(expected).back().second, "kind") == "microphone", "voice.deniedMicrophone");
        pause(0.5);
        release();
        pause(1);
        check(events("voice_listening").empty() && events("voice_done").empty(), "voice.noDictation");
        check(targetLines("entry").size() == entryBefore, "voice.fieldUntouched");
        return finish();
    }
    const bool listening = waitFor([] { return !events("voice_listening").empty(); }, 15);
    check(listening, "voice.listening");
    if (!listening) return finish();
    figure("press_to_listening", events("voice_listening").back().first - pressAt);
    figure("press_to_listening_program", std::atof(field(events("voice_listening").back().second, "ms").c_str()) / 1000);
    // Held past the repeat delay before a word is said: the repeated
    // presses must neither end the dictation nor start another.
    check(serverRepeatsKeys(), "voice.serverRepeatsKeys");
    pause(1.5);
    const std::string play = std::string("paplay '") + (clip ? clip : "") + "'";
    const int played = std::system(play.c_str());
    check(played == 0, "voice.clipPlayed", play);
    pause(0.4);
    check(events("voice_done").empty() && events("voice_cancelled").empty() && events("voice_listening").size() == 1,
          "voice.oneDictationWhileHeld");
    const double releaseAt = wallClock();
    release();
    const bool done = waitFor([] { return !events("voice_done").empty(); }, 15);
    check(done, "voice.done");
    if (done) {
        const auto [when, line] = events("voice_done").back();
        check(field(line, "final") == "true", "voice.final", line);
        figure("release_to_done", when - releaseAt);
    }
    const std::string wanted = expect ? expect : "";
    const bool landed = waitFor(
        [&] {
            const auto entries = targetLines("entry");
            return entries.size() > entryBefore && entries.back().second.find(wanted) != std::string::npos;
        },
        15);
    const auto entries = targetLines("entry");
    check(landed && !wanted.empty(), "voice.translationLanded", entries.empty() ? "nothing" : entries.back().second);
    check(events("voice_listening").size() == 1, "voice.oneDictation");
    return finish();
}

// The selection overlay: a window of the program named "Zephlet selection"
// (override-redirect, so a child of the root).
bool isOverlay(xcb_window_t window) {
    const std::string pid = property(window, "_NET_WM_PID", XCB_ATOM_CARDINAL);
    if (pid.size() < 4 || *reinterpret_cast<const std::uint32_t*>(pid.data()) != std::uint32_t(programPid)) return false;
    return property(window, "WM_NAME", XCB_GET_PROPERTY_TYPE_ANY) == "Zephlet selection";
}

int screenMode() {
    std::vector<double> times;
    constexpr int rounds = 15;
    for (int round = 0; round < rounds; ++round) {
        std::optional<double> shownAt;
        xcb_window_t overlay = 0;
        bool gone = false;
        // Serves the root's map notices until `done` holds or time runs out.
        auto serve = [&](const std::function<bool()>& done, double seconds) {
            const double end = monotonic() + seconds;
            while (!done() && monotonic() < end) {
                while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
                    const double at = monotonic();
                    const int type = event->response_type & 0x7F;
                    if (type == XCB_MAP_NOTIFY && !shownAt) {
                        const xcb_window_t w = reinterpret_cast<xcb_map_notify_event_t*>(event)->window;
                        if (isOverlay(w)) {
                            shownAt = at;
                            overlay = w;
                        }
                    } else if (type == XCB_UNMAP_NOTIFY && overlay &&
                               reinterpret_cast<xcb_unmap_notify_event_t*>(event)->window == overlay) {
                        gone = true;
                    } else if (type == XCB_DESTROY_NOTIFY && overlay &&
                               reinterpret_cast<xcb_destroy_notify_event_t*>(event)->window == overlay) {
                        gone = true;
                    }
                    free(event);
                }
                usleep(200);
            }
            return done();
        };
        const double pressedAt = monotonic();
        chord({kControl, kAlt}, 's');
        if (!serve([&] { return shownAt.has_value(); }, 5)) {
            check(false, "screen.overlayShown", "round " + std::to_string(round + 1));
            return finish();
        }
        times.push_back(*shownAt - pressedAt);
        serve([] { return false; }, 0.15);
        const std::size_t cancelledBefore = events("screen_cancelled").size();
        key(0xff1b /* Escape */, true);
        key(0xff1b, false);
        if (!serve([&] { return gone && events("screen_cancelled").size() > cancelledBefore; }, 5)) {
            check(false, "screen.escapeCloses", "round " + std::to_string(round + 1));
            return finish();
        }
        serve([] { return false; }, 0.3);
    }
    check(true, "screen.overlayShown", std::to_string(rounds) + " rounds");
    check(true, "screen.escapeCloses");
    figure("screen_hotkey_to_overlay_first", times.front());
    std::vector<double> sorted(times.begin() + 1, times.end());
    std::sort(sorted.begin(), sorted.end());
    figure("screen_hotkey_to_overlay_median", sorted[sorted.size() / 2]);
    figure("screen_hotkey_to_overlay_slowest", sorted.back());
    return finish();
}

// A clipboard manager that takes every new owner's text over (in several
// text types, as GTK offers it) beside a field that takes no direct
// writes: every fill pastes, lands, is said to have landed, and the user's
// own copy is back on the clipboard within a second of each landing.
int managerMode(const std::function<double()>& hotKey) {
    const char* watcherLog = std::getenv("WATCHER_LOG");
    const std::string watcher = watcherLog ? watcherLog : "";
    // The manager's reads and takeovers: (time, what, text).
    auto managerLines = [&] {
        std::vector<std::tuple<double, std::string, std::string>> out;
        for (const std::string& line : lines(watcher)) {
            const std::size_t a = line.find(' ');
            const std::size_t b = a == std::string::npos ? a : line.find(' ', a + 1);
            if (b == std::string::npos) continue;
            out.emplace_back(std::atof(line.substr(0, a).c_str()), line.substr(a + 1, b - a - 1), line.substr(b + 1));
        }
        return out;
    };
    auto countIn = [](const std::string& text, const std::string& part) {
        int n = 0;
        for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            ++n;
        return n;
    };
    hotKey();
    check(waitFor([] { return !events("armed").empty() || !events("shown").empty(); }, 5), "manager.armed");
    if (!events("armed").empty() && field(events("armed").back().second, "focus") == "unknown") {
        // The first look at an application loads its whole accessibility
        // tree; on a loaded machine that can outlast the look's deadline,
        // and the program then arms with the focus unknown, where no landed
        // paste can be seen. This case is about a readable field: off, past
        // the application's rest, and on again.
        std::printf("note manager.firstLookRanOut\n");
        pause(0.3);
        hotKey();
        pause(1.5);
        const std::size_t armedBefore = events("armed").size();
        hotKey();
        waitFor([&] { return events("armed").size() > armedBefore; }, 5);
    }
    if (!events("armed").empty())
        check(field(events("armed").back().second, "focus") == "editable", "manager.fieldReadable",
              field(events("armed").back().second, "focus"));
    pause(0.3);
    constexpr int rounds = 20;
    int landed = 0, confirmed = 0, backInTime = 0;
    double slowestBack = 0;
    std::string failures;
    for (int round = 1; round <= rounds; ++round) {
        const auto entries = targetLines("entry");
        const int copiesBefore = entries.empty() ? 0 : countIn(entries.back().second, "buenos d");
        const std::size_t translatedBefore = events("translated").size();
        const std::size_t filledBefore = events("filled").size();
        const std::size_t unconfirmedBefore = events("paste_unconfirmed").size();
        typeText("good morning");
        if (!waitFor([&] { return events("translated").size() > translatedBefore; }, 15)) {
            failures += " " + std::to_string(round) + ":untranslated";
            continue;
        }
        pause(0.3);
        key(0xff0d /* Return */, true);
        key(0xff0d, false);
        const bool filled = waitFor([&] { return events("filled").size() > filledBefore; }, 10);
        std::optional<double> landing;
        waitFor(
            [&] {
                for (const auto& [when, text] : targetLines("entry"))
                    if (countIn(text, "buenos d") > copiesBefore) {
                        landing = when;
                        return true;
                    }
                return false;
            },
            5);
        pause(1.5);
        if (landing) ++landed;
        if (filled && field(events("filled").back().second, "method") == "paste" &&
            events("paste_unconfirmed").size() == unconfirmedBefore)
            ++confirmed;
        else
            failures += " " + std::to_string(round) + ":" +
                        (filled ? field(events("filled").back().second, "method") : "nofill");
        if (!landing) {
            failures += " " + std::to_string(round) + ":notLanded";
            continue;
        }
        // The user's copy back: the first time the clipboard changed hands
        // to it after the landing, and it is what the clipboard holds now.
        std::optional<double> back;
        std::string last;
        for (const auto& [when, what, text] : managerLines()) {
            if (what != "read" && what != "took") continue;
            last = text;
            if (!back && when >= *landing && text == "'usersecret'") back = when;
        }
        if (back && last == "'usersecret'" && *back - *landing <= 1.0) {
            ++backInTime;
            slowestBack = std::max(slowestBack, *back - *landing);
        } else {
            failures += " " + std::to_string(round) + ":copy(" + last +
                        (back ? " after " + std::to_string(*back - *landing) + " s" : "") + ")";
        }
    }
    check(landed == rounds, "manager.everyFillLanded", std::to_string(landed) + " of " + std::to_string(rounds));
    check(confirmed == rounds, "manager.everyLandingSaidSo",
          std::to_string(confirmed) + " of " + std::to_string(rounds));
    check(backInTime == rounds, "manager.userCopyBackWithinASecond",
          std::to_string(backInTime) + " of " + std::to_string(rounds) + failures);
    figure("manager_slowest_copy_back", slowestBack);
    return finish();
}

// The hot key turns the bar on (the key tap off until then) and the user
// types on at once, as fast as XTest takes keys: none of them may reach the
// field before or after the keyboard goes to the bar. The hot key again
// (the bar has the keyboard) turns it off for the next run.
int afterHotKeyMode(const std::function<double()>& hotKey) {
    // "привет" on the Russian layout.
    const xcb_keysym_t word[] = {0x6d0, 0x6d2, 0x6c9, 0x6d7, 0x6c5, 0x6d4};
    const int runs = 16;
    int clean = 0, taken = 0;
    std::string leaks;
    for (int run = 1; run <= runs; ++run) {
        const std::size_t pressesBefore = targetLines("keypress").size();
        const std::size_t entryBefore = targetLines("entry").size();
        const std::size_t takenBefore = events("keyboard_taken").size();
        const std::size_t offBefore = events("resident_off").size();
        hotKey();
        for (xcb_keysym_t k : word) {
            key(k, true);
            key(k, false);
        }
        if (waitFor([&] { return events("keyboard_taken").size() > takenBefore; }, 5) &&
            field(events("keyboard_taken").back().second, "into") == "bar")
            ++taken;
        pause(0.3);
        // The hot key's own modifiers reach the field before the hot key
        // does: only the other keys count.
        std::size_t leaked = 0;
        const auto presses = targetLines("keypress");
        for (std::size_t i = pressesBefore; i < presses.size(); ++i) {
            const long keyval = std::atol(presses[i].second.c_str());
            if (keyval < 0xffe1 || keyval > 0xffee) ++leaked;
        }
        if (leaked == 0 && targetLines("entry").size() == entryBefore)
            ++clean;
        else
            leaks += " run" + std::to_string(run) + ":" + std::to_string(leaked) + "keys";
        hotKey();
        if (!waitFor([&] { return events("resident_off").size() > offBefore; }, 5)) {
            leaks += " run" + std::to_string(run) + ":notOff";
            break;
        }
        pause(0.4);
    }
    check(taken == runs, "afterHotKey.keyboardTakenIntoBar", std::to_string(taken) + " of " + std::to_string(runs));
    check(clean == runs, "afterHotKey.noKeyInField", std::to_string(clean) + " of " + std::to_string(runs) + leaks);
    return finish();
}

int guardMode(const std::string& mode, const std::function<double()>& hotKey) {
    if (mode == "terminal") {
        const auto armedCount = [] { return events("armed").size() + events("shown").size(); };
        std::size_t takenBefore = 0;
        hotKey();
        waitFor([&] { return !events("blocked_terminal").empty() || armedCount() > 0; }, 5);
        if (events("blocked_terminal").empty() && armedCount() > 0 &&
            field((events("armed").empty() ? events("shown") : events("armed")).back().second, "focus") == "unknown") {
            // The first look at an application loads its whole accessibility
            // tree; on a loaded machine that can outlast the look's deadline,
            // and the program then arms with the focus unknown, as it must
            // where nothing can be read. This case is about a readable
            // terminal: off, past the slow application's rest, and on again.
            std::printf("note terminal.firstLookRanOut\n");
            pause(0.3);
            hotKey();
            pause(1.5);
            const std::size_t blockedBefore = events("blocked_terminal").size();
            const std::size_t armedBefore = armedCount();
            hotKey();
            check(waitFor([&] { return events("blocked_terminal").size() > blockedBefore; }, 5), "terminal.blocked");
            pause(0.3);
            check(armedCount() == armedBefore, "terminal.neverArmed");
            takenBefore = events("keyboard_taken").size();
        } else {
            check(!events("blocked_terminal").empty(), "terminal.blocked");
            pause(0.3);
            check(armedCount() == 0, "terminal.neverArmed");
        }
        typeText("hunterpw");
        check(waitFor([] {
                  const auto t = targetLines("terminal");
                  return !t.empty() && t.back().second == "'hunterpw'";
              },
              5),
              "terminal.keysReachTheTerminal");
        check(events("keyboard_taken").size() == takenBefore, "terminal.keyboardNeverTaken");
        return finish();
    }
    if (mode == "password") {
        hotKey();
        const bool armed = waitFor([] { return !events("armed").empty() || !events("shown").empty(); }, 5);
        check(armed, "password.armedByHotKey");
        if (armed) {
            const auto line = (events("armed").empty() ? events("shown") : events("armed")).back().second;
            check(field(line, "focus") == "unknown", "password.focusUnknown", field(line, "focus"));
        }
        pause(0.3);
        typeText("hunterpw");
        // Long past the online debounce: the relay's log is the script's.
        pause(3);
        check(targetLines("password").empty(), "password.fieldUntouched");
        key(0xff1b /* Escape */, true);
        key(0xff1b, false);
        return finish();
    }
    if (mode == "clipboard") {
        hotKey();
        check(waitFor([] { return !events("armed").empty() || !events("shown").empty(); }, 5), "clipboard.armed");
        pause(0.3);
        const std::size_t entryBefore = targetLines("entry").size();
        typeText("good morning");
        check(waitFor([] { return !events("translated").empty(); }, 15), "clipboard.translated");
        pause(0.3);
        key(0xff0d /* Return */, true);
        key(0xff0d, false);
        const bool filled = waitFor([] { return !events("filled").empty(); }, 10);
        check(filled, "clipboard.filled");
        if (filled) check(field(events("filled").back().second, "method") == "paste", "clipboard.pasted",
                          field(events("filled").back().second, "method"));
        const bool landed = waitFor(
            [&] {
                const auto entries = targetLines("entry");
                return entries.size() > entryBefore && entries.back().second.find("buenos d") != std::string::npos;
            },
            10);
        const auto entries = targetLines("entry");
        check(landed, "clipboard.translationLanded", entries.empty() ? "nothing" : entries.back().second);
        return finish();
    }
    if (mode == "manager") return managerMode(hotKey);
    if (mode == "afterHotKey") return afterHotKeyMode(hotKey);
    if (mode == "hungOwner") {
        hotKey();
        check(waitFor([] { return !events("armed").empty() || !events("shown").empty(); }, 5), "hungOwner.armed");
        pause(0.3);
        const std::size_t entryBefore = targetLines("entry").size();
        typeText("good morning");
        check(waitFor([] { return !events("translated").empty(); }, 15), "hungOwner.translated");
        pause(0.3);
        const double returnAt = wallClock();
        key(0xff0d /* Return */, true);
        key(0xff0d, false);
        const bool filled = waitFor([] { return !events("filled").empty(); }, 10);
        check(filled, "hungOwner.filled");
        if (filled) {
            const auto [when, line] = events("filled").back();
            // The save gives up after its deadline; the main thread was
            // free all along (a frozen one would answer seconds later).
            figure("hungOwner_return_to_filled", when - returnAt);
            check(when - returnAt < 2.5, "hungOwner.answeredSoon", std::to_string(when - returnAt) + " s");
            check(field(line, "method") == "none", "hungOwner.nothingPasted", field(line, "method"));
            check(!events("clipboard_unreadable").empty(), "hungOwner.said");
        }
        pause(0.5);
        check(targetLines("entry").size() == entryBefore, "hungOwner.fieldUntouched");
        return finish();
    }
    if (mode == "stopped") {
        const double at = wallClock();
        hotKey();
        const bool armed = waitFor([] { return !events("armed").empty() || !events("shown").empty(); }, 5);
        check(armed, "stopped.armedByHotKey");
        if (armed) {
            const auto [when, line] = (events("armed").empty() ? events("shown") : events("armed")).back();
            const double capture = std::atof(field(line, "ms").c_str()) / 1000;
            figure("stopped_capture", capture);
            figure("stopped_hotkey_to_armed", when - at);
            check(capture < 0.5, "stopped.captureBounded", field(line, "ms") + " ms");
        }
        pause(0.3);
        typeText("good morning");
        check(waitFor([] { return !events("translated").empty(); }, 15), "stopped.translated");
        pause(0.3);
        const double returnAt = wallClock();
        key(0xff0d /* Return */, true);
        key(0xff0d, false);
        const bool filled = waitFor([] { return !events("filled").empty(); }, 10);
        check(filled, "stopped.filled");
        if (filled) {
            const auto [when, line] = events("filled").back();
            figure("stopped_return_to_filled", when - returnAt);
            check(field(line, "method") == "none", "stopped.fillNotClaimed", field(line, "method"));
            check(!events("paste_unconfirmed").empty(), "stopped.pasteUnconfirmed");
        }
        return finish();
    }
    if (mode == "firstRun") {
        // The bar is on and waits at the focused field; the first key
        // brings it up, and the keys typed while it takes the keyboard wait
        // and must come out in the order typed. The bar arms at the field
        // once it has seen the focus there (a poll, as after a click).
        const bool armed = waitFor([] { return !events("armed").empty(); }, 10);
        check(armed, "firstRun.armed", armed ? field(events("armed").back().second, "focus") : "");
        pause(0.3);
        const std::size_t entryBefore = targetLines("entry").size();
        typeAtFullSpeed("good morning");
        const bool taken = waitFor([] { return !events("keyboard_taken").empty(); }, 5);
        check(taken, "firstRun.keyboardTaken", taken ? field(events("keyboard_taken").back().second, "keys") + " keys held" : "");
        check(waitFor([] { return !events("translated").empty(); }, 15), "firstRun.translated");
        pause(0.5);
        const double returnAt = wallClock();
        key(0xff0d /* Return */, true);
        key(0xff0d, false);
        const bool filled = waitFor([] { return !events("filled").empty(); }, 10);
        check(filled, "firstRun.filled");
        if (filled) figure("firstRun_return_to_filled", events("filled").back().first - returnAt);
        const bool landed = waitFor(
            [&] {
                const auto entries = targetLines("entry");
                return entries.size() > entryBefore && entries.back().second.find("buenos d") != std::string::npos;
            },
            10);
        const auto entries = targetLines("entry");
        // Keys out of order ("ogod mornign") leave words Apertium does not
        // know, and no "buenos días".
        check(landed, "firstRun.typedInOrder", entries.empty() ? "nothing" : entries.back().second);
        return finish();
    }
    if (mode == "voice" || mode == "voiceDenied" || mode == "voiceNoServer" || mode == "voiceSilent")
        return voiceMode(mode);
    check(false, "mode", mode);
    return finish();
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s PROGRAM_PID TARGET_LOG EVENT_LOG\n", argv[0]);
        return 2;
    }
    programPid = std::atoi(argv[1]);
    targetLog = argv[2];
    eventLog = argv[3];
    c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "no display\n");
        return 2;
    }
    root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(c);

    // The input-bar hot key of a fresh install (Ctrl+Alt+Space) over the
    // focused field switches resident mode on and arms the bar there. The
    // first time the program also makes its key tap; the second time (after
    // the hot key switched it off) the tap is there already.
    auto hotKey = [] {
        const double at = wallClock();
        chord({kControl, kAlt}, ' ');
        return at;
    };
    const std::string mode = argc > 4 ? argv[4] : "app";
    if (mode == "screen") return screenMode();
    if (mode != "app") return guardMode(mode, hotKey);

    // The applications' own Ctrl+letter commands reach them while the
    // program runs: the field's window hears each (the keypress log holds
    // GTK's key values: s 115, f 102, v 118, t 116).
    {
        const std::size_t before = targetLines("keypress").size();
        for (xcb_keysym_t k : {xcb_keysym_t('s'), xcb_keysym_t('f'), xcb_keysym_t('v'), xcb_keysym_t('t')}) {
            chord({kControl}, k);
            pause(0.05);
        }
        const bool heard = waitFor([&] { return targetLines("keypress").size() >= before + 8; }, 3);
        std::string seen;
        const auto presses = targetLines("keypress");
        for (std::size_t i = before; i < presses.size(); ++i) seen += presses[i].second + " ";
        check(heard && seen.find("115") != std::string::npos && seen.find("102") != std::string::npos &&
                  seen.find("118") != std::string::npos && seen.find("116") != std::string::npos,
              "keys.applicationsKeepCtrlLetters", seen);
    }
    for (int round = 0; round < 2; ++round) {
        const std::size_t armedBefore = events("armed").size();
        const double hotKeyAt = hotKey();
        const bool armed = waitFor([&] { return events("armed").size() > armedBefore; }, 5);
        check(armed, round == 0 ? "hotkey.armed" : "hotkey.armedAgain");
        if (!armed) continue;
        const auto [at, line] = events("armed").back();
        check(field(line, "focus") == "editable", "hotkey.fieldEditable", field(line, "focus"));
        figure(round == 0 ? "hotkey_to_armed_first" : "hotkey_to_armed", at - hotKeyAt);
        figure(round == 0 ? "armed_capture_first" : "armed_capture", std::atof(field(line, "ms").c_str()) / 1000);
        if (round == 1) break;
        // Off again.
        const std::size_t offBefore = events("resident_off").size();
        pause(0.3);
        hotKey();
        check(waitFor([&] { return events("resident_off").size() > offBefore; }, 5), "hotkey.off");
        pause(0.3);
    }
    pause(0.3);

    // The user types; the first key brings the bar up and every key goes
    // into it.
    const std::size_t entryBefore = targetLines("entry").size();
    const std::size_t keysBefore = targetLines("keypress").size();
    const std::string typed = "good morning";
    const double firstKeyAt = monotonic();
    for (char ch : typed) {
        const xcb_keysym_t keysym = ch == ' ' ? 0x20 : xcb_keysym_t(ch);
        key(keysym, true);
        pause(0.012);
        key(keysym, false);
        pause(0.025);
    }
    pause(0.2);
    check(barShownAt.has_value(), "bar.shown");
    if (barShownAt) figure("first_key_to_bar_shown", *barShownAt - firstKeyAt);
    // The take ends when the bar's window is ready for typing, which a
    // loaded machine may hold up past the last key.
    waitFor([] { return !events("keyboard_taken").empty(); }, 3);
    if (const auto taken = events("keyboard_taken"); !taken.empty()) {
        check(field(taken.back().second, "into") == "bar", "bar.keyboardTaken", field(taken.back().second, "into"));
        figure("keyboard_taken_program", std::atof(field(taken.back().second, "ms").c_str()) / 1000);
    } else {
        check(false, "bar.keyboardTaken", "not logged");
    }
    check(targetLines("entry").size() == entryBefore && targetLines("keypress").size() == keysBefore,
          "bar.keysNotInField", "the field saw none of the typed keys");

    // The translation shows; Return puts it into the field.
    const bool translated = waitFor([] { return !events("translated").empty(); }, 15);
    check(translated, "bar.translated");
    pause(0.3);
    const double returnAt = monotonic();
    key(0xff0d /* Return */, true);
    key(0xff0d, false);
    const bool landed = waitFor(
        [&] {
            const auto entries = targetLines("entry");
            return entries.size() > entryBefore && entries.back().second.find("buenos d") != std::string::npos;
        },
        10);
    const auto entries = targetLines("entry");
    const std::string text = entries.size() > entryBefore ? entries.back().second : std::string("nothing");
    check(landed && text == "'hello buenos días world'", "commit.landed", text);
    if (landed) figure("return_to_landed", entries.back().first - returnAt);
    if (waitFor([] { return !events("filled").empty(); }, 3)) {
        const std::string line = events("filled").back().second;
        check(field(line, "method") == "direct" && field(line, "verified") == "true", "commit.filledDirect",
              field(line, "method"));
        figure("fill_program", std::atof(field(line, "ms").c_str()) / 1000);
    } else {
        check(false, "commit.filledDirect", "not logged");
    }
    check(entries.size() == entryBefore + 1, "commit.oneChange",
          std::to_string(entries.size() - entryBefore) + " changes of the field");

    return finish();
}
