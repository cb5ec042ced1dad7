#pragma once

class QWidget;

// How the program's own windows come forward.
namespace WindowFront {

// Places the window in the middle of the main screen's visible area.
void centre(QWidget* window);

// Shows the window in front of the others and gives it the focus; a
// snapshot run orders it front without taking the focus.
void bringForward(QWidget* window);

} // namespace WindowFront
