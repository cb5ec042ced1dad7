#pragma once

#include <QWidget>

class InputModel;
class QLabel;

// The input bar's view: the typed text, its translation and the
// back-translation. Stand-in until the input bar arrives: it shows the
// model's texts.
class InputBarView final : public QWidget {
public:
    explicit InputBarView(InputModel& model, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void update_();
    InputModel& m_model;
    QLabel* m_source;
    QLabel* m_translation;
    QLabel* m_back;
};
