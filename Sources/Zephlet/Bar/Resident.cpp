#include "Zephlet/Bar/Resident.h"

#include <algorithm>

namespace Resident {

using Filler::FocusKind;

QString rawValue(Trigger trigger) {
    switch (trigger) {
    case Trigger::toggle: return QStringLiteral("toggle");
    case Trigger::activation: return QStringLiteral("activation");
    case Trigger::click: return QStringLiteral("click");
    case Trigger::poll: return QStringLiteral("poll");
    }
    return QStringLiteral("toggle");
}

std::optional<Trigger> triggerFromRaw(const QString& raw) {
    for (Trigger t : {Trigger::toggle, Trigger::activation, Trigger::click, Trigger::poll})
        if (rawValue(t) == raw) return t;
    return std::nullopt;
}

QString describe(const Action& action) {
    switch (action.kind) {
    case Action::Kind::keep: return QStringLiteral("keep");
    case Action::Kind::hide: return QStringLiteral("hide");
    case Action::Kind::arm: return action.fresh ? QStringLiteral("arm(fresh)") : QStringLiteral("arm(again)");
    }
    return {};
}

namespace {

// The field the bar already serves, focused again: a click or activation on
// it re-arms it, a poll or a bar that holds the keyboard keeps things.
Action ruleG(const State& s, Trigger trigger) {
    if (s.barKey || trigger == Trigger::poll) return Action::keep();
    return Action::arm(false);
}

// A typing field.
Action ruleF(const State& s, Trigger trigger) {
    if (!(s.sameField && s.barUp)) return Action::arm(true);
    return ruleG(s, trigger);
}

Action hideIfUp(const State& s) { return s.barUp ? Action::hide() : Action::keep(); }

bool typing(FocusKind focus) { return focus == FocusKind::editable || focus == FocusKind::opaque; }

} // namespace

Action decide(const State& s, Trigger trigger) {
    const bool poll = trigger == Trigger::poll;
    if (s.ownWindowActive) return Action::keep();
    if (s.frontIsAccessory) return hideIfUp(s);
    if (s.focus == FocusKind::secure || s.terminal) return hideIfUp(s);
    if (poll && s.barUp && s.sameApp && s.barKey) return Action::keep();
    if (poll && s.barUp && s.keyboardJustMoved && s.sameApp)
        return typing(s.focus) ? ruleF(s, trigger) : Action::keep();
    if (typing(s.focus)) return ruleF(s, trigger);
    if (s.focus == FocusKind::notEditable) return hideIfUp(s);
    // Nothing could be read (a password field may have the focus): only
    // the hot key arms the bar there, never a click, an activation or a
    // poll on their own.
    if (trigger == Trigger::toggle) return ruleF(s, trigger);
    if (!s.barUp) return Action::keep();
    if (!s.sameApp) return Action::hide();
    return Action::keep();
}

bool clickLooksLikeTyping(QPointF point, const QRectF& window) {
    // The desktop's containment: the minimum edges belong to the window,
    // the maximum ones do not.
    if (point.x() < window.left() || point.x() >= window.right() || point.y() < window.top() ||
        point.y() >= window.bottom())
        return false;
    const double band = std::clamp(0.25 * window.height(), 140.0, 200.0);
    if (point.y() > window.top() + band) return false;
    return point.x() >= window.left() + 0.3 * window.width();
}

} // namespace Resident
