#pragma once

#include <QLabel>
#include <QString>
#include <QWidget>

// Small widgets the dialog pages share. Views only.

// A warning line: an orange warning triangle and the text in the secondary
// colour, wrapping over as many lines as it needs, in the caption font.
class WarningText : public QWidget {
public:
    explicit WarningText(const QString& text, QWidget* parent = nullptr);
    void setText(const QString& text);
    QString text() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    void restyle();
    QLabel* m_icon;
    QLabel* m_text;
};

// The label of an indented sub-row: secondary colour, 16 px in from the
// leading edge.
class SubRowLabel : public QLabel {
public:
    explicit SubRowLabel(const QString& text, QWidget* parent = nullptr);

protected:
    void changeEvent(QEvent* event) override;

private:
    void restyle();
};
