/*
 * Works out the desktop's trust from four flags: each setter stores one and apply() passes on
 * whether all four hold, so a request made without a bus is counted but changes nothing.
 */
#include "Platform/Sim/SimAccessibilitySupport.h"

#include "Platform/Sim/SimDesktop.h"

namespace Platform::Sim {

SimAccessibilitySupport::SimAccessibilitySupport(SimDesktop& desktop) : m_desktop(desktop) {
    // Starts from the trust the desktop already has and does not call apply(), so construction
    // leaves that trust as it was.
    m_enabled = desktop.accessibilityTrusted();
    setAccessibilitySupport(this);
}

SimAccessibilitySupport::~SimAccessibilitySupport() { setAccessibilitySupport(nullptr); }

void SimAccessibilitySupport::requestAccessibility() {
    ++m_requests;
    if (m_bus) setEnabled(true);
}

void SimAccessibilitySupport::setSession(bool on) {
    m_session = on;
    apply();
}

void SimAccessibilitySupport::setBus(bool on) {
    m_bus = on;
    apply();
}

void SimAccessibilitySupport::setEnabled(bool on) {
    m_enabled = on;
    apply();
}

void SimAccessibilitySupport::setAnswered(bool answered) {
    m_answered = answered;
    apply();
}

void SimAccessibilitySupport::apply() {
    m_desktop.setAccessibilityTrusted(m_answered && m_session && m_bus && m_enabled);
}

} // namespace Platform::Sim
