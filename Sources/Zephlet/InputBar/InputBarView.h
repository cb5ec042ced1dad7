#pragma once

#include <QWidget>

class InputModel;
class QLabel;
class ToneBadge;

// The input bar's view: the typed text, its translation and the
// back-translation, with the tone badge while tones apply. Stand-in until
// the input bar arrives: it shows the model's texts.
class InputBarView final : public QWidget {
public:
    explicit InputBarView(InputModel& model, QWidget* parent = nullptr);

    ToneBadge* toneBadge() const { return m_badge; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void update_();
    void updateBadge();
    InputModel& m_model;
    QLabel* m_source;
    QLabel* m_translation;
    QLabel* m_back;
    ToneBadge* m_badge;
};
