#pragma once

#include <QPointer>

#include <functional>

class QWidget;

// The one-time question: translate online or only on this device. The
// answer is the setting onlineTranslation. Stand-in until the choice window
// arrives: the same question with plain buttons for the two cards.
class OnlineChoice {
public:
    static OnlineChoice& shared();

    // Opens the window, or brings it forward; `then` runs once when it
    // closes, chosen or not.
    void show(std::function<void()> then = [] {});

    QWidget* window() const { return m_window; }
    void choose(bool online);

private:
    void closed();
    QPointer<QWidget> m_window;
    std::function<void()> m_then = [] {};
};
