#pragma once

#include <QPointF>
#include <QRectF>
#include <QString>

#include <optional>

#include "Zephlet/Keys/FillerTarget.h"

// The pure decisions of resident mode: what made the coordinator look at the
// focus again, what it saw, and what the bar does about it.
namespace Resident {

// What made the bar coordination look at the focus again. The raw value is
// what the event log writes in its "by" fields.
enum class Trigger { toggle, activation, click, poll };

QString rawValue(Trigger trigger);
std::optional<Trigger> triggerFromRaw(const QString& raw);

// One evaluation's view of the moment.
struct State {
    // One of this program's own windows other than the bar and the paste box
    // is key, or a selection overlay is on screen.
    bool ownWindowActive = false;
    // The captured application is a helper or agent, not an ordinary one.
    bool frontIsAccessory = false;
    Filler::FocusKind focus = Filler::FocusKind::unknown;
    // The captured field is the one the bar already serves.
    bool sameField = false;
    // The captured application is the bar's (both absent counts as the same).
    bool sameApp = false;
    // The bar is visible or armed.
    bool barUp = false;
    // The bar's panel is the key window.
    bool barKey = false;
    // The keyboard moved between the bar and the application less than
    // 0.5 s ago.
    bool keyboardJustMoved = false;
    // The captured application or field is a terminal.
    bool terminal = false;
};

// What an evaluation does.
struct Action {
    enum class Kind { keep, hide, arm };
    Kind kind = Kind::keep;
    // For arm: take the captured field as the new target (true), or the
    // field the bar already serves was focused again (false).
    bool fresh = false;

    static Action keep() { return {Kind::keep, false}; }
    static Action hide() { return {Kind::hide, false}; }
    static Action arm(bool fresh) { return {Kind::arm, fresh}; }
    bool operator==(const Action&) const = default;
};
QString describe(const Action& action); // for test messages: "keep", "hide", "arm(fresh)", "arm(again)"

// What the input-bar hot key does now.
enum class HotKeyAction { turnOn, turnOff, summon };

// The decision table, rows tried in order.
Action decide(const State& state, Trigger trigger);

// Whether a click at `point` lies in the bottom band of `window` where chat
// applications keep their input field: within the band (a quarter of the
// window's height, held between 140 and 200 points) and right of the left
// 30 % of the window. Both in global coordinates, y up.
bool clickLooksLikeTyping(QPointF point, const QRectF& window);

} // namespace Resident
