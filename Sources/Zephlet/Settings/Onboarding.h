#pragma once

#include <QPointer>
#include <QString>

#include <functional>

class QWidget;
class QLabel;
class QPushButton;

// The first-run window. Stand-in until onboarding arrives: it walks through
// its steps (try it, Accessibility, ready) with their titles and buttons,
// without the try-it translation.
class Onboarding {
public:
    enum class Step { tryTranslate, accessibility, ready, done };

    static Onboarding& shared();
    static QString name(Step step);

    // Run when the first run completes.
    std::function<void()> onReady = [] {};

    // Shows the window unless the first run is complete and Accessibility
    // is trusted.
    void startIfNeeded();
    // Shows the window at `step`.
    void show(Step step);

    QWidget* window() const { return m_window; }
    Step step() const { return m_step; }

private:
    void build();
    void go(Step step);
    void finish();

    QPointer<QWidget> m_window;
    QLabel* m_title = nullptr;
    QLabel* m_body = nullptr;
    QPushButton* m_later = nullptr;
    QPushButton* m_next = nullptr;
    Step m_step = Step::tryTranslate;
};
