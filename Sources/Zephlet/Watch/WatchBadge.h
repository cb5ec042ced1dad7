#pragma once

#include <QMetaObject>
#include <QPointF>
#include <QRectF>

#include <functional>
#include <memory>
#include <optional>

#include "Zephlet/Scene/WatchedWindow.h"

class QWidget;
class WatchBadgeView;
class WatchProgressModel;

// The small badge beside the watched window's top-right corner (else above
// it, else inside that corner): the watch is on, what it does, whether
// translation runs on the device only; a click stops the watch. Its panel
// is frameless and override-redirect (never managed, never focused), takes
// clicks, and is cut to the capsule by a mask, so it needs no compositing
// manager. Follows the progress model. Main thread.
class WatchBadge {
public:
    // `onScreen` false never shows the panel (tests); no model: the shared
    // progress model.
    explicit WatchBadge(bool onScreen = true, WatchProgressModel* model = nullptr);
    ~WatchBadge();
    WatchBadge(const WatchBadge&) = delete;
    WatchBadge& operator=(const WatchBadge&) = delete;

    std::function<void()> onClick = [] {};
    // Whether the owner now wants the on-device wording; read at every
    // show and every progress change (none: only `setLocalOnly`).
    std::function<bool()> wording;

    // Shows the badge beside a window frame (global points, origin bottom
    // left); made at the first call.
    void show(const QRectF& window);
    void hide();
    bool isShown() const;

    // The on-device wording; a change measures the widest text again and
    // may move the badge to another side.
    void setLocalOnly(bool localOnly);
    bool localOnly() const { return m_localOnly; }
    WatchProgress progress() const { return m_progress; }

    // Where the panel is (global points, origin bottom left) after the last
    // placing; none before.
    std::optional<QRectF> placed() const { return m_placed; }
    // The widest the badge can become with the present wording.
    double widest();
    WatchBadgeView* view() const { return m_view; }
    QWidget* panel() const { return m_panel.get(); }

private:
    void make();
    void refreshContent();
    void reposition();

    const bool m_onScreen;
    std::unique_ptr<QWidget> m_panel;
    WatchBadgeView* m_view = nullptr;
    bool m_localOnly = false;
    WatchProgress m_progress = WatchProgress::idle;
    std::optional<QRectF> m_lastWindow;
    std::optional<QRectF> m_placed;
    std::optional<double> m_widest;
    bool m_shown = false;
    QMetaObject::Connection m_observer;
};
