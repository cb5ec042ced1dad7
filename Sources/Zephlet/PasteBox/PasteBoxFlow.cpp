/*
 * Decides what Escape or a hand-off does from the box's current stage and the time given, and
 * returns the decision for the caller to carry out. Escape on a recent translation is the one case
 * that changes the stage: it goes back to Typing, so the next Escape places the restored text.
 */
#include "PasteBoxFlow.h"

namespace PasteBox {

namespace {

// Within the undo window: at most 10 s after the translation arrived.
bool recent(const QDateTime& at, const QDateTime& now) { return at.isValid() && at.msecsTo(now) <= 10000; }

} // namespace

Flow::Decision Flow::pressEscape(bool composing, const QDateTime& now) {
    if (composing) return {Decision::inputMethod, {}};
    if (const auto* t = std::get_if<Translated>(&stage)) {
        if (!recent(t->at, now)) return {Decision::placeAsTyped, {}};
        // Copied before the stage changes: t points into the variant, and assigning Typing
        // destroys the Translated that holds the string.
        const QString source = t->source;
        stage = Typing{};
        return {Decision::restore, source};
    }
    if (std::holds_alternative<Typing>(stage)) return {Decision::placeAsTyped, {}};
    if (std::holds_alternative<Placing>(stage)) return {Decision::ignore, {}};
    return {Decision::handBackKey, {}};
}

Flow::HandoffAction Flow::handoff(Handoff why, const QDateTime& now) const {
    if (std::holds_alternative<Placing>(stage) || std::holds_alternative<Empty>(stage)) return HandoffAction::passKey;
    switch (why) {
    case Handoff::quote:
    case Handoff::clickMessages:
    case Handoff::switchApp: return HandoffAction::passKey;
    case Handoff::escape: {
        const auto* t = std::get_if<Translated>(&stage);
        return t && recent(t->at, now) ? HandoffAction::passKey : HandoffAction::placeAsTyped;
    }
    case Handoff::quit: return HandoffAction::placeAsTyped;
    default: return HandoffAction::placeTranslated;
    }
}

} // namespace PasteBox
