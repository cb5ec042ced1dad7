#pragma once

#include "Zephlet/Watch/NullWatch.h"

// Paints translations over a watched window. Stand-in until translation
// painting arrives: paints nothing.
class OverlayPainting final : public NoPainting, public CoverPainting {
public:
    explicit OverlayPainting(bool onScreen) : m_onScreen(onScreen) {}
    bool onScreen() const { return m_onScreen; }

    void cover(const QList<QRectF>&, const WatchedWindow&) override {}

private:
    bool m_onScreen;
};
