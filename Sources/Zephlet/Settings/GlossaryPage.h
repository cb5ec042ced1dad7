#pragma once

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include "Zephlet/Settings/GlossaryEntrySheet.h"

class GlossaryPageModel;
class GlossaryTable;
class Prefs;
class QLabel;
class QPushButton;
class WarningText;

// The glossary tab's page, a grouped form 520 px wide: what the glossary
// does, the count line and "添加…", the full notice when an add was
// refused, and the table (or the empty text) with its footer. Opens the
// entry sheet while the model has a draft and the delete confirmation
// while it has an entry to confirm. Views only.
class GlossaryPage : public QWidget {
    Q_OBJECT
public:
    explicit GlossaryPage(Prefs& prefs, QWidget* parent = nullptr);

    // The debug preview: opens the sheet of the settings window's glossary
    // page for a new entry that repeats the first stored term (so the
    // duplicate warning shows) and saves it as "glossary-sheet".
    static void previewSheet(QWidget* settingsWindow);

    GlossaryPageModel* model() const { return m_model; }
    GlossaryTable* table() const { return m_table; }
    QLabel* countLine() const { return m_count; }
    QPushButton* addButton() const { return m_add; }
    QWidget* notice() const { return m_notice; }
    // How many stored entries cannot be shown, when any.
    QLabel* unreadableLine() const { return m_unreadable; }
    // The entries whose hidden characters were removed when read.
    QLabel* cleanedLine() const { return m_cleaned; }
    // The warning that the last change could not be saved.
    WarningText* saveFailedWarning() const { return m_saveFailed; }
    QLabel* emptyText() const { return m_empty; }
    GlossaryEntrySheet* sheet() const { return m_sheet; }
    QMessageBox* confirmation() const { return m_confirm; }

private:
    void follow();
    void followDraft();
    void followDelete();

    GlossaryPageModel* m_model;
    QLabel* m_count;
    QPushButton* m_add;
    QWidget* m_notice;
    QWidget* m_noticeSection;
    QLabel* m_unreadable;
    QLabel* m_cleaned;
    WarningText* m_saveFailed;
    GlossaryTable* m_table;
    QLabel* m_empty;
    QPointer<GlossaryEntrySheet> m_sheet;
    QPointer<QMessageBox> m_confirm;
};
