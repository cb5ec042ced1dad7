#pragma once

#include <memory>

class QWidget;

// How every panel laid over other applications' windows is made on X11:
// frameless, override-redirect (only that form lets clicks through under a
// window manager that reparents, and it stays out of the client list),
// transparent for input, never focused or activated.
namespace OverlayFlags {

// `translucent`: an ARGB window (only with a compositing manager; without
// one the window is shaped instead).
void apply(QWidget& panel, bool translucent);
// A new panel so made, with a margin-less layout for its one view.
std::unique_ptr<QWidget> makePanel(bool translucent);

} // namespace OverlayFlags
