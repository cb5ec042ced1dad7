#pragma once

#include "Platform/Screens.h"

namespace Platform::Linux {

// Displays and pointer from Qt; the primary screen is the main one.
class QtScreens final : public Screens {
public:
    QList<Screen> screens() const override;
    QPointF pointerLocation() const override;
    QRectF mainQtGeometry() const override;
    // The X connection Qt holds reports an error (never without X11).
    bool displayLost() const override;
};

} // namespace Platform::Linux
