/*
 * Keeps one overlay per watched window ID, holding its panel, its view and the text, markers and
 * progress last given for it. The public calls store new state there, align the panel with the
 * window's frame and pass blocks, markers and glow on to the view; shouldShow then reads the view
 * back and setShown acts on the answer. Segments and translations pile up over successive paint
 * calls until hide removes them or stop drops the overlays. Peeking, hovering, restacking and
 * compositing changes come in through callbacks that hold the painter weakly.
 */
#include "Zephlet/Painting/OverlayPainting.h"

#include <QVBoxLayout>
#include <QWindow>

#include "Platform/Platform.h"
#include "Zephlet/Painting/OverlayFlags.h"
#include "Zephlet/Painting/PaintLayout.h"
#include "Zephlet/Views/DesktopMotion.h"

// The view is a Qt child of the panel, which therefore owns it. `shown` is the intended
// visibility, kept up even by a painter that is not on screen, while `hidden` and `glowHidden`
// suppress the blocks and the glow separately.
struct OverlayPainting::Overlay {
    std::unique_ptr<QWidget> panel;
    OverlayView* view = nullptr;
    WatchedWindow window;
    QHash<QString, Segment> segments;
    QHash<QString, QString> translations;
    PaintStyle style;
    bool hidden = false;
    bool shown = false;
    WatchProgress progress = WatchProgress::idle;
    std::optional<QRectF> area;
    bool glowHidden = false;
    QStringList pending;
    QStringList unsure;
    PanelFollower follower;
};

namespace {

// The panel's place for a window frame, in Qt's coordinates.
QRect qtFrame(const QRectF& frame) { return Platform::Coordinates::toQt(frame); }

} // namespace

OverlayPainting::OverlayPainting(bool onScreen) : fadesIn(onScreen), m_onScreen(onScreen) {
    m_hover.installsMonitor = onScreen;
    // m_self already exists here, as its initializer runs before the constructor's body. The
    // callbacks share this weak pointer instead of `this`, so one that runs after the painter's
    // end does nothing.
    std::weak_ptr<OverlayPainting*> weak = m_self;
    m_peek.onChange = [weak](bool on) {
        if (auto self = weak.lock(); self && *self) (*self)->setPeeking(on);
    };
    m_hover.lookup = [weak](const QPointF& point) -> std::optional<std::pair<QString, QString>> {
        auto self = weak.lock();
        if (!self || !*self) return std::nullopt;
        return (*self)->truncatedBlock(point);
    };
    m_hover.show = [weak](const QString& text, const QPointF& point) {
        auto self = weak.lock();
        if (!self || !*self) return;
        OverlayPainting& painter = **self;
        // The tip is made on the first request; off screen it is made too, but not shown.
        if (!painter.m_tip) painter.m_tip = std::make_unique<TruncationTip>();
        if (painter.m_onScreen) painter.m_tip->show(text, point);
    };
    m_hover.hide = [weak] {
        if (auto self = weak.lock(); self && *self && (*self)->m_tip) (*self)->m_tip->hide();
    };
    // Off screen the desktop is not asked, so m_compositing keeps its default of true and views
    // draw as if composited.
    if (onScreen) {
        m_compositing = Platform::windowOrder().compositing();
        m_compositingWatch = Platform::windowOrder().onCompositingChange([weak](bool on) {
            if (auto self = weak.lock(); self && *self) (*self)->compositingChanged(on);
        });
    }
}

// A callback that has locked m_self can keep the shared cell alive past this point, so the cell is
// also nulled: its holder then finds null instead of a dangling painter.
OverlayPainting::~OverlayPainting() {
    stop();
    *m_self = nullptr;
}

std::unique_ptr<QWidget> OverlayPainting::makePanel() const { return OverlayFlags::makePanel(m_compositing); }

// Builds the overlay for a window and files it under its ID, without showing it. Covers reported
// before the overlay existed are taken from m_covers, so its first drawing already respects them.
OverlayPainting::Overlay& OverlayPainting::made(const WatchedWindow& window) {
    auto overlay = std::make_unique<Overlay>();
    overlay->window = window;
    overlay->panel = makePanel();
    overlay->view = new OverlayView(overlay->panel.get());
    overlay->panel->layout()->addWidget(overlay->view);
    overlay->panel->setGeometry(qtFrame(window.frame));
    overlay->view->setCompositing(m_compositing);
    overlay->view->setCovered(m_covers.value(window.windowID));
    overlay->view->fadesIn = fadesIn && m_compositing;
    Overlay* raw = overlay.get();
    // The raw pointer stays valid because the overlay lives on the heap and only its owning
    // pointer moves into the map. The panel is looked up through it at each call, so the
    // connection still works after compositingChanged swaps panels.
    QObject::connect(overlay->view, &OverlayView::shapeChanged, overlay->view, [this, raw] { reshape(*raw); });
    auto& slot = m_overlays[window.windowID];
    slot = std::move(overlay);
    return *slot;
}

