#pragma once

#include <QtGlobal>

#include <functional>

namespace Platform::Sim {

class SimAccessibility;

// An application that draws its own input (a chat window) hears the
// program's paste keystroke before the simulated Accessibility's fields:
// the handler gets the front application's process and answers true when
// it took the keystroke. One handler per simulated Accessibility; an empty
// one removes it. Main thread only.
void setPasteKeystrokeListener(const SimAccessibility& ax, std::function<bool(qint32 pid)> handler);
bool pasteKeystrokeTaken(const SimAccessibility& ax, qint32 pid);

} // namespace Platform::Sim
