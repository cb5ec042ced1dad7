#pragma once

#include <QPointer>

#include <functional>

class OnlineChoiceView;
class OnlineTranslation;
class Prefs;
class QWidget;

// The one-time question, asked before anything is ever sent online:
// translate online (recommended) or only on this device. The answer is the
// setting onlineTranslation, which starts undecided; closing the window
// without an answer leaves it undecided, so the question comes again at
// the next start.
class OnlineChoice {
public:
    // Absent arguments mean Prefs::shared() and OnlineTranslation::shared().
    explicit OnlineChoice(Prefs* prefs = nullptr, OnlineTranslation* online = nullptr);
    ~OnlineChoice();
    OnlineChoice(const OnlineChoice&) = delete;
    OnlineChoice& operator=(const OnlineChoice&) = delete;

    static OnlineChoice& shared();

    // Opens the window, or brings it forward when it is open. `then` runs
    // once when the window closes, chosen or not; a later call's `then`
    // replaces one still pending.
    void show(std::function<void()> then = [] {});

    QWidget* window() const { return m_window; }
    // The open window's content, or none.
    OnlineChoiceView* view() const;

    // The cards' action: stores the answer, logs it and closes the window.
    void choose(bool online);

private:
    void closed();
    void bringForward();

    Prefs* m_prefs;
    OnlineTranslation* m_online;
    QPointer<QWidget> m_window;
    OnlineChoiceView* m_view = nullptr; // valid while m_window is
    std::function<void()> m_then = [] {};
};
