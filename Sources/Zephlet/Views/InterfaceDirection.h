#pragma once

#include <QString>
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

// A value put into a sentence (a name, a term, a path), in first-strong
// isolates: its own direction never moves the marks around it, such as the
// quotation marks of a right-to-left sentence.
QString isolate(const QString& value);

} // namespace InterfaceDirection
