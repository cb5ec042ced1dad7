#include "Zephlet/Watch/CoverLogic.h"

#include <cmath>

#include "Zephlet/Reading/ResizeCarry.h"

namespace {

// Covers thinner than this in either direction do not count.
constexpr double kSmallest = 4;

bool coversEnough(const QRectF& a, const QRectF& b) {
    const QRectF inter = a.intersected(b);
    return inter.width() >= kSmallest && inter.height() >= kSmallest;
}

double area(const QRectF& r) { return std::max(0.0, r.width()) * std::max(0.0, r.height()); }

bool within(double a, double b, double by) { return std::abs(a - b) <= by; }

} // namespace

std::optional<std::pair<QRectF, QList<CoverWindow>>> CoverLogic::parse(const QList<Listed>& list,
                                                                        std::uint32_t watched, std::int32_t pid,
                                                                        std::int32_t ownPID,
                                                                        const QSet<std::uint32_t>& ours) {
    qsizetype at = -1;
    for (qsizetype i = 0; i < list.size() && at < 0; ++i)
        if (list[i].id == watched) at = i;
    if (at < 0) return std::nullopt;
    const Listed& self = list[at];
    if (self.pid != pid || !self.onScreen || !self.frame) return std::nullopt;
    const QRectF frame = *self.frame;
    QList<CoverWindow> above;
    for (qsizetype i = 0; i < at; ++i) {
        const Listed& w = list[i];
        if (!w.id || !w.frame || !w.onScreen) continue;
        const QRectF f = *w.frame;
        if (w.pid && *w.pid == ownPID && !ours.contains(*w.id)) continue;
        if (w.pid && *w.pid == pid) {
            // The application's twin of the watched window, a window over
            // nearly all of it (its own content in another form) and its
            // thin bars are part of what is watched.
            const bool twin = within(f.left(), frame.left(), 2) && within(f.top(), frame.top(), 2) &&
                              within(f.width(), frame.width(), 2) && within(f.height(), frame.height(), 2);
            if (twin || area(f.intersected(frame)) >= 0.9 * area(frame) || f.height() < 40) continue;
        }
        if (!w.layer || *w.layer < 0) continue;
        if (*w.layer > 0 && (f.width() < 200 || f.height() < 150)) continue;
        if (w.alpha && *w.alpha <= 0.1) continue;
        if (f.width() < kSmallest || f.height() < kSmallest) continue;
        above.append(CoverWindow{*w.id, f, w.pid.value_or(0), *w.layer});
    }
    return std::make_pair(frame, above);
}

QList<CoverWindow> CoverLogic::covering(const QRectF& window) const {
    QList<CoverWindow> out;
    for (const CoverWindow& w : m_above)
        if (coversEnough(w.frame, window)) out.append(w);
    return out;
}

std::optional<WindowCover> CoverLogic::become(WindowCover state) {
    if (state == m_state) return std::nullopt;
    m_state = std::move(state);
    return m_state;
}

std::optional<WindowCover> CoverLogic::seen(const QList<CoverWindow>& above, const QRectF& window,
                                            const std::optional<QRectF>& area, double at) {
    QList<CoverWindow> covers;
    for (const CoverWindow& w : above)
        if (coversEnough(w.frame, window)) covers.append(w);
    bool moving = false;
    for (const CoverWindow& w : covers) {
        const auto before = m_previous.constFind(w.id);
        if (before == m_previous.constEnd() || *before == w.frame) continue;
        // A window that moved with the watched one (a sheet, a picture
        // kept in place over it) is not moving over it.
        const bool resized = before->size() != w.frame.size();
        const bool shifted = w.frame.left() - window.left() != before->left() - m_previousWindow.left() ||
                             w.frame.top() - window.top() != before->top() - m_previousWindow.top();
        if (resized || shifted) {
            moving = true;
            break;
        }
    }
    bool fresh = false;
    if (!moving)
        for (const CoverWindow& w : covers)
            if (m_previous.isEmpty() || !m_previous.contains(w.id)) fresh = true;
    if (moving || fresh) m_changedAt = at;
    m_previous.clear();
    for (const CoverWindow& w : above) m_previous.insert(w.id, w.frame);
    m_previousWindow = window;
    m_above = above;
    if (moving) {
        m_unsettled = true;
        return become(WindowCover{WindowCover::Kind::full, {}});
    }
    return judge(window, area, at);
}

std::optional<WindowCover> CoverLogic::judge(const QRectF& window, const std::optional<QRectF>& area,
                                             double at) {
    const QList<CoverWindow> covers = covering(window);
    if (covers.isEmpty()) {
        m_unsettled = false;
        return become(WindowCover{WindowCover::Kind::clear, {}});
    }
    // Looks on a timer add up their times: one that ends the stay may come
    // a rounding error short of it.
    if (at - m_changedAt < kSettle - 1e-9) {
        m_unsettled = true;
        return std::nullopt;
    }
    // In window points: origin top left, y down.
    QList<QRectF> rects;
    for (const CoverWindow& w : covers) {
        const QRectF inter = w.frame.intersected(window);
        rects.append(QRectF(inter.left() - window.left(), window.bottom() - inter.bottom(), inter.width(),
                            inter.height()));
    }
    const QRectF region = area.value_or(QRectF(0, 0, window.width(), window.height()));
    double free = 0;
    for (const QRectF& piece : ResizeCarry::uncovered(region, rects)) free += ::area(piece);
    m_unsettled = false;
    const double whole = ::area(region);
    if (whole > 0 && 1 - free / whole > 0.5) return become(WindowCover{WindowCover::Kind::full, {}});
    return become(WindowCover{WindowCover::Kind::partly, rects});
}
