#pragma once

#include <QHash>
#include <QList>
#include <QPointer>
#include <QRectF>
#include <QStringList>
#include <QWidget>

#include <map>
#include <memory>
#include <optional>
#include <utility>

#include "Foundation/Scheduler.h"
#include "Platform/Subscription.h"
#include "Zephlet/Painting/OptionPeek.h"
#include "Zephlet/Painting/OverlayReorder.h"
#include "Zephlet/Painting/OverlayView.h"
#include "Zephlet/Painting/PaintingContracts.h"
#include "Zephlet/Painting/PanelFollower.h"
#include "Zephlet/Painting/TruncationHover.h"
#include "Zephlet/Painting/TruncationTip.h"

// The painter of a watch session: one transparent, click-through panel
// directly above each watched window, in which the translations of the
// text read from that window are painted over their source text. The
// panel is re-ordered above its window every 0.25 s, so a window the user
// brings in front of the watched one also comes in front of the
// translations, and the panel is back once the watched window is raised:
// at once where the desktop tells of changes in its stack, else at the
// next tick.
// Main thread.
class OverlayPainting final : public Painting, public CoverPainting {
public:
    // `onScreen` false lays out and draws without ever showing a panel
    // (tests, measurements).
    explicit OverlayPainting(bool onScreen);
    ~OverlayPainting() override;
    bool onScreen() const { return m_onScreen; }

    void paint(const QList<Segment>& segments, const QHash<QString, QString>& translations,
               const WatchedWindow& window, const PaintStyle& style) override;
    void hide(const QStringList& ids) override;
    void hideAll() override;
    void move(const WatchedWindow& window) override;
    void stop() override;
    void progress(WatchProgress progress, const std::optional<QRectF>& area, const WatchedWindow& window) override;
    void marks(const QStringList& pending, const QStringList& unsure, const WatchedWindow& window) override;
    void cover(const QList<QRectF>& rects, const WatchedWindow& window) override;

    // The panel over a window, or null.
    QWidget* panel(quint32 windowID) const;
    OverlayView* view(quint32 windowID) const;
    // Whether the overlay of a window is meant to be on screen.
    bool shown(quint32 windowID) const;
    // The id and full text of the truncated block under a point (global
    // program coordinates), when nothing else lies on top there.
    std::optional<std::pair<QString, QString>> truncatedBlock(const QPointF& point) const;

    bool peeking() const { return m_peeking; }
    OptionPeek& peek() { return m_peek; }
    TruncationHover& hover() { return m_hover; }
    TruncationTip* tip() const { return m_tip.get(); }
    // Whether newly shown blocks fade in (copied into each new view).
    bool fadesIn;

private:
    struct Overlay;

    Overlay& made(const WatchedWindow& window);
    std::unique_ptr<QWidget> makePanel() const;
    void syncFrame(Overlay& overlay);
    void refresh(Overlay& overlay);
    void showMarkers(Overlay& overlay);
    void showGlow(Overlay& overlay);
    bool shouldShow(const Overlay& overlay) const;
    void setShown(Overlay& overlay, bool shown);
    void orderAbove(Overlay& overlay, quint32 windowID);
    void orderAllAbove();
    void applyHoverRule();
    void setPeeking(bool peeking);
    void compositingChanged(bool on);
    void reshape(Overlay& overlay);

    const bool m_onScreen;
    std::map<quint32, std::unique_ptr<Overlay>> m_overlays;
    QHash<quint32, QList<QRectF>> m_covers;
    OverlayReorder m_reorder;
    OptionPeek m_peek;
    TruncationHover m_hover;
    std::unique_ptr<TruncationTip> m_tip;
    bool m_peeking = false;
    bool m_compositing = true;
    Platform::Subscription m_compositingWatch;
    std::shared_ptr<OverlayPainting*> m_self = std::make_shared<OverlayPainting*>(this);
};
