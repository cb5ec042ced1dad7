#pragma once

#include "Zephlet/Watch/WatchContracts.h"

// Paints translations over a watched window. Stand-in until translation
// painting arrives: paints nothing.
class OverlayPainting final : public Painting, public CoverPainting {
public:
    explicit OverlayPainting(bool onScreen) : m_onScreen(onScreen) {}
    bool onScreen() const { return m_onScreen; }

    void paint(const QList<Segment>&, const QHash<QString, QString>&, const WatchedWindow&,
               const PaintStyle&) override {}
    void hide(const QStringList&) override {}
    void hideAll() override {}
    void move(const WatchedWindow&) override {}
    void stop() override {}
    void progress(WatchProgress, const std::optional<QRectF>&, const WatchedWindow&) override {}
    void marks(const QStringList&, const QStringList&, const WatchedWindow&) override {}
    void cover(const QList<QRectF>&, const WatchedWindow&) override {}

private:
    bool m_onScreen;
};
