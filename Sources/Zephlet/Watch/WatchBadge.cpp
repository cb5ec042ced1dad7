#include "Zephlet/Watch/WatchBadge.h"

#include <QPainterPath>
#include <QRegion>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>

#include "Platform/Platform.h"
#include "Platform/Screens.h"
#include "Zephlet/Painting/ProgressLayout.h"
#include "Zephlet/Watch/BadgePlacement.h"
#include "Zephlet/Watch/WatchBadgeView.h"

WatchBadge::WatchBadge(bool onScreen, WatchProgressModel* model) : m_onScreen(onScreen) {
    WatchProgressModel& source = model ? *model : WatchProgressModel::shared();
    m_progress = source.state();
    m_observer = QObject::connect(&source, &WatchProgressModel::stateChanged, &source, [this](WatchProgress state) {
        if (state == m_progress) return;
        m_progress = state;
        if (wording && wording() != m_localOnly) {
            setLocalOnly(wording());
            return;
        }
        refreshContent();
    });
}

WatchBadge::~WatchBadge() { QObject::disconnect(m_observer); }

void WatchBadge::make() {
    if (m_panel) return;
    m_panel = std::make_unique<QWidget>();
    // Override-redirect: no window manager frame or focus; unlike the
    // overlays it takes the mouse, for its click.
    m_panel->setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint |
                            Qt::WindowDoesNotAcceptFocus | Qt::WindowStaysOnTopHint | Qt::NoDropShadowWindowHint);
    m_panel->setAttribute(Qt::WA_ShowWithoutActivating);
    m_panel->setFocusPolicy(Qt::NoFocus);
    auto* layout = new QVBoxLayout(m_panel.get());
    layout->setContentsMargins(0, 0, 0, 0);
    m_view = new WatchBadgeView(m_panel.get());
    m_view->action = [this] {
        if (onClick) onClick();
    };
    layout->addWidget(m_view);
    m_view->set(m_progress, m_localOnly);
    m_panel->resize(m_view->sizeHint());
}

double WatchBadge::widest() {
    if (!m_widest) {
        make();
        double most = 0;
        for (const WatchProgress p : {WatchProgress::idle, WatchProgress::reading, WatchProgress::translating})
            most = std::max(most, double(m_view->sizeFor(ProgressLayout::badgeText(p, m_localOnly)).width()));
        m_widest = most;
    }
    return *m_widest;
}

void WatchBadge::show(const QRectF& window) {
    make();
    if (wording) setLocalOnly(wording());
    m_lastWindow = window;
    m_shown = true;
    reposition();
    if (m_onScreen) {
        m_panel->show();
        m_panel->raise();
    }
}

void WatchBadge::hide() {
    m_shown = false;
    if (m_panel) m_panel->hide();
}

bool WatchBadge::isShown() const { return m_shown; }

void WatchBadge::setLocalOnly(bool localOnly) {
    if (localOnly == m_localOnly) return;
    m_localOnly = localOnly;
    m_widest.reset();
    refreshContent();
}

void WatchBadge::refreshContent() {
    if (!m_view) return;
    m_view->set(m_progress, m_localOnly);
    m_panel->resize(m_view->sizeHint());
    // A change while hidden resizes the panel but does not move it.
    if (m_shown && m_lastWindow) reposition();
}

void WatchBadge::reposition() {
    if (!m_panel || !m_lastWindow) return;
    const QSize size = m_view->sizeHint();
    QList<std::pair<QRectF, QRectF>> screens;
    for (const Platform::Screen& s : Platform::screens().screens()) screens.append({s.frame, s.visibleFrame});
    std::optional<QRectF> fallback;
    if (const auto main = Platform::screens().mainScreen()) fallback = main->visibleFrame;
    const QRectF bounds = BadgePlacement::bounds(*m_lastWindow, screens, fallback);
    const QPointF origin = BadgePlacement::origin(*m_lastWindow, bounds, QSizeF(size), widest());
    m_placed = QRectF(origin, QSizeF(size));
    // The capsule alone takes clicks and shows, composited or not.
    QPainterPath capsule;
    capsule.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)), size.height() / 2.0, size.height() / 2.0);
    m_panel->setMask(QRegion(capsule.toFillPolygon().toPolygon()));
    m_panel->setGeometry(Platform::Coordinates::toQt(*m_placed));
}
