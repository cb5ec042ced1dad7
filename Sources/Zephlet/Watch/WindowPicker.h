#pragma once

#include <QHash>
#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include "Foundation/Async.h"
#include "Zephlet/Watch/MessageArea.h"
#include "Zephlet/Watch/WindowEntry.h"

// What the user points at while choosing a window to watch: the window
// under the pointer (this program's own are passed through), the pane of
// it found in one picture per window, or a region dragged out. The
// windows on screen (WindowPickerView) draw the outline and pass the
// pointer and keys here; this part has no widgets. Main thread; the pane
// search runs off it.
class WindowPicker {
public:
    // A drag shorter than this in either direction is a click.
    static constexpr double kMinDrag = 8;

    WindowPicker();
    ~WindowPicker();
    WindowPicker(const WindowPicker&) = delete;
    WindowPicker& operator=(const WindowPicker&) = delete;

    // The choice, or the user cancelled; both on a later turn of the main
    // loop, after the picker closed.
    std::function<void(const WindowPick&)> onPick = [](const WindowPick&) {};
    std::function<void()> onCancel = [] {};
    // A notice for the user (the grab was refused).
    std::function<void(const QString&)> notify = [](const QString&) {};

    // The windows on screen: open them (false when the pointer or keyboard
    // could not be grabbed), close them, and redraw their outline.
    std::function<bool()> openViews = [] { return true; };
    std::function<void()> closeViews = [] {};
    std::function<void()> refreshViews = [] {};
    // The panes of a window, from one picture of it (off the main thread).
    std::function<Task<std::optional<MessageArea::Columns>>(WindowEntry)> capturePanes;

    void show();
    // Takes the windows down without a report.
    void close();
    bool isOpen() const { return m_open; }

    // Global points (origin bottom left, y up).
    // The outline for the pointer here (the window, pane or region that a
    // click would pick), remembered for the card.
    std::optional<QRectF> hover(const QPointF& point);
    // The card's text for what was last hovered.
    std::optional<QString> note() const;
    // The mouse went up at `up` after going down at `down`.
    void release(const QPointF& down, const QPointF& up);
    void click(const QPointF& point);
    void drag(const QPointF& start, const QRectF& band);
    void cancel();

    // What lies under a point, or nothing.
    std::optional<WindowPick> choice(const QPointF& point);
    const QList<WindowEntry>& entries() const { return m_entries; }
    bool panesKnown(std::uint32_t window) const { return m_panes.contains(window); }

    // One picture of the window, its columns found off the main thread.
    static Task<std::optional<MessageArea::Columns>> windowPanes(WindowEntry entry);

private:
    void loadPanes(const WindowEntry& entry);
    void deliver(std::function<void()> report);

    bool m_open = false;
    std::int32_t m_ownPid = 0;
    QList<WindowEntry> m_entries;
    QHash<std::uint32_t, MessageArea::Columns> m_panes;
    QSet<std::uint32_t> m_loading;
    std::optional<WindowPick> m_preselected;
    std::shared_ptr<WindowPicker*> m_self = std::make_shared<WindowPicker*>(this);
};
