#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

namespace Platform::Sim {

class SimServices;

// A scripted user on the simulated desktop, for runs of the real program
// (`ZL_PLATFORM=sim` with `ZL_SIM_SCRIPT` naming a JSON file): a chat
// application with one message field in front, and the keys the user
// types into it, on real time. Keys the key tap lets through while one of
// this program's windows has the keyboard go to that window, through Qt's
// window-system path, as typed keys would; the rest reach the simulated
// application. A debugging aid, never part of a normal launch.
//
//   {
//     "app": {"name": "Chat", "bundle": "org.example.chat"},
//     "field": {"value": "", "writes": "apply"},
//     "translate": {"good morning": "buenos días"},
//     "languages": {"good morning": "en"},
//     "steps": [{"wait": 1.5}, {"type": "good morning", "gap": 0.05},
//               {"wait": 1}, {"key": "return"}, {"wait": 1.5},
//               {"print": "field"}, {"quit": true}]
//   }
//
// "writes" is how the field takes a direct write ("apply", "ignore",
// "refuse", "late"); "dropsPaste" and "ignoresPaste" script a paste that
// goes nowhere. "translate" is what the simulated on-device engine answers
// for a text in any direction (other texts come back unchanged);
// "languages" what the language recogniser says a text is. Steps run in
// order: "wait" seconds, "type" text (one key every "gap" seconds), "key"
// ("return", "backspace", "escape", "tab", "space"), "print" ("field"
// prints "field: " and the field's text on standard output), "quit"
// (SIGTERM to this process, which quits as the tray's Quit does),
// "hotKey" (presses the combination this program registered with that
// id).
//
// "windows" names chat windows in a messenger's look (`SimChatWindow`),
// each with its "frame" [x, y, w, h] in global points (origin bottom left);
// with windows and no "field" there is no scripted field. Window steps name
// one of them: {"click": "chat", "at": [x, y]} (points from the window's
// top-left corner, y down; one of this program's windows over the place
// takes the click), {"message": "chat", "text": "..."} (a message arrives),
// {"scroll": "chat", "by": 40} (the wheel turns over the window and the
// conversation moves up by that many points), {"move": "chat", "by":
// [dx, dy]} (y down), {"minimise": "chat"}, {"restore": "chat"},
// {"close": "chat"}. A step naming no window of the script, or a step
// that is none of these, makes the script fail with the step's number.
//
// "chat" puts a chat window that draws its own input box in place of the
// field: {"box": [r, g, b], "border": [r, g, b], "text": [r, g, b],
// "caret": [r, g, b], "insets": [top, left, bottom, right], "caretWidth": 2,
// "draft": ""} (its look, in points). Then {"click": "input"} clicks into
// its input, and {"print": "chat"} prints "chat: " and the input's text and
// one "sent: " line per message sent.
class SimScript {
public:
    ~SimScript();
    SimScript(SimScript&&) noexcept;

    // The script in `json`, or none with the reason in `error`.
    static std::optional<SimScript> parse(const QByteArray& json, QString* error = nullptr);
    // The script named by `ZL_SIM_SCRIPT`, started on `services`; does
    // nothing when the variable is unset, and says why on standard error
    // when the file is missing or not a script.
    static void startFromEnvironment(SimServices& services);

    // Builds the desktop the script describes on `services` and plays its
    // steps on their scheduler (the first once the main loop runs).
    void start(SimServices& services);

    struct State;

private:
    SimScript();
    std::shared_ptr<State> m_state;
};

} // namespace Platform::Sim
