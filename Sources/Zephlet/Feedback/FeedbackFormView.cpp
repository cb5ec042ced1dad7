/*
 * Builds the feedback form and keeps its widgets in step with a FeedbackFormModel. User input goes
 * one way, from the editor and the address field into the model; the model's changed signal then
 * runs follow(), which rewrites visibility, warning texts and the Send button from the model's
 * state. Sending, switching to mail and cancelling are left to the callbacks the owner assigns, so
 * the form itself does no network work and closes nothing. Text still being composed with an input
 * method is held back until the composition ends.
 */
#include "Zephlet/Feedback/FeedbackFormView.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

#include "Zephlet/Core/Localized.h"
#include "Zephlet/Feedback/FeedbackEditor.h"
#include "Zephlet/Feedback/FeedbackFormModel.h"
#include "Zephlet/Feedback/FeedbackRequest.h"
#include "Zephlet/Settings/SettingsForm.h"
#include "Zephlet/Views/Appearance.h"
#include "Zephlet/Views/PageWidgets.h"
#include "Zephlet/Views/Symbol.h"

using Status = FeedbackFormModel::Status;

// Both numbers go through QLocale so that they carry the locale's digits and grouping, for example
// 5,000 and 5,001 in an English locale. The cast picks a definite toString overload for qsizetype.
QString FeedbackFormView::tooLongText(qsizetype length) {
    const QLocale locale;
    return tr_("Settings", "feedback.form.tooLong", "最多 %1 字，现在 %2 字。删短一点再发，或改用邮件发送。")
        .arg(locale.toString(FeedbackRequest::kMaxMessage), locale.toString(qlonglong(length)));
}

// The model is borrowed, not owned: the handlers below use it without a null check, so it must
// stay alive as long as the form can receive events. Widgets come first, connections next and
// follow() last, because follow() touches nearly every widget created here.
FeedbackFormView::FeedbackFormView(FeedbackFormModel* model, QWidget* parent) : QWidget(parent), m_model(model) {
    setFixedWidth(kWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(10);

    auto* frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("feedbackEditorFrame"));
    frame->setFrameShape(QFrame::StyledPanel);
    auto* frameLayout = new QVBoxLayout(frame);
    frameLayout->setContentsMargins(1, 1, 1, 1);
    m_editor = new FeedbackEditor(
        tr_("Settings", "feedback.form.placeholder", "遇到的问题、想要的功能，都可以写在这里。"), frame);
    frameLayout->addWidget(m_editor);
    frame->setFixedHeight(160);
    column->addWidget(frame);

    auto* emailRow = new QHBoxLayout;
    emailRow->setSpacing(8);
    const QString emailLabel = tr_("Settings", "feedback.form.email", "回复邮箱（可选）");
    auto* label = new QLabel(emailLabel, this);
    m_email = new QLineEdit(this);
    m_email->setAccessibleName(emailLabel);
    m_email->setPlaceholderText(QStringLiteral("name@example.com"));
    m_email->setText(model->email());
    label->setBuddy(m_email);
    emailRow->addWidget(label);
    emailRow->addWidget(m_email, 1);
    column->addLayout(emailRow);

    m_emailNote = SettingsForm::secondaryLabel(
        tr_("Settings", "feedback.form.emailNote", "填了邮箱，我们才能回复你；不填也能发。"), this);
    m_emailNote->setWordWrap(true);
    column->addWidget(m_emailNote);
    m_badEmail = new WarningText(tr_("Settings", "feedback.form.badEmail", "邮箱格式不对，核对一下。"), this);
    column->addWidget(m_badEmail);
    // Read once, at construction; follow() does not refresh this line.
    m_summary = SettingsForm::secondaryLabel(model->info().summary(), this);
    m_summary->setWordWrap(true);
    column->addWidget(m_summary);
    // Starts without text because the message names the current count; follow() fills it in when
    // the model reports the text as too long.
    m_tooLong = new WarningText(QString(), this);
    column->addWidget(m_tooLong);

    m_sending = new QLabel(tr_("Settings", "feedback.form.sending", "正在发送…"), this);
    m_sending->setTextFormat(Qt::PlainText);
    column->addWidget(m_sending);
    m_sent = new QWidget(this);
    auto* sentRow = new QHBoxLayout(m_sent);
    sentRow->setContentsMargins(0, 0, 0, 0);
    sentRow->setSpacing(6);
    auto* check = new QLabel(m_sent);
    check->setPixmap(Symbol::pixmap(QStringLiteral("checkmark.circle"), QColor(0x34, 0xc7, 0x59), 14,
                                    devicePixelRatioF()));
    sentRow->addWidget(check);
    sentRow->addWidget(new QLabel(tr_("Settings", "feedback.form.sent", "已发送，谢谢。"), m_sent), 1);
    column->addWidget(m_sent);
    m_failed = new WarningText(
        tr_("Settings", "feedback.form.failed", "没发出去。可以改用邮件发送，写好的内容会带过去。"), this);
    column->addWidget(m_failed);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    m_useMail = new QPushButton(tr_("Settings", "feedback.form.useMail", "改用邮件发送…"), this);
    m_cancel = new QPushButton(tr_("Settings", "feedback.cancel", "取消"), this);
    m_send = new QPushButton(tr_("Settings", "feedback.form.send", "发送"), this);
    m_send->setDefault(true);
    // An auto-default button in a QDialog takes over the default role when it gets focus. Turning
    // that off for all three keeps Send the default while the user tabs through the row.
    for (QPushButton* b : {m_useMail, m_cancel, m_send})
        b->setAutoDefault(false);
    buttons->addWidget(m_useMail);
    buttons->addStretch(1);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_send);
    column->addSpacing(6);
    column->addLayout(buttons);

    // The callbacks are assigned after construction, so each handler tests its own at click time,
    // and an unset one makes the click do nothing. Send also asks the model again instead of
    // relying on the button's enabled state.
    connect(m_send, &QPushButton::clicked, this, [this] {
        if (send && m_model->canSend()) send();
    });
    connect(m_useMail, &QPushButton::clicked, this, [this] {
        if (useMail) useMail();
    });
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (cancel) cancel();
    });
    // Ctrl+Return sends, also from inside the editor.
    for (const QKeySequence& keys : {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)}) {
        // Qt reports the main Return key and the keypad Enter key as different codes, hence one
        // shortcut for each. Both go through click(), so they take the same path and checks as the
        // mouse.
        auto* shortcut = new QShortcut(keys, this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, m_send, [this] {
            if (m_send->isEnabled()) m_send->click();
        });
    }
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, m_cancel, &QPushButton::click);

    // While a composition is open the model keeps its previous message; the event filter below
    // delivers the text once the composition is over.
    connect(m_editor, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_editor->composing()) m_model->setMessage(m_editor->toPlainText());
    });
    // textEdited fires for the user's edits but not for setText(), so the setText() in follow()
    // does not feed back into the model.
    connect(m_email, &QLineEdit::textEdited, this, [this](const QString& text) { m_model->setEmail(text); });
    connect(model, &FeedbackFormModel::changed, this, [this] { follow(); });
    m_editor->installEventFilter(this);
    // Nothing has been hidden yet at this point; this first call sets the starting visibility and
    // the state of the Send button.
    follow();
}

