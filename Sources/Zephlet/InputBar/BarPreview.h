#pragma once

#include <QList>
#include <QString>

#include "Zephlet/InputBar/BarShown.h"

// The debug preview of every bar state ("--bar-states"): each state in a
// light and a dark look, one after another on a bar of its own (the
// program's bar and settings stay untouched). In a snapshot run each is
// saved as "bar-<state>-<light|dark>.png" in the snapshot folder.
namespace BarPreview {

struct State {
    QString name;
    BarShown shown;
};
// Empty, draft, translated, back line waiting, status line, notice, right
// to left (translation, source), long text, a very long one (10,000
// characters), translation being edited, covering probe, single line and
// single line with a note.
QList<State> states();

// Starts the preview; it ends by itself after the last state.
void run();

} // namespace BarPreview
