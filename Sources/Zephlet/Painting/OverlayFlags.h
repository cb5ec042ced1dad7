#pragma once

class QWidget;

// How every panel laid over other applications' windows is made on X11:
// frameless, override-redirect (only that form lets clicks through under a
// window manager that reparents, and it stays out of the client list),
// transparent for input, never focused or activated.
namespace OverlayFlags {

// `translucent`: an ARGB window (only with a compositing manager; without
// one the window is shaped instead).
void apply(QWidget& panel, bool translucent);

} // namespace OverlayFlags
