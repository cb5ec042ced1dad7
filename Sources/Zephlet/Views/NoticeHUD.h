#pragma once

#include <QList>
#include <QPointF>
#include <QPointer>
#include <QSizeF>
#include <QString>
#include <QWidget>

#include <optional>

namespace Platform {
class Screens;
}

// One short line shown for a moment near the bottom of the screen the user
// is looking at. It never takes the keyboard focus and lets clicks through
// to the window beneath. Each instance shows one notice at a time.
class NoticeHUD {
public:
    static constexpr double kShowSeconds = 1.6;
    static constexpr double kAboveBottom = 160;

    NoticeHUD();
    ~NoticeHUD();
    NoticeHUD(const NoticeHUD&) = delete;
    NoticeHUD& operator=(const NoticeHUD&) = delete;

    // Shows `text` now, replacing a notice still shown, and hides it 1.6 s
    // later. With a snapshot name the panel is also saved 0.2 s after it
    // appears (in a snapshot run).
    void show(const QString& text, const QString& snapshotName = {});

    // The panel on screen, or the last one shown (tests).
    QWidget* panel() const { return m_panel; }

    // Where a panel of `size` goes, as its bottom-left corner in global
    // coordinates: centred on the visible area of the screen under the
    // pointer (else the main screen), 160 points above its bottom; nothing
    // without any screen.
    static std::optional<QPointF> placement(const QSizeF& size, const Platform::Screens& screens);

private:
    QPointer<QWidget> m_panel;
    // Replaced panels waiting for their own hide step; they go with the
    // instance at the latest.
    QList<QPointer<QWidget>> m_replaced;
};
