#pragma once

#include <QRectF>
#include <QString>

#include <functional>
#include <optional>

#include "Platform/Accessibility.h"
#include "Platform/KeyEvent.h"
#include "Zephlet/Core/Prefs.h"
#include "Zephlet/InputBar/KeyboardSurface.h"
#include "Zephlet/Keys/FillerTarget.h"

// What the bar coordination asks of the bar's window: where to show it, to
// follow the caret, to take or give back the keyboard, and what state it is
// in. The coordinator never touches a window itself, so its rules run in
// tests without one; `InputPanelBar` puts this over the real panel.
class BarPanel {
public:
    // Where the panel was put and why ("caret", "field", "window", "spot",
    // ...); `growsDown` is false when the bar sits above the caret.
    struct Placement {
        QString by;
        bool growsDown = true;
        bool operator==(const Placement&) const = default;
    };
    // Where the caret stands in the bar's own text.
    struct CaretLines {
        bool onFirstLine = true;
        bool onLastLine = true;
    };
    // How the bar's text input context became the active one.
    enum class Link { system, ours, just, none };
    // How a hand-back of the keyboard ended: the application was asked to
    // take it, the window order changed at once, or after a wait.
    enum class Handback { askApp, reorderNow, reorder };
    // The bar's text and caret at one moment.
    using FieldSnapshot = KeyboardSurface::FieldSnapshot;

    virtual ~BarPanel() = default;

    // --- State ---
    virtual bool isVisible() const = 0;
    // The panel is the key window: keys typed now reach it.
    virtual bool isKey() const = 0;
    virtual double alpha() const = 0;
    virtual bool ignoresMouse() const = 0;
    // An input method composes in the bar's text (marked text).
    virtual bool isComposing() const = 0;
    // Only asked for Up and Down while the bar's text view has the focus;
    // none otherwise.
    virtual std::optional<CaretLines> caretLines() const = 0;
    virtual std::optional<Placement> lastPlacement() const = 0;

    // --- Placement ---
    // Shows the bar at the target's field, placed for it; with
    // `takeKeyboard` also makes it the key window.
    virtual void present(const Filler::Target& target, bool takeKeyboard) = 0;
    // Moves the shown bar after the target's caret, field or window; the
    // placement when it moved.
    virtual std::optional<Placement> follow(const Filler::Target& target) = 0;
    // Places the shown bar anew for the target.
    virtual std::optional<Placement> place(const Filler::Target& target) = 0;
    // The spot the user dragged the bar to in the target's application.
    virtual void setSpot(std::optional<BarSpot> spot) = 0;
    virtual void orderOut() = 0;
    // Opaque, taking the mouse, in front of other windows without
    // activating the program; reports its frame.
    virtual void bringToFront() = 0;
    virtual void makeKey() = 0;
    virtual void setAlpha(double alpha) = 0;
    // The single-line look: the user types in the application, so the bar
    // never takes the keyboard and stays put instead of following the caret.
    virtual void setSingleLayer(bool on) { (void)on; }

    // --- Keyboard ---
    // Key window with a text view taking keys.
    virtual bool isReadyForTyping() const = 0;
    // Asks the window system for the keyboard.
    virtual void takeKeyboard() = 0;
    virtual Link attachInputMethod() = 0;
    // Delivers one key to the bar's text as if typed there, before it
    // returns (so ahead of any key the window system has yet to hand
    // over); false when the key cannot be addressed to the bar.
    virtual bool deliverKey(const Platform::KeyEvent& key) = 0;
    // The bar's text field as it is now; none without a focused text field.
    virtual std::optional<FieldSnapshot> fieldSnapshot() const = 0;
    // Takes a warm-up probe letter back out of the bar's text (and any
    // composition it opened).
    virtual void retractProbe(const FieldSnapshot& since) = 0;
    // Removes the one character typed since the snapshot; false when the
    // text is anything but the snapshot plus that character.
    virtual bool undoOneTyped(const FieldSnapshot& since) = 0;
    // Gives the keyboard back to the application's window (`window` may be
    // unknown); `dimmed` leaves the bar transparent meanwhile. `done` runs
    // once, with how it ended (none when nothing had to move).
    virtual void releaseKeyboard(const std::optional<Platform::AXElement>& window, bool dimmed,
                                 std::function<void(std::optional<Handback>)> done) = 0;

    // --- Caret marker at the application's caret ---
    virtual void showCaretMarker(const QRectF& caret) = 0;
    virtual void hideCaretMarker() = 0;
};

QString handbackName(BarPanel::Handback way); // "askApp", "reorderNow", "reorder"
