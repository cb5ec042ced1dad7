#pragma once

#include <QDateTime>
#include <QString>

#include <variant>

#include "Zephlet/PasteBox/PasteBox.h"

namespace PasteBox {

// The stage of one box and its rules for Escape and for handing the
// keyboard back. Pure; the session performs the moves.
struct Flow {
    struct Empty {
        bool operator==(const Empty&) const = default;
    };
    struct Typing {
        bool operator==(const Typing&) const = default;
    };
    struct Translated {
        QString source; // what the user typed
        QDateTime at;   // when the translation replaced it
        bool operator==(const Translated&) const = default;
    };
    struct Placing {
        QString source;
        bool operator==(const Placing&) const = default;
    };
    using Stage = std::variant<Empty, Typing, Translated, Placing>;

    struct Decision {
        enum Kind { inputMethod, restore, handBackKey, placeAsTyped, ignore };
        Kind kind = ignore;
        QString source; // with restore: the typed text to put back
        bool operator==(const Decision&) const = default;
    };
    enum class HandoffAction { placeTranslated, placeAsTyped, passKey };

    Stage stage = Empty{};
    bool operator==(const Flow&) const = default;

    // Escape: the input method's while it composes; within 10 s of the
    // translation the typed text comes back; otherwise the text is placed
    // as it stands (or, empty, the key goes to the chat application).
    Decision pressEscape(bool composing, const QDateTime& now);
    // What a hand-off does with the box's text. Leaves the stage.
    HandoffAction handoff(Handoff why, const QDateTime& now) const;
};

} // namespace PasteBox
