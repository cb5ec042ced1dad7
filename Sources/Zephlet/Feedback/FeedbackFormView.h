#pragma once

#include <QWidget>

#include <functional>

class FeedbackEditor;
class FeedbackFormModel;
class QLabel;
class QLineEdit;
class QPushButton;
class WarningText;

// The feedback form, 480 px wide: the message editor, the reply address
// with its note or the bad-address warning, what is attached, the
// too-long warning, the status row, and use-mail, Cancel and Send
// (Ctrl+Return). Follows its model. Views only.
class FeedbackFormView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 480;

    FeedbackFormView(FeedbackFormModel* model, QWidget* parent = nullptr);

    std::function<void()> send;
    std::function<void()> useMail;
    std::function<void()> cancel;

    FeedbackEditor* editor() const { return m_editor; }
    QLineEdit* emailField() const { return m_email; }
    QPushButton* sendButton() const { return m_send; }
    QPushButton* useMailButton() const { return m_useMail; }
    QPushButton* cancelButton() const { return m_cancel; }
    WarningText* badEmail() const { return m_badEmail; }
    WarningText* tooLong() const { return m_tooLong; }
    WarningText* failed() const { return m_failed; }
    QLabel* sending() const { return m_sending; }
    QWidget* sent() const { return m_sent; }
    QLabel* summary() const { return m_summary; }

    // "最多 5,000 字，现在 5,001 字。…" in the current locale's digits.
    static QString tooLongText(qsizetype length);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void follow();

    FeedbackFormModel* m_model;
    FeedbackEditor* m_editor;
    QLineEdit* m_email;
    QLabel* m_emailNote;
    WarningText* m_badEmail;
    QLabel* m_summary;
    WarningText* m_tooLong;
    QLabel* m_sending;
    QWidget* m_sent;
    WarningText* m_failed;
    QPushButton* m_useMail;
    QPushButton* m_cancel;
    QPushButton* m_send;
};
