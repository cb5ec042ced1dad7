#include "Zephlet/Painting/SelectionOutline.h"

#include <QVBoxLayout>
#include <QWindow>

#include "Platform/Platform.h"
#include "Zephlet/Painting/OverlayFlags.h"
#include "Zephlet/Painting/ProgressLayout.h"

namespace {

constexpr double kGrow = 2;
constexpr double kInset = 1;
constexpr double kSmallest = 2;

} // namespace

SelectionOutline::SelectionOutline(bool onScreen, WatchProgressModel* model) : m_onScreen(onScreen) {
    if (onScreen) m_compositing = Platform::windowOrder().compositing();
    m_panel = makePanel();
    m_view = new OutlineView(m_panel.get());
    m_panel->layout()->addWidget(m_view);
    WatchProgressModel& progress = model ? *model : WatchProgressModel::shared();
    OutlineView* view = m_view;
    m_view->setDimmed(progress.state() != WatchProgress::idle);
    // Held by the view: the subscription ends with it.
    m_observer = QObject::connect(&progress, &WatchProgressModel::stateChanged, m_view,
                                  [view](WatchProgress state) { view->setDimmed(state != WatchProgress::idle); });
    if (onScreen) {
        std::weak_ptr<SelectionOutline*> weak = m_self;
        m_compositingWatch = Platform::windowOrder().onCompositingChange([weak](bool on) {
            if (auto self = weak.lock(); self && *self) (*self)->compositingChanged(on);
        });
    }
}

SelectionOutline::~SelectionOutline() {
    *m_self = nullptr;
    m_reorder.stop();
    QObject::disconnect(m_observer);
}

std::unique_ptr<QWidget> SelectionOutline::makePanel() const { return OverlayFlags::makePanel(m_compositing); }

std::optional<QRectF> SelectionOutline::outlineRect(const QRectF& region, const QSizeF& size) {
    const QRectF grown = region.adjusted(-kGrow, -kGrow, kGrow, kGrow);
    const QRectF bounds = QRectF(QPointF(0, 0), size).adjusted(kInset, kInset, -kInset, -kInset);
    const QRectF clipped = grown.intersected(bounds);
    if (clipped.isEmpty() || clipped.width() < kSmallest || clipped.height() < kSmallest) return std::nullopt;
    return clipped;
}

void SelectionOutline::show(const std::optional<WatchedWindow>& window) {
    const std::optional<QRectF> region = window ? window->selection.rect() : std::nullopt;
    const std::optional<QRectF> rect = region ? outlineRect(*region, window->frame.size()) : std::nullopt;
    if (!rect) {
        hide();
        return;
    }

    const QRect target = Platform::Coordinates::toQt(window->frame);
    if (m_panel->size() == target.size()) {
        m_follower.follow(m_panel.get(), window->frame.topLeft(), Platform::clock().monotonic());
    } else {
        m_panel->resize(target.size());
        m_follower.place(m_panel.get(), window->frame.topLeft());
        m_view->update();
    }
    m_view->setPath(*rect);
    reshape();

    const std::optional<quint32> previous = m_windowID;
    m_windowID = window->windowID;
    if (!m_onScreen) return;
    if (previous && *previous == window->windowID && m_panel->isVisible()) return;

    m_panel->show();
    m_view->update();
    orderAbove();
    std::weak_ptr<SelectionOutline*> weak = m_self;
    m_reorder.start([weak] {
        auto self = weak.lock();
        if (self && *self && (*self)->m_windowID) (*self)->orderAbove();
    });
}

void SelectionOutline::hide() {
    if (!m_windowID && !m_panel->isVisible()) return;
    m_reorder.stop();
    m_windowID.reset();
    m_view->setPath(std::nullopt);
    m_panel->hide();
}

void SelectionOutline::orderAbove() {
    if (!m_windowID || !m_panel->windowHandle()) return;
    const std::optional<quint32> over = anchor ? anchor() : std::nullopt;
    Platform::windowOrder().orderAbove(Platform::windowNumber(m_panel->windowHandle()), over.value_or(*m_windowID));
}

void SelectionOutline::reshape() {
    if (m_compositing) return;
    // Without a compositor an ARGB window is black where it should be
    // clear: the window is cut to the ring the outline draws.
    QRegion region = m_view->drawnRegion();
    if (region.isEmpty()) region = QRegion(-2, -2, 1, 1);
    m_panel->setMask(region);
}

void SelectionOutline::compositingChanged(bool on) {
    if (on == m_compositing) return;
    m_compositing = on;
    // A window keeps the visual it was made with: a new panel, the view
    // moved over.
    std::unique_ptr<QWidget> panel = makePanel();
    panel->setGeometry(m_panel->geometry());
    m_view->setParent(panel.get());
    panel->layout()->addWidget(m_view);
    const bool wasVisible = m_panel->isVisible();
    m_panel->hide();
    m_panel = std::move(panel);
    reshape();
    if (wasVisible) {
        m_panel->show();
        orderAbove();
    }
}