void OverlayPainting::reshape(Overlay& overlay) {
    if (m_compositing) return;
    // Without a compositor an ARGB window is black where it should be
    // clear: the window is cut to what is drawn.
    QRegion region = overlay.view->drawnRegion(std::max(1.0, overlay.panel->devicePixelRatioF()));
    // An empty region would clear the mask and leave the whole panel visible. One pixel at (-2,
    // -2), outside the panel, cuts everything away instead.
    if (region.isEmpty()) region = QRegion(-2, -2, 1, 1);
    overlay.panel->setMask(region);
}

// The size is set directly and the position goes through the follower. Only a change of size asks
// for a repaint here, since a pure move leaves the picture as it was.
void OverlayPainting::syncFrame(Overlay& overlay) {
    const QRect target = qtFrame(overlay.window.frame);
    if (overlay.panel->geometry() == target) return;
    const QSize oldSize = overlay.panel->size();
    overlay.panel->resize(target.size());
    overlay.follower.place(overlay.panel.get(), overlay.window.frame.topLeft());
    if (oldSize != target.size()) overlay.view->update();
}

void OverlayPainting::paint(const QList<Segment>& segments, const QHash<QString, QString>& translations,
                            const WatchedWindow& window, const PaintStyle& style) {
    auto it = m_overlays.find(window.windowID);
    Overlay& overlay = it != m_overlays.end() ? *it->second : made(window);
    overlay.window = window;
    overlay.style = style;
    // Segments go in first because a translation is kept only if its segment is known: with
    // segment a held and translations given for a and b, only that of a is stored. An id seen
    // before overwrites its old entry.
    for (const Segment& s : segments) overlay.segments.insert(s.id, s);
    for (auto t = translations.begin(); t != translations.end(); ++t)
        if (overlay.segments.contains(t.key())) overlay.translations.insert(t.key(), t.value());
    // Lifts both suppressions set by hideAll.
    overlay.hidden = false;
    overlay.glowHidden = false;
    refresh(overlay);
}

// The order matters: blocks, markers and glow must reach the view before shouldShow reads them
// back, and the hover rule comes last because it looks only at overlays already marked as shown.
void OverlayPainting::refresh(Overlay& overlay) {
    syncFrame(overlay);
    const QList<Segment> segments = overlay.segments.values();
    const QList<PaintBlock> blocks =
        PaintLayout::layout(segments, overlay.translations, overlay.window.frame.size(), overlay.style.fontSize,
                            overlay.style.check, std::nullopt);
    overlay.view->setBlocks(blocks);
    showMarkers(overlay);
    showGlow(overlay);
    setShown(overlay, shouldShow(overlay));
    applyHoverRule();
}

void OverlayPainting::showMarkers(Overlay& overlay) {
    QList<PaintMarker> markers;
    auto add = [&](const QStringList& ids, PaintMarker::Kind kind) {
        for (const QString& id : ids) {
            const auto s = overlay.segments.constFind(id);
            // A marker disappears once its id has a translation, even if the id is still listed as
            // pending or unsure.
            if (s == overlay.segments.constEnd() || overlay.translations.contains(id)) continue;
            // Places a 6 by 6 dot left of the first line. A frame with left 100, top 40, height 60
            // and line height 20 gives x = 92 and y = 40 + 10 - 3 = 47, so the dot's centre is at
            // 50, the middle of that line. A frame with left 5 is clamped to x = 1.
            const double x = std::max(s->frame.left() - 8, 1.0);
            const double y = s->frame.top() + std::min(s->frame.height(), s->lineHeight) / 2 - 3;
            markers.append({id, kind, QRectF(x, y, 6, 6)});
        }
    };
    add(overlay.pending, PaintMarker::Kind::pending);
    add(overlay.unsure, PaintMarker::Kind::unsure);
    overlay.view->setMarkers(markers);
}

void OverlayPainting::showGlow(Overlay& overlay) {
    overlay.view->setDrawsBlocks(!overlay.hidden && !m_peeking);
    // The desktop's "less motion" holds the beams still; asked at each
    // progress change, so a change of the setting shows at the next one.
    if (m_onScreen) overlay.view->setReduceMotion(DesktopMotion::reduced());
    if (overlay.glowHidden) {
        overlay.view->applyGlow(WatchProgress::idle, std::nullopt);
    } else {
        overlay.view->applyGlow(overlay.progress, ProgressLayout::ring(overlay.area, overlay.window.frame.size()));
    }
}

