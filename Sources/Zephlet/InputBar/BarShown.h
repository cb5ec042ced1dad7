#pragma once

#include <QString>

#include <optional>

#include "Zephlet/Core/Tone.h"
#include "Zephlet/Core/ToneOff.h"

class InputModel;

// Everything the bar's views show, read from the model and the settings at
// one moment (no widgets). The views draw one of these; a preview draws
// made-up ones.
struct BarShown {
    bool single = false; // the one-line look

    // Two-layer bar.
    QString source;   // what the field holds
    QString sourceID; // its language
    bool coveringProbe = false;
    bool badge = false; // tones apply: the tone badge shows
    Tone tone = Tone::chat;
    std::optional<ToneOff> toneOff;
    QString translation;
    bool draft = false;
    // No translation yet while one is on its way (the on-device engine's
    // first start takes about half a second): the bar says one is coming.
    bool coming = false;
    bool editing = false;
    QString foreign; // the translation's language
    bool backLine = false;
    QString backText; // the label, then the back-translation or "…"
    int backLead = 0; // the label's length
    bool backLooksOff = false;
    QString filledNote;
    bool voice = false;
    QString status;       // wins over the pending line
    bool pending = false; // an online translation is on its way
    bool screenHint = false;
    bool hint = false;
    QString hintFull;  // the hint decorated with the language pair
    QString hintPlain; // the hint itself

    // Single-line bar: the note, else the translation, else the pair.
    enum class Main { note, translation, pair };
    Main main = Main::pair;
    QString mainText;

    static BarShown from(const InputModel& model);
    bool operator==(const BarShown&) const = default;
};