// The filter sees the event before the editor has handled it, so composing() would still describe
// the old state here. Queuing the check runs it after the editor has processed the event, and with
// this form as context the call is dropped if the form is destroyed first. The event itself is
// passed on to the editor.
bool FeedbackFormView::eventFilter(QObject* watched, QEvent* event) {
    // A composition that ends hands its text to the model.
    if (watched == m_editor && event->type() == QEvent::InputMethod)
        QMetaObject::invokeMethod(
            this, [this] { if (!m_editor->composing()) m_model->setMessage(m_editor->toPlainText()); },
            Qt::QueuedConnection);
    return QWidget::eventFilter(watched, event);
}

void FeedbackFormView::follow() {
    const Status status = m_model->status();
    m_editor->follow(m_model->message());
    // setText() moves the cursor to the end and drops the selection. The comparison avoids that on
    // the change signals caused by the user's own typing.
    if (m_email->text() != m_model->email()) m_email->setText(m_model->email());
    m_badEmail->setVisible(status == Status::badEmail);
    // The note and the bad-address warning are opposites, so exactly one of them is shown at a
    // time.
    m_emailNote->setVisible(status != Status::badEmail);
    const bool tooLong = m_model->tooLong();
    if (tooLong) m_tooLong->setText(tooLongText(FeedbackRequest::length(m_model->message())));
    m_tooLong->setVisible(tooLong);
    m_sending->setVisible(status == Status::sending);
    m_sent->setVisible(status == Status::sent);
    m_failed->setVisible(status == Status::failed);
    // Mail is offered in the two cases where sending from here does not help: after a failed
    // attempt, and while the message is over the limit.
    m_useMail->setVisible(status == Status::failed || tooLong);
    m_send->setEnabled(m_model->canSend());
}
