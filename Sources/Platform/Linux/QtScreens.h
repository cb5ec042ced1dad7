#pragma once

#include "Platform/Screens.h"

namespace Platform::Linux {

// Displays and pointer from Qt; the primary screen is the main one.
class QtScreens final : public Screens {
public:
    QList<Screen> screens() const override;
    QPointF pointerLocation() const override;
    QRectF mainQtGeometry() const override;
};

} // namespace Platform::Linux
