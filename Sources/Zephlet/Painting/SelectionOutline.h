#pragma once

#include <QMetaObject>
#include <QRectF>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

#include "Foundation/Scheduler.h"
#include "Platform/Subscription.h"
#include "Zephlet/Painting/OutlineView.h"
#include "Zephlet/Painting/OverlayReorder.h"
#include "Zephlet/Painting/PanelFollower.h"
#include "Zephlet/Scene/WatchedWindow.h"

class WatchProgressModel;

// The rounded outline around a watched pane or free region, in its own
// transparent, click-through panel over the watched window. It dims while
// the watch reads or translates, and is kept ordered above the anchor (the
// watch overlay's panel, when that is up) or else directly above the
// watched window, again every 0.25 s. Main thread.
class SelectionOutline {
public:
    // `onScreen` false never shows the panel (tests, measurements); no
    // model: the shared progress model.
    explicit SelectionOutline(bool onScreen, WatchProgressModel* model = nullptr);
    ~SelectionOutline();
    SelectionOutline(const SelectionOutline&) = delete;
    SelectionOutline& operator=(const SelectionOutline&) = delete;

    // Outlines the window's region, or hides the outline (no window, or the
    // whole window watched).
    void show(const std::optional<WatchedWindow>& window);
    void hide();

    // The window number to order above, when there is one (set by the
    // owner: the watch overlay's panel while it is visible).
    std::function<std::optional<quint32>()> anchor = [] { return std::nullopt; };

    // The outlined rectangle for a region of a window of `size` (window
    // coordinates, y down): the region grown by 2 points, kept 1 point
    // inside the window; none when too little of it is left.
    static std::optional<QRectF> outlineRect(const QRectF& region, const QSizeF& size);

    std::optional<quint32> windowID() const { return m_windowID; }
    QWidget* panel() const { return m_panel.get(); }
    OutlineView* view() const { return m_view; }

private:
    std::unique_ptr<QWidget> makePanel() const;
    void compositingChanged(bool on);
    void reshape();
    void orderAbove();

    const bool m_onScreen;
    bool m_compositing = true;
    std::unique_ptr<QWidget> m_panel;
    OutlineView* m_view = nullptr;
    std::optional<quint32> m_windowID;
    OverlayReorder m_reorder;
    PanelFollower m_follower;
    QMetaObject::Connection m_observer;
    Platform::Subscription m_compositingWatch;
    std::shared_ptr<SelectionOutline*> m_self = std::make_shared<SelectionOutline*>(this);
};
