#pragma once

#include <QDialog>

#include "Zephlet/Settings/GlossaryPageModel.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class WarningText;

// The sheet in which one glossary entry is added or edited: a window-modal
// dialog 420 px wide over the settings window. It edits its own copy of
// the model's draft; Confirm (Return, also from the fields) saves through
// the model and is enabled only for terms the glossary takes; Cancel
// (Escape) drops the draft. The keep switch greys the target but keeps
// its text. Closes when the model's draft goes.
class GlossaryEntrySheet : public QDialog {
    Q_OBJECT
public:
    static constexpr int kWidth = 420;

    GlossaryEntrySheet(GlossaryPageModel* model, const GlossaryDraft& draft, QWidget* parent = nullptr);

    const GlossaryDraft& workingCopy() const { return m_draft; }
    QLineEdit* sourceField() const { return m_source; }
    QLineEdit* targetField() const { return m_target; }
    QCheckBox* keepSwitch() const { return m_keep; }
    QLabel* languageLine() const { return m_language; }
    WarningText* duplicateWarning() const { return m_duplicate; }
    QPushButton* confirmButton() const { return m_confirm; }
    QPushButton* cancelButton() const { return m_cancel; }
    // Says how many hidden characters were taken out of what was typed or
    // pasted.
    QLabel* cleanedNote() const { return m_cleanedNote; }

    // Whether the working copy may be saved (the model's cleaning rules).
    static bool canConfirm(const GlossaryDraft& draft);

protected:
    void reject() override;
    void accept() override;

private:
    void follow();
    // The field's text without controls or direction overrides, put back
    // into the field when any were there (the caret kept in its place).
    QString takeClean(QLineEdit* field, const QString& text);

    GlossaryPageModel* m_model;
    GlossaryDraft m_draft;
    QLabel* m_title;
    QLineEdit* m_source;
    QLineEdit* m_target;
    QLabel* m_language;
    QCheckBox* m_keep;
    WarningText* m_duplicate;
    QWidget* m_notice;
    QPushButton* m_cancel;
    QPushButton* m_confirm;
    QLabel* m_cleanedNote;
    qsizetype m_cleanedCount = 0;
};
