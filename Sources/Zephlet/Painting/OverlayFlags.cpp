/*
 * Sets the window flags and attributes that make a widget a frameless panel taking neither input
 * nor focus, and builds such panels around an empty layout for the caller to own.
 */
#include "Zephlet/Painting/OverlayFlags.h"

#include <QVBoxLayout>
#include <QWidget>

namespace OverlayFlags {

void apply(QWidget& panel, bool translucent) {
    panel.setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint |
                         Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus | Qt::NoDropShadowWindowHint);
    panel.setAttribute(Qt::WA_ShowWithoutActivating);
    panel.setAttribute(Qt::WA_TransparentForMouseEvents);
    // Has to be settled before the native window is created, as makePanel does on its fresh
    // widget.
    panel.setAttribute(Qt::WA_TranslucentBackground, translucent);
    panel.setAttribute(Qt::WA_NoSystemBackground, translucent);
    panel.setFocusPolicy(Qt::NoFocus);
}

std::unique_ptr<QWidget> makePanel(bool translucent) {
    auto panel = std::make_unique<QWidget>();
    apply(*panel, translucent);
    auto* layout = new QVBoxLayout(panel.get());
    layout->setContentsMargins(0, 0, 0, 0);
    return panel;
}

} // namespace OverlayFlags
