#pragma once

#include <QWidget>

class OnboardingModel;
class QLabel;
class QLineEdit;
class QPushButton;
class QBoxLayout;
class QStackedWidget;
class StepDots;
class WaitingLabel;
class EqualWidthHStack;

// The first-run window's content: the hero, the try-it page or the
// accessibility page, and the footer (Later, the step dots, Next or Done).
// Shown again from the model on each of its changes.
class OnboardingView final : public QWidget {
public:
    explicit OnboardingView(OnboardingModel& model, QWidget* parent = nullptr);

    // Reads the model again.
    void refresh();

    QLineEdit* sampleField() const { return m_sample; }
    QLabel* output() const { return m_output; }
    QPushButton* translateButton() const { return m_translate; }
    QPushButton* downloadButton() const { return m_download; }
    QPushButton* openButton() const { return m_open; }
    QPushButton* nextButton() const { return m_next; }
    QPushButton* laterButton() const { return m_later; }
    QLabel* title() const { return m_title; }
    StepDots* dots() const { return m_dots; }
    QWidget* analyticsRow() const { return m_analytics; }
    WaitingLabel* waiting() const { return m_waiting; }
    QWidget* readyBlock() const { return m_ready; }
    QLabel* missingLine() const { return m_missing; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* makeTryPage();
    QWidget* makeAccessPage();
    void layOutAnalytics();

    OnboardingModel& m_model;
    bool m_openedSettings = false;
    QLabel* m_icon = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_notice = nullptr;
    QStackedWidget* m_pages = nullptr;
    QWidget* m_onlineQuestion = nullptr;
    QLineEdit* m_sample = nullptr;
    QPushButton* m_translate = nullptr;
    QLabel* m_output = nullptr;
    QPushButton* m_download = nullptr;
    QLabel* m_targetName = nullptr;
    QWidget* m_analytics = nullptr;
    QBoxLayout* m_analyticsLayout = nullptr;
    QLabel* m_analyticsQuestion = nullptr;
    QPushButton* m_yes = nullptr;
    QPushButton* m_no = nullptr;
    QPushButton* m_open = nullptr;
    QLabel* m_missing = nullptr;
    WaitingLabel* m_waiting = nullptr;
    QWidget* m_ready = nullptr;
    QLabel* m_readyHint = nullptr;
    QPushButton* m_later = nullptr;
    StepDots* m_dots = nullptr;
    QPushButton* m_next = nullptr;
};
