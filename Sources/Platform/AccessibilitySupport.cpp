#include "Platform/AccessibilitySupport.h"

#include "Platform/Platform.h"

namespace Platform {

namespace {

AccessibilitySupport* g_installed = nullptr;

class AlwaysThere final : public AccessibilitySupport {
public:
    bool accessibilityAvailable() const override { return true; }
    bool accessibilityKnown() const override { return true; }
    void requestAccessibility() override {}
};

} // namespace

AccessibilitySupport& accessibilitySupport() {
    if (g_installed) return *g_installed;
    if (auto* own = dynamic_cast<AccessibilitySupport*>(&permissions())) return *own;
    static AlwaysThere always;
    return always;
}

void setAccessibilitySupport(AccessibilitySupport* support) { g_installed = support; }

} // namespace Platform
