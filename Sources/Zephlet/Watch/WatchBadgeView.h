#pragma once

#include <QAbstractButton>

#include <functional>

#include "Foundation/Scheduler.h"
#include "Zephlet/Scene/WatchedWindow.h"

// The watch badge's content: a green dot and what the watch is doing, on
// the window background in a capsule; a click runs `action`. The dot
// pulses (opacity 1 to 0.25 and back, 0.6 s each way) while the watch
// works, unless the desktop asks for less motion; it is still while idle.
class WatchBadgeView final : public QAbstractButton {
public:
    explicit WatchBadgeView(QWidget* parent = nullptr);
    ~WatchBadgeView() override;

    void set(WatchProgress progress, bool localOnly);
    WatchProgress progress() const { return m_progress; }
    bool localOnly() const { return m_localOnly; }
    std::function<void()> action = [] {};
    // Whether the desktop asks for less motion (replaceable for tests).
    std::function<bool()> reduceMotion;

    // The size the view wants for a text.
    QSize sizeFor(const QString& text) const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    // The dot's opacity at a moment (seconds), pulsing or not.
    double dotOpacity(double now) const;
    bool pulsing() const { return m_pulse.isValid() && !m_pulse.isCancelled(); }

    static constexpr double kPulse = 0.6;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void updatePulse();
    QFont textFont() const;

    WatchProgress m_progress = WatchProgress::idle;
    bool m_localOnly = false;
    Platform::TimerHandle m_pulse;
    bool m_reduced = false;
};
