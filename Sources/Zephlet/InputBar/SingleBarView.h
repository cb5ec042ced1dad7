#pragma once

#include <QWidget>

struct BarShown;
class BarLine;
class HintLine;
class InputModel;
class QLabel;

// The bar's one-line look, shown instead of the two-layer bar while the
// model's singleLayer is on (the single-line mode, the paste box's one-line
// look). It has no field: the model's source comes from outside. It shows
// the translation (or a single-line note, or the language pair), the
// back-translation, the status line and the key hint.
class SingleBarView final : public QWidget {
public:
    explicit SingleBarView(InputModel& model, QWidget* parent = nullptr);

    void display(const BarShown& shown);
    // What the main line shows now (tests).
    QString mainText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int naturalWidth() const;

    QLabel* m_arrow;
    BarLine* m_main;
    BarLine* m_back;
    BarLine* m_status;
    BarLine* m_pending;
    HintLine* m_hint;
};
