#pragma once

#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include "Foundation/Scheduler.h"
#include "Zephlet/PasteBox/PasteBox.h"
#include "Zephlet/PasteBox/PasteBoxFlow.h"
#include "Zephlet/PasteBox/PasteBoxSeams.h"

// What the paste box's session keeps of one paste-box session: the box
// measured over the chat application's input, the stage of its text, the
// measurer and the tracker, and the generations that let late answers and
// continuations know they are stale. Main thread only.
struct PasteBoxState {
    struct Measured {
        PasteBox::Box box;
        PasteBox::Profile profile; // after calibration
    };

    std::optional<Measured> measured;
    PasteBox::Flow flow;
    std::unique_ptr<PasteBox::Measuring> measurer;
    std::unique_ptr<PasteBox::Tracking> tracker;
    std::optional<qint32> pid;
    int measureGen = 0;
    bool keyBeforeMove = false;
    // A place waiting for its translation, and the end of that wait.
    std::function<void(const QString&)> pendingPlace;
    Platform::TimerHandle pendingWork;
    int busyGen = 0;
    Platform::TimerHandle watchdog;
    double placedAt = -1e9; // monotonic seconds of the last place that landed
    // The panel exists; questions about the box's text ask this first, so
    // that they never make the panel.
    bool made = false;
};
