#pragma once

#include "Platform/AccessibilitySupport.h"

namespace Platform::Sim {

class SimDesktop;

// The simulated desktop's accessibility support: an X11 session with
// XTest, an accessibility bus and its switch, each set apart; the desktop's
// trust follows all three. Installed for the running desktop while it
// lives; records every request.
class SimAccessibilitySupport final : public AccessibilitySupport {
public:
    explicit SimAccessibilitySupport(SimDesktop& desktop);
    ~SimAccessibilitySupport() override;

    bool accessibilityAvailable() const override { return m_bus; }
    bool accessibilityKnown() const override { return m_answered; }
    // Switches the support on when there is a bus to switch.
    void requestAccessibility() override;

    int requests() const { return m_requests; }
    void setSession(bool on);
    void setBus(bool on);
    // As the user does in the desktop's settings.
    void setEnabled(bool on);
    // A desktop slow to answer: until answered, the support is not known
    // and trust reads false whatever the switch says.
    void setAnswered(bool answered);

private:
    void apply();

    SimDesktop& m_desktop;
    bool m_session = true;
    bool m_bus = true;
    bool m_enabled = true;
    bool m_answered = true;
    int m_requests = 0;
};

} // namespace Platform::Sim
