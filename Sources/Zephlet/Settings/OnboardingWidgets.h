#pragma once

#include <QLabel>
#include <QPixmap>
#include <QStringList>
#include <QWidget>

// The small pieces the first-run pages are built from.

// The step indicator: a wide accent capsule for the current step and small
// dots for the others.
class StepDots final : public QWidget {
public:
    explicit StepDots(int current, QWidget* parent = nullptr);
    static QStringList names();
    // Out of range: the nearest step.
    void setCurrent(int current);
    int current() const { return m_current; }
    QSize sizeHint() const override { return {18 + 6 + 7, 7}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_current = 0;
};

// A picture of where the desktop's accessibility support is switched on: a
// miniature settings window with its breadcrumb and this program's row
// switched on.
class AccessSettingsIllustration final : public QWidget {
public:
    explicit AccessSettingsIllustration(QWidget* parent = nullptr);
    // The settings pages on the way, in order.
    static QStringList path();
    static QString spokenLabel();
    QSize sizeHint() const override { return {460, 150}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A small turning arc, the waiting sign of the desktop's busy indicators.
// It turns only while shown.
class Spinner final : public QWidget {
public:
    explicit Spinner(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {16, 16}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    int m_timer = 0;
    int m_angle = 0;
};

// A waiting line: a spinner, then the text in the secondary colour.
class WaitingLabel final : public QWidget {
public:
    explicit WaitingLabel(const QString& text, QWidget* parent = nullptr);
    QLabel* label() const { return m_label; }
    Spinner* spinner() const { return m_spinner; }

private:
    Spinner* m_spinner;
    QLabel* m_label;
};

// The hero icon of a first-run page, 64 x 64: the program's icon, or the
// accessibility symbol in the accent colour on a tinted rounded square.
QPixmap heroIcon(bool accessibility, const QPalette& palette, qreal ratio);

// The rounded box around a page's content.
class OnboardingBox final : public QWidget {
public:
    explicit OnboardingBox(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
