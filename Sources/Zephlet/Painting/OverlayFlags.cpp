#include "Zephlet/Painting/OverlayFlags.h"

#include <QWidget>

namespace OverlayFlags {

void apply(QWidget& panel, bool translucent) {
    panel.setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint |
                         Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus | Qt::NoDropShadowWindowHint);
    panel.setAttribute(Qt::WA_ShowWithoutActivating);
    panel.setAttribute(Qt::WA_TransparentForMouseEvents);
    panel.setAttribute(Qt::WA_TranslucentBackground, translucent);
    panel.setAttribute(Qt::WA_NoSystemBackground, translucent);
    panel.setFocusPolicy(Qt::NoFocus);
}

} // namespace OverlayFlags
