#pragma once

#include <QPointF>

#include "Platform/SyntheticPointer.h"

namespace Platform::Linux {

// Clicks and pointer moves through XTest on Qt's connection: a motion to
// the point in root pixels, then button 1 down and up there. Without X11
// (or without the XTEST extension) nothing is posted and the answer is
// false.
class XTestPointer final : public SyntheticPointer {
public:
    bool click(QPointF point) override;
    bool warp(QPointF point) override;
};

} // namespace Platform::Linux
