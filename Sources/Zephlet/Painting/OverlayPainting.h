#pragma once

// Paints translations over a watched window. Stand-in until translation
// painting arrives: paints nothing.
class OverlayPainting {
public:
    explicit OverlayPainting(bool onScreen) : m_onScreen(onScreen) {}
    bool onScreen() const { return m_onScreen; }

private:
    bool m_onScreen;
};
