#pragma once

#include <Qt>

class QWidget;

// The layout direction of the program's own windows follows the interface
// language: right to left for Arabic, left to right for the others.
namespace InterfaceDirection {

// The direction of the interface language in force now.
Qt::LayoutDirection current();

// Lays `window` (and so every widget in it) out in the interface's
// direction; called where a window is made.
void apply(QWidget* window);

} // namespace InterfaceDirection
