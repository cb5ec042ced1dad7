#pragma once

#include <QList>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

#include "Platform/Accessibility.h"

// Replacing a typed segment of another application's field in place (the
// single-line mode's Return and undo): select the segment's range, write
// the new text over it directly or by a paste that keeps the user's
// clipboard, read the field back to prove that exactly the segment changed,
// and try once more the other way. Ranges are UTF-16 ranges of the field's
// "AXValue"; an arrow key moves over a character (grapheme cluster). Main
// thread; every wait runs on the platform scheduler.
//
// Keys and pastes go to whatever has the keyboard focus, so before each of
// them the target application must still be in front with the segment's
// very field focused: a replacement never types into another field.
namespace Filler {

using AXRange = Platform::AXRange;
using AXElement = Platform::AXElement;

// How the new text is put over the selection.
enum class ReplaceWay {
    write, // set "AXSelectedText"
    paste, // paste it, keeping the user's clipboard
};
// "write" or "paste", as logged.
QString replaceWayName(ReplaceWay way);

// The outcome of a replacement.
enum class Replace {
    ok,           // the field holds the new text in place of the segment (or did already)
    selectFailed, // the value could not be read, the range lies beyond it, or it could not be selected
    writeFailed,  // the last attempt wrote directly and the field stayed unchanged
    mismatch,     // the last attempt pasted and the field stayed unchanged
    misplaced,    // the field changed, but not as a clean replacement of the segment
    frontChanged, // the target application or its field lost the focus
};
// The reason text callers log ("selectFailed", ...).
QString replaceName(Replace result);

enum class Selection { selected, failed, frontChanged };
enum class Readback { ok, unchanged, wrong };

// An arrow-key plan that selects a range from the caret.
struct SelectionKeys {
    bool collapse = false; // one Right arrow first collapses a selection
    int right = 0;         // Right arrows from the collapse point to the range's end
    int left = 0;          // Shift+Left arrows then, one per character of the range
    bool operator==(const SelectionKeys&) const = default;
};

// A key code and its modifier flags.
using KeyPress = std::pair<std::uint16_t, std::uint64_t>;
inline constexpr KeyPress kRightArrow{124, 0};
inline constexpr KeyPress kShiftLeftArrow{123, 0x20000};
inline constexpr int kMostSelectionKeys = 400;

// Replaces `range` of the field by `text`, first the given way. With
// `byKeys` the range is selected by arrow keys without trying
// "AXSelectedTextRange". With `frontPid`, the application that must stay in
// front (and `element` focused in it). `completion` runs exactly once, with
// the result and the way of the last attempt.
void replaceSegment(const AXRange& range, const QString& text, const AXElement& element, ReplaceWay way, bool byKeys,
                    std::optional<qint32> frontPid, std::function<void(Replace, ReplaceWay)> completion);

// Makes `range` the field's selection; `value` is the field's value as read
// when the replacement began.
void select(const AXRange& range, const AXElement& element, const QString& value, bool byKeys,
            std::function<bool()> stillFront, std::function<void(Selection)> done);
// Puts the text over the selection; false when the front was lost before a
// paste (the selection is then collapsed).
void write(const QString& text, ReplaceWay way, const AXElement& element, std::function<bool()> stillFront,
           std::function<void(bool)> done);
// Reads the field back every 0.03 s until it reads as the replacement or
// `wait` seconds have passed.
void waitReadback(const AXElement& element, const QString& before, const AXRange& range,
                  const std::optional<QString>& inserted, double wait, std::function<void(Readback)> done);
// Whether `after` reads as `before` with `range` replaced (by `inserted`,
// spacing aside, when given).
Readback readback(const QString& before, const std::optional<QString>& after, const AXRange& range,
                  const std::optional<QString>& inserted);
// No-break spaces as spaces, every run of white space as one space, none at
// either end.
QString normalizedSpaces(const QString& text);
// Posts the keys `gap` seconds apart, each only while `stillFront` holds;
// `done` gets false when it stopped. `post` defaults to a tagged key.
void postKeysOneByOne(QList<KeyPress> keys, double gap, std::function<bool()> stillFront,
                      std::function<void(KeyPress)> post, std::function<void(bool)> done);
// The arrow keys that select `range` from the caret (or a selection); none
// when the caret lies outside the range or a boundary falls inside a
// character.
std::optional<SelectionKeys> selectionKeys(const QString& value, qint64 caret, qint64 selectedLength,
                                           const AXRange& range);
// Collapses a non-empty selection of the field to its end.
void collapseSelection(const AXElement& element);
// Whether the application `pid` is in front with `element` focused.
bool fieldInFront(qint32 pid, const AXElement& element);

} // namespace Filler
