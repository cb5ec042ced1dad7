#pragma once

#include <QPointer>
#include <QString>

#include <limits>
#include <optional>

class QPlainTextEdit;
class QWidget;

// How the bar's text field came to receive the input method's text: its
// context was current already (the desktop made it so), the surface linked
// it 10 ms ago or earlier, it linked it just now (wait 10 ms before typing
// into it), or nothing could be linked.
enum class InputMethodLink { none, system, ours, just };
QString inputMethodLinkName(InputMethodLink link); // "none", "system", "ours", "just"

// A panel of the program that takes the keyboard away from another
// application (the input bar, the paste box): the questions and actions
// the coordinator needs while it moves the keyboard there and replays the
// user's first keys. The panel's window and its focused plain-text field
// answer them; every answer is neutral when no text field has the focus.
class KeyboardSurface {
public:
    virtual ~KeyboardSurface() = default;

    // The text field this surface linked the input method to itself, and
    // when (monotonic seconds).
    QPointer<QPlainTextEdit> linkedContext;
    double linkedAt = -std::numeric_limits<double>::infinity();
    // Makes the surface the window that receives typed keys.
    virtual void takeKeyboard() = 0;
    // The surface's window.
    virtual QWidget* surfaceWindow() const = 0;

    // What a field held at one moment: its text and the caret, in UTF-16
    // units.
    struct FieldSnapshot {
        QString text;
        int caret = 0;
        bool operator==(const FieldSnapshot&) const = default;
    };

    // An input method is composing in the focused field.
    bool isComposing() const;
    // The surface holds the keyboard and a text field has its focus.
    bool isReadyForTyping() const;
    // Points the input method at the focused field (see InputMethodLink).
    InputMethodLink attachInputMethod();
    // Forgets the linked field (the surface lost the keyboard).
    void unlinkInputMethod();
    std::optional<FieldSnapshot> fieldSnapshot() const;
    // Takes back a warm-up probe letter: drops any composition, then
    // removes the letter if it reached the field.
    void retractProbe(const FieldSnapshot& since);
    // Removes the one character typed after the snapshot, and only that:
    // false when the field is anything but the snapshot plus one character
    // at the caret.
    bool undoOneTyped(const FieldSnapshot& since);

    // The focused plain-text field of the surface's window, if any.
    QPlainTextEdit* textView() const;
    bool surfaceIsKey() const;

    // How long a freshly linked field reports `just`, in seconds.
    static constexpr double kJustLinked = 0.01;
};