// Tests what the view holds, not whether it draws it, so peeking leaves the panel up with its
// blocks switched off. A glow alone is enough to show the panel, even while the blocks are hidden.
bool OverlayPainting::shouldShow(const Overlay& overlay) const {
    if (!overlay.hidden && (!overlay.view->blocks().isEmpty() || !overlay.view->markers().isEmpty())) return true;
    return overlay.view->glowState() != WatchProgress::idle;
}

void OverlayPainting::orderAbove(Overlay& overlay, quint32 windowID) {
    // Without a native window there is no number to order by.
    if (!overlay.panel->windowHandle()) return;
    Platform::windowOrder().orderAbove(Platform::windowNumber(overlay.panel->windowHandle()), windowID);
}

void OverlayPainting::setShown(Overlay& overlay, bool shown) {
    if (shown == overlay.shown) return;
    // Recorded before the on-screen test, so shown() and the hover rule work alike for a painter
    // that shows no panels.
    overlay.shown = shown;
    if (!m_onScreen) return;
    if (!shown) {
        overlay.panel->hide();
        return;
    }
    m_peek.start();
    // The mask is set before the panel appears, so that without compositing it does not come up as
    // a full rectangle. Ordering has to follow show, which creates the native window if there was
    // none.
    reshape(overlay);
    overlay.panel->show();
    overlay.view->update();
    orderAbove(overlay, overlay.window.windowID);
    // A raised window goes over the panel until the next re-order: where
    // the desktop tells, that is as soon as it says so.
    std::weak_ptr<OverlayPainting*> weak = m_self;
    // Repeated starts are harmless, as a running reorder keeps its first callback. It goes on
    // while panels are hidden and ends with stop.
    m_reorder.start([weak] {
        auto self = weak.lock();
        if (self && *self) (*self)->orderAllAbove();
    });
}

void OverlayPainting::orderAllAbove() {
    for (auto& [id, overlay] : m_overlays)
        if (overlay->shown) orderAbove(*overlay, id);
}

// Hovering is watched only while some shown overlay holds a truncated block and peeking is off.
void OverlayPainting::applyHoverRule() {
    bool truncated = false;
    for (const auto& [id, overlay] : m_overlays) {
        if (!overlay->shown) continue;
        for (const PaintBlock& b : overlay->view->blocks()) truncated = truncated || b.truncated;
    }
    if (!m_peeking && truncated) {
        m_hover.start();
    } else {
        m_hover.stop();
    }
}

// The caller names no window, so the ids are removed from every overlay, and each one is laid out
// again.
void OverlayPainting::hide(const QStringList& ids) {
    for (auto& [id, overlay] : m_overlays) {
        for (const QString& s : ids) {
            overlay->segments.remove(s);
            overlay->translations.remove(s);
        }
        refresh(*overlay);
    }
}

// Unlike hide, this keeps the segments and translations, so the next paint for a window lays them
// out again together with what it brings.
void OverlayPainting::hideAll() {
    m_hover.stop();
    for (auto& [id, overlay] : m_overlays) {
        overlay->hidden = true;
        overlay->glowHidden = true;
        overlay->progress = WatchProgress::idle;
        overlay->view->setDrawsBlocks(false);
        overlay->view->applyGlow(WatchProgress::idle, std::nullopt);
        if (overlay->shown) {
            overlay->shown = false;
            if (m_onScreen) overlay->panel->hide();
        }
    }
    WatchProgressModel::shared().setState(WatchProgress::idle);
}

void OverlayPainting::move(const WatchedWindow& window) {
    const auto it = m_overlays.find(window.windowID);
    if (it == m_overlays.end()) return;
    Overlay& overlay = *it->second;
    overlay.window = window;
    // At an unchanged size the layout still holds, and only the follower gets the new origin and
    // the time. A new size needs a full refresh, because the layout depends on the frame's size.
    if (overlay.panel->size() == qtFrame(window.frame).size()) {
        overlay.follower.follow(overlay.panel.get(), window.frame.topLeft(), Platform::clock().monotonic());
        return;
    }
    refresh(overlay);
}

// Drops overlays and covers altogether, where hideAll keeps them. A later paint builds new
// overlays, and showing one starts the peek and the reorder again.
void OverlayPainting::stop() {
    m_peek.stop();
    m_hover.stop();
    for (auto& [id, overlay] : m_overlays) {
        overlay->view->stopTimers();
        overlay->panel->hide();
        overlay->panel->close();
    }
    m_overlays.clear();
    m_covers.clear();
    m_reorder.stop();
    WatchProgressModel::shared().setState(WatchProgress::idle);
}

