#pragma once

#include <QPointF>

#include <functional>
#include <memory>
#include <optional>

#include "Foundation/Scheduler.h"
#include "Platform/InputMonitor.h"
#include "Platform/Subscription.h"
#include "Zephlet/PasteBox/PasteBoxSeams.h"
#include "Zephlet/PasteBox/TrackLogic.h"

// Follows the chat window under the box: polls its frame in the window
// list (every 0.25 s, every 0.03 s while something is pending), hears the
// global left button from the input monitor and the chat application
// coming to the front from the workspace, and the window's moves, hiding,
// closing, look and desktop switches from the window watch, and tells the
// session when a move began and when to measure again. Main thread only.
class PasteBoxTracker final : public PasteBox::Tracking {
public:
    PasteBoxTracker();
    ~PasteBoxTracker() override;

    void start(const PasteBox::Box& box) override;
    void stop() override;

    void spaceChanged();
    void appearanceChanged();
    // The window's frame may have changed (a move or resize notice).
    void readFrame();

    bool tracking() const { return m_logic.has_value(); }
    quint32 windowID() const { return m_windowID; }

private:
    using Rule = std::function<PasteBox::TrackLogic::Outputs(PasteBox::TrackLogic&)>;
    void feed(const Rule& rule);
    void schedule();
    void mouse(const Platform::InputMonitor::MouseEvent& event);
    double now() const;

    std::optional<PasteBox::Box> m_box;
    quint32 m_windowID = 0;
    std::optional<PasteBox::TrackLogic> m_logic;
    Platform::Subscription m_mouse;
    Platform::Subscription m_activation;
    Platform::Subscription m_windowChanges;
    Platform::Subscription m_appearance;
    Platform::Subscription m_desktop;
    Platform::TimerHandle m_poll;
    int m_generation = 0;
    double m_lastRead = -PasteBox::TrackLogic::kNever;
    // Handlers hold this weakly: a destroyed tracker makes them do nothing.
    std::shared_ptr<PasteBoxTracker*> m_self;
};
