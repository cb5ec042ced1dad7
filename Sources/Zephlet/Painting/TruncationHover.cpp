#include "Zephlet/Painting/TruncationHover.h"

#include <algorithm>

#include "Platform/Platform.h"

TruncationHover::TruncationHover() = default;

TruncationHover::~TruncationHover() {
    m_work.cancel();
    *m_self = nullptr;
}

void TruncationHover::start() {
    if (m_listening) return;
    m_listening = true;
    if (!installsMonitor) return;
    std::weak_ptr<TruncationHover*> weak = m_self;
    m_monitor = Platform::inputMonitor().onMouse(
        [weak](const Platform::InputMonitor::MouseEvent& event) {
            using Kind = Platform::InputMonitor::MouseKind;
            if (event.kind != Kind::moved && event.kind != Kind::leftDragged) return;
            if (auto self = weak.lock(); self && *self) (*self)->moved(event.location);
        },
        true);
}

void TruncationHover::stop() {
    m_listening = false;
    m_monitor.cancel();
    reset();
}

void TruncationHover::moved(const QPointF& point) {
    const auto block = lookup ? lookup(point) : std::nullopt;
    if (!block) {
        if (m_current) reset();
        return;
    }
    if (m_current && *m_current == block->first) return;
    reset();
    m_current = block->first;
    std::weak_ptr<TruncationHover*> weak = m_self;
    const QString id = block->first;
    const QString text = block->second;
    m_work = Platform::scheduler().after(delay, [weak, id, text, point] {
        auto self = weak.lock();
        if (!self || !*self) return;
        TruncationHover& hover = **self;
        hover.m_work = {};
        if (hover.m_current == id && hover.show) hover.show(text, point);
    });
}

void TruncationHover::reset() {
    m_work.cancel();
    m_work = {};
    if (m_current && hide) hide();
    m_current.reset();
}

QPointF TruncationHover::tipOrigin(const QPointF& mouse, const QSizeF& size, const QRectF& visible) {
    double x = std::min(mouse.x() + 12, visible.right() - size.width() - 4);
    x = std::max(x, visible.left() + 4);
    double y = mouse.y() - 16 - size.height();
    if (y < visible.top()) y = mouse.y() + 18;
    y = std::min(y, visible.bottom() - size.height() - 4);
    return {x, y};
}