void OverlayPainting::progress(WatchProgress progress, const std::optional<QRectF>& area, const WatchedWindow& window) {
    WatchProgressModel::shared().setState(progress);
    auto it = m_overlays.find(window.windowID);
    // Idle needs no overlay, but any other progress makes one, so the glow can appear before any
    // text has been painted.
    if (it == m_overlays.end() && progress == WatchProgress::idle) return;
    Overlay& overlay = it != m_overlays.end() ? *it->second : made(window);
    overlay.window = window;
    overlay.progress = progress;
    overlay.area = area;
    // Lifts the suppression of the glow only; blocks hidden by hideAll wait for the next paint.
    if (progress != WatchProgress::idle) overlay.glowHidden = false;
    syncFrame(overlay);
    showGlow(overlay);
    setShown(overlay, shouldShow(overlay));
}

// The lists replace the earlier ones instead of adding to them. For a window without an overlay
// they are dropped, not kept for later as covers are.
void OverlayPainting::marks(const QStringList& pending, const QStringList& unsure, const WatchedWindow& window) {
    const auto it = m_overlays.find(window.windowID);
    if (it == m_overlays.end()) return;
    Overlay& overlay = *it->second;
    overlay.window = window;
    overlay.pending = pending;
    overlay.unsure = unsure;
    syncFrame(overlay);
    showMarkers(overlay);
    setShown(overlay, shouldShow(overlay));
}

void OverlayPainting::cover(const QList<QRectF>& rects, const WatchedWindow& window) {
    m_covers.insert(window.windowID, rects);
    const auto it = m_overlays.find(window.windowID);
    if (it != m_overlays.end()) it->second->view->setCovered(rects);
}

QWidget* OverlayPainting::panel(quint32 windowID) const {
    const auto it = m_overlays.find(windowID);
    return it == m_overlays.end() ? nullptr : it->second->panel.get();
}

OverlayView* OverlayPainting::view(quint32 windowID) const {
    const auto it = m_overlays.find(windowID);
    return it == m_overlays.end() ? nullptr : it->second->view;
}

bool OverlayPainting::shown(quint32 windowID) const {
    const auto it = m_overlays.find(windowID);
    return it != m_overlays.end() && it->second->shown;
}

std::optional<std::pair<QString, QString>> OverlayPainting::truncatedBlock(const QPointF& point) const {
    for (const auto& [id, overlay] : m_overlays) {
        if (!overlay->shown || overlay->hidden || !overlay->view->drawsBlocks()) continue;
        if (m_onScreen) {
            // On screen a block counts only if the topmost window at the point is one of ours.
            const auto top = Platform::windowOrder().topWindowAt(point);
            if (!top || !top->ours) continue;
        }
        const QRectF& frame = overlay->window.frame;
        // The frame's y grows upwards while the view's grows downwards, so the frame's largest y,
        // bottom(), is the view's top edge. With left 100 and bottom() 500, the point (130, 480)
        // becomes (30, 20).
        const QPointF inView(point.x() - frame.left(), frame.bottom() - point.y());
        for (const PaintBlock& b : overlay->view->blocks())
            if (b.truncated && b.rect.contains(inView) && !overlay->view->isCovered(b.rect))
                return std::pair{b.id, b.fullText};
    }
    return std::nullopt;
}

// Switches the drawing of blocks without touching `hidden`, so ending the peek brings back just
// those overlays that were not hidden.
void OverlayPainting::setPeeking(bool peeking) {
    m_peeking = peeking;
    if (peeking) m_hover.stop();
    for (auto& [id, overlay] : m_overlays) overlay->view->setDrawsBlocks(!m_peeking && !overlay->hidden);
    if (!peeking) applyHoverRule();
}

void OverlayPainting::compositingChanged(bool on) {
    if (on == m_compositing) return;
    m_compositing = on;
    // A window keeps the visual it was made with: new panels, the views
    // moved over.
    for (auto& [id, overlay] : m_overlays) {
        std::unique_ptr<QWidget> panel = makePanel();
        panel->setGeometry(overlay->panel->geometry());
        // The view has to leave the old panel before that panel is replaced below, or it would be
        // deleted along with it.
        overlay->view->setParent(panel.get());
        panel->layout()->addWidget(overlay->view);
        overlay->view->setCompositing(on);
        overlay->view->fadesIn = fadesIn && on;
        overlay->panel->hide();
        overlay->panel = std::move(panel);
        if (on) overlay->panel->clearMask();
        // setShown would return at once here, as `shown` is already true, so the new panel is
        // shaped, shown and ordered directly.
        if (overlay->shown && m_onScreen) {
            reshape(*overlay);
            overlay->panel->show();
            orderAbove(*overlay, id);
        }
    }
}
