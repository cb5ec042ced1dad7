#pragma once

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include "Platform/KeyEvent.h"

namespace PasteBox {

// What the warm-up needs of the box's text view (the Qt editor in the
// program, a fake in tests).
class WarmupView {
public:
    virtual ~WarmupView() = default;
    virtual bool hasMarkedText() const = 0;
    virtual QString text() const = 0;
    // Where the selection starts, in UTF-16 units, and whether it is empty.
    virtual int caret() const = 0;
    virtual bool selectionEmpty() const = 0;
    // The editor's own key handling (input method, insertion), bypassing
    // the box's routing.
    virtual void typeDirect(const Platform::KeyEvent& key) = 0;
    // The box's key routing, as for a key typed now.
    virtual void route(const Platform::KeyEvent& key) = 0;
    // Keeps a running composition as ordinary text.
    virtual void unmark() = 0;
    virtual void insert(const QString& text) = 0;
    virtual void deleteBackward() = 0;
};

// Guards the moment after the box took the keyboard in which an input
// method does not compose yet: a first plain letter within 0.45 s is held,
// the box's text covered, and the letter typed as a probe; a probe that
// came out as a plain letter while the moment lasts is removed and typed
// again. The outcome ("ready", "taken", "english") is reported once; the
// other keys held meanwhile follow in order through the box's routing.
// Main thread; waits run on the scheduler and hold the warm-up weakly.
class Warmup : public std::enable_shared_from_this<Warmup> {
public:
    struct Hooks {
        std::function<void(bool)> cover;
        std::function<void(const QString& result, int tries, int ms)> done;
        // Whether the current input source composes (an input method whose
        // context needs waking up).
        std::function<bool()> composes;
        // Whether the input method wants a moment before the first probe.
        std::function<bool()> slowToWake;
    };
    static constexpr double kMoment = 0.45;
    static constexpr double kWake = 0.35;
    static constexpr double kCheck = 0.03;
    static constexpr double kRetry = 0.04;

    static std::shared_ptr<Warmup> make(std::weak_ptr<WarmupView> view, double takenAt, Hooks hooks);

    // Every key of the box while the warm-up runs; true = held.
    bool intercept(const Platform::KeyEvent& key);
    // Ends without a report, typing the held keys as plain text.
    void cancel();
    bool finished() const { return m_finished; }
    int tries() const { return m_tries; }

    struct Snapshot {
        QString text;
        int caret = 0;
    };
    // Removes the one character the probe typed; false when the view is
    // not exactly one unit longer with the caret right after it.
    static bool undoOne(WarmupView& view, const Snapshot& since);
    // The text a held key stands for when typed plainly; none for
    // shortcuts, control characters and function keys.
    static std::optional<QString> typedText(const Platform::KeyEvent& key);

private:
    Warmup(std::weak_ptr<WarmupView> view, double takenAt, Hooks hooks);
    void probe();
    void check(const Snapshot& snapshot);
    void finish(const QString& result);
    double now() const;

    std::weak_ptr<WarmupView> m_view;
    double m_takenAt;
    Hooks m_hooks;
    QList<Platform::KeyEvent> m_queue;
    int m_tries = 0;
    std::optional<double> m_started;
    bool m_finished = false;
    bool m_firstInView = false;
};

} // namespace PasteBox
