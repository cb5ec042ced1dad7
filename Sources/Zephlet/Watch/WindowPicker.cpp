#include "Zephlet/Watch/WindowPicker.h"

#include <cmath>

#include "Foundation/QueueTask.h"
#include "Foundation/SerialQueue.h"
#include "Platform/Platform.h"
#include "Zephlet/Core/Localized.h"
#include "Zephlet/Watch/PickRegion.h"

namespace {

SerialQueue& paneQueue() {
    // Kept for the process: a search still running at exit finishes on it.
    static SerialQueue* queue = new SerialQueue(QStringLiteral("zephlet.watch.panes"));
    return *queue;
}

// Global points to the window's own (origin top left, y down).
QPointF local(const QPointF& point, const QRectF& frame) { return {point.x() - frame.left(), frame.bottom() - point.y()}; }

using PaneSearch = std::function<Task<std::optional<MessageArea::Columns>>(WindowEntry)>;

// Runs a pane search and hands its result (nothing when it failed) back.
Task<void> paneSearch(PaneSearch search, WindowEntry entry,
                      std::function<void(std::optional<MessageArea::Columns>)> apply) {
    std::optional<MessageArea::Columns> columns;
    try {
        columns = co_await search(entry);
    } catch (...) {
        columns.reset();
    }
    apply(std::move(columns));
}

} // namespace

WindowPicker::WindowPicker() : capturePanes(windowPanes) {}

WindowPicker::~WindowPicker() {
    *m_self = nullptr;
    if (m_open) closeViews();
}

Task<std::optional<MessageArea::Columns>> WindowPicker::windowPanes(WindowEntry entry) {
    if (!Platform::permissions().canCaptureScreen()) co_return std::nullopt;
    QImage picture = co_await Platform::windowCapture().snapshot(entry.windowID);
    if (picture.isNull()) co_return std::nullopt;
    // One pixel per point, as the columns are measured in points.
    const double scale = entry.frame.width() > 0 ? picture.width() / entry.frame.width() : 1.0;
    auto work = [picture, scale] { return MessageArea::panes(picture, scale > 0 ? scale : 1.0); };
    co_return co_await runOn(paneQueue(), std::move(work));
}

void WindowPicker::show() {
    close();
    m_entries = WindowEntries::onScreen();
    m_panes.clear();
    m_loading.clear();
    m_ownPid = Platform::workspace().currentProcessID();
    m_open = true;
    if (!openViews()) {
        // Without the grab Esc could not reach the picker: never leave it
        // half open.
        close();
        notify(tr_("Watch", "watch.pick.grab", "没能接管鼠标和键盘，框选已取消"));
        deliver([this] { onCancel(); });
        return;
    }
    refreshViews();
}

void WindowPicker::close() {
    if (m_open) closeViews();
    m_open = false;
    m_preselected.reset();
}

std::optional<WindowPick> WindowPicker::choice(const QPointF& point) {
    const auto entry = WindowEntries::topmost(point, m_entries, m_ownPid);
    if (!entry) return std::nullopt;
    if (!entry->sharable) return WindowPick{*entry, WatchSelection::window()};
    const auto known = m_panes.constFind(entry->windowID);
    if (known == m_panes.constEnd()) {
        loadPanes(*entry);
        return WindowPick{*entry, WatchSelection::window()};
    }
    if (const auto pane = PickRegion::pane(local(point, entry->frame), *known, entry->frame.size()))
        return WindowPick{*entry, WatchSelection::pane(*pane)};
    return WindowPick{*entry, WatchSelection::window()};
}

void WindowPicker::loadPanes(const WindowEntry& entry) {
    if (m_panes.contains(entry.windowID) || m_loading.contains(entry.windowID) || !capturePanes) return;
    m_loading.insert(entry.windowID);
    std::weak_ptr<WindowPicker*> weak = m_self;
    const std::uint32_t id = entry.windowID;
    auto apply = [weak, id](std::optional<MessageArea::Columns> columns) {
        auto self = weak.lock();
        if (!self || !*self) return;
        WindowPicker& picker = **self;
        if (!picker.m_loading.remove(id) || !picker.m_open) return;
        // No panes (or no picture): the window is picked whole and not
        // captured again while this picker is open.
        picker.m_panes.insert(id, columns.value_or(MessageArea::Columns()));
        picker.refreshViews();
    };
    detach(paneSearch(capturePanes, entry, std::move(apply)));
}

std::optional<QRectF> WindowPicker::hover(const QPointF& point) {
    m_preselected = choice(point);
    if (!m_preselected) return std::nullopt;
    const QRectF& frame = m_preselected->entry.frame;
    const auto r = m_preselected->selection.rect();
    if (!r) return frame;
    return QRectF(frame.left() + r->left(), frame.bottom() - r->bottom(), r->width(), r->height());
}

std::optional<QString> WindowPicker::note() const {
    if (m_preselected && !m_preselected->entry.sharable)
        return tr_("Watch", "watch.unreadable", "这个窗口不让读取，没法翻");
    return std::nullopt;
}

void WindowPicker::release(const QPointF& down, const QPointF& up) {
    const QRectF band = QRectF(down, up).normalized();
    if (band.width() >= kMinDrag && band.height() >= kMinDrag)
        drag(down, band);
    else
        click(up);
}

void WindowPicker::deliver(std::function<void()> report) {
    std::weak_ptr<WindowPicker*> weak = m_self;
    Platform::scheduler().post([weak, report = std::move(report)] {
        auto self = weak.lock();
        if (self && *self) report();
    });
}

void WindowPicker::click(const QPointF& point) {
    if (!m_open) return;
    const auto picked = choice(point);
    if (!picked) return; // the desktop: the picker stays open
    close();
    deliver([this, pick = *picked] { onPick(pick); });
}

void WindowPicker::drag(const QPointF& start, const QRectF& band) {
    if (!m_open) return;
    auto over = [this](const QPointF& p) { return WindowEntries::topmost(p, m_entries, m_ownPid).has_value(); };
    std::optional<QPointF> anchor;
    if (over(start))
        anchor = start;
    else if (over(band.center()))
        anchor = band.center();
    if (!anchor) return;
    const auto entry = WindowEntries::topmost(*anchor, m_entries, m_ownPid);
    const auto region = PickRegion::freeRegion(band, entry->frame);
    if (!region) return;
    close();
    deliver([this, pick = WindowPick{*entry, WatchSelection::free(*region)}] { onPick(pick); });
}

void WindowPicker::cancel() {
    close();
    deliver([this] { onCancel(); });
}
