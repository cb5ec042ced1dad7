#pragma once

#include <QString>

#include <functional>

// Giving the keyboard back to the application the user types in while the
// bar stays on screen: first ask the application's window to take it, then,
// when the bar is still the key window, order the bar out and straight back
// in without the keyboard, and last order it out and back 20 ms later.
// Each way is checked every 10 ms.
namespace KeyboardHandback {

// How a hand-back ended (also the logged "by" value).
enum class Way { askApp, reorderNow, reorder };
QString name(Way way);

// What the hand-back needs of the bar's window.
class Surface {
public:
    virtual ~Surface() = default;
    // The window holds the keyboard.
    virtual bool isKey() const = 0;
    // How often the window was ordered out, by anyone.
    virtual int orderOutCount() const = 0;
    // Orders the window out (counted).
    virtual void orderOutCounted() = 0;
    // Orders the window front without taking the keyboard, and reports its
    // frame.
    virtual void orderFrontWithoutKey() = 0;
};

// Runs one hand-back. `surface` answers the window while it exists (null
// once gone: the hand-back then stops silently); `askApp` asks the
// application's window to take the keyboard. "keyboard_back" is logged with
// the way (or "hidden" when someone else ordered the window out meanwhile)
// and the milliseconds taken, and `done` gets the way.
void run(std::function<Surface*()> surface, std::function<void()> askApp, std::function<void(Way)> done);

// Seconds between two checks, and before the late order-front.
inline constexpr double kCheck = 0.01;
inline constexpr double kReorderDelay = 0.02;

} // namespace KeyboardHandback
