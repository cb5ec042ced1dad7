#pragma once

#include <QRectF>
#include <QString>

#include <optional>

#include "Zephlet/PasteBox/PasteBox.h"

// Where the box's text goes: after a draft already standing in the chat
// input, and at which baselines. Pure; any thread.
namespace PasteBox {

// Where typing starts after a draft: the line from the top of the text
// area and the x from its left edge.
struct DraftStart {
    int line = 0;
    double x = 0;
    bool operator==(const DraftStart&) const = default;
};

// None for an empty box, a box without a last line end, or a line height
// not above 0. A draft line with less than one line height of room left
// starts the typing at the beginning of the next line.
std::optional<DraftStart> draftStart(const Box& box, double lineHeight);

// Where the text may not go, as a text document lays it out: the whole
// lines above the draft's last line become the first block's top margin,
// and the draft's part of that line the first line's indent.
struct DraftRoom {
    double topMargin = 0;
    double indent = 0;
    bool operator==(const DraftRoom&) const = default;
};
DraftRoom draftRoom(const std::optional<DraftStart>& start, double lineHeight);

// The text's top inset and the baseline lifts that put Latin text's
// baseline `firstBaseline` below the text area's top and CJK text
// `cjkBaselineDrop` lower still, given where the font's own baseline
// falls in a line (`naturalBaseline`). Both lifts are at least 0.
struct Baselines {
    double topInset = 0;
    double latinLift = 0;
    double cjkLift = 0;
    bool operator==(const Baselines&) const = default;
};
Baselines baselines(double naturalBaseline, double firstBaseline, double cjkBaselineDrop);

// Whether a character sequence takes the CJK lift: its first scalar lies
// in the CJK, Hangul or full-width blocks. An empty sequence does not.
bool takesCjkLift(const QString& sequence);

} // namespace PasteBox
