#pragma once

namespace Platform {

// The desktop's accessibility support, which trust needs switched on
// (Permissions::accessibilityTrusted answers the whole question).
class AccessibilitySupport {
public:
    virtual ~AccessibilitySupport() = default;
    // Whether the desktop offers the support at all. Without it, switching
    // it on cannot help: the user has a package to install.
    virtual bool accessibilityAvailable() const = 0;
    // Whether the desktop has said yet whether the support is on. A busy
    // desktop may answer late; until then trust reads false without
    // meaning "off", and decisions that would ask the user for it wait.
    virtual bool accessibilityKnown() const = 0;
    // Switches the support on. Only ever called from the user's own click,
    // which is the consent; there is no prompt.
    virtual void requestAccessibility() = 0;
};

// The running desktop's support: its permissions service when that offers
// one, else one installed for tests, else a desktop that has the support
// and needs nothing switched on.
AccessibilitySupport& accessibilitySupport();

// Installs `support` for the running desktop (null: none). Tests install a
// simulated one and remove it when they end.
void setAccessibilitySupport(AccessibilitySupport* support);

} // namespace Platform
