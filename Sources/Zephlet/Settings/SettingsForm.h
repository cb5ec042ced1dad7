#pragma once

#include <QFrame>
#include <QString>
#include <QWidget>

class QLabel;
class QVBoxLayout;

// The grouped form of the settings pages: sections, each a header over a
// rounded box of rows with thin lines between them, 520 px wide.
namespace SettingsForm {

inline constexpr int kWidth = 520;

// A page: a column of sections with the form's margins.
QWidget* page(QWidget* parent = nullptr);
// Gives a page widget of its own class the page's width and column.
QVBoxLayout* setUpPage(QWidget* page, int spacing = 18);
// A plain column without margins on `widget` (rows inside a form row).
QVBoxLayout* column(QWidget* widget, int spacing);
QVBoxLayout* pageLayout(QWidget* page);

// A label in the secondary colour and a smaller style.
QLabel* secondaryLabel(const QString& text, QWidget* parent, bool caption = true);

} // namespace SettingsForm

class FormSection : public QWidget {
public:
    FormSection(const QString& header, QWidget* parent = nullptr);
    // Adds a row (a line is drawn above every row but the first).
    void addRow(QWidget* row);
    // A row of a title (with an optional note under it) and a content at
    // the trailing end.
    QWidget* addLabelledRow(const QString& title, const QString& note, QWidget* content);

private:
    QFrame* m_box;
    QVBoxLayout* m_rows;
    int m_count = 0;
};
