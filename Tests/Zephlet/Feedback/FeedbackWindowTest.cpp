/*
 * Drives the feedback form through its controller, with stubs for sending and for opening a mail
 * draft. make() hands the controller those stubs; bodies and mailed record what reached them,
 * while accepted and mailOpens choose their answers. A click only starts a send, so
 * time().runPending() has to run before the outcome is looked at. A form that ended is gone once
 * its deferred delete has been sent.
 */
#include "Zephlet/Feedback/FeedbackWindow.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "Support/LogRecorder.h"
#include "Support/SimTest.h"
#include "Support/StatsSink.h"
#include "Zephlet/Core/BundleInfo.h"
#include "Zephlet/Feedback/FeedbackEditor.h"
#include "Zephlet/Feedback/FeedbackFormView.h"
#include "Zephlet/Views/DialogWindow.h"
#include "Zephlet/Views/PageWidgets.h"

namespace {

// A coroutine, because a send has to return a Task; the answer is copied in when the send is made.
Task<bool> answer(bool accepted) { co_return accepted; }

class FeedbackWindowTest : public SimTest {
protected:
    void TearDown() override {
        BundleInfo::clearOverrides();
        SimTest::TearDown();
    }
    // A controller whose sends answer `accepted` and whose mail fall-back
    // records its message and answers `mailOpens`.
    std::unique_ptr<FeedbackWindow> make(bool endpoint = true) {
        // The stubs hold the fixture's this, so a controller must not outlive the fixture; the
        // tests keep theirs as locals.
        return std::make_unique<FeedbackWindow>(
            [this, endpoint]() -> std::optional<FeedbackFormModel::Send> {
                if (!endpoint) return std::nullopt;
                return FeedbackFormModel::Send([this](QByteArray body) {
                    bodies.append(body);
                    // Read at each send and not when the controller is made, as mailOpens is at
                    // each draft.
                    return answer(accepted);
                });
            },
            [] { return QString(); },
            [](QWidget* window) { window->show(); },
            [this](const QString& message) {
                mailed.append(message);
                return mailOpens;
            });
    }
    void type(FeedbackFormView* form, const QString& text) {
        // Replaces the whole text. The events are run afterwards so that the buttons have caught
        // up before a test looks at them.
        form->editor()->setPlainText(text);
        QApplication::processEvents();
    }

    bool accepted = true;
    bool mailOpens = false;
    QList<QByteArray> bodies;
    QStringList mailed;
    LogRecorder log;
};

TEST_F(FeedbackWindowTest, WithoutAnEndpointTheMailFallBackRunsAtOnce) {
    auto controller = make(false);
    controller->show();
    EXPECT_FALSE(controller->window());
    // A list with one empty string, not an empty list: the fall-back ran exactly once and had no
    // text to carry over.
    EXPECT_EQ(mailed, QStringList{QString()});
    EXPECT_EQ(log.count("feedback_form_shown"), 0);
}

TEST_F(FeedbackWindowTest, APlainHttpEndpointElsewhereIsNoEndpoint) {
    StatsSink sink;
    BundleInfo::setOverride(BundleInfo::kFeedbackURL, QStringLiteral("http://feedback.example.com/v1"));
    // The endpoint supplier is left empty and the address is set in the bundle instead, so that
    // the rule against plain http is tried through the controller itself.
    FeedbackWindow controller({}, {}, [](QWidget* w) { w->show(); }, [this](const QString& m) {
        mailed.append(m);
        return false;
    });
    controller.show();
    EXPECT_FALSE(controller.window());
    EXPECT_EQ(mailed.size(), 1);
    EXPECT_TRUE(sink.requests().isEmpty());
}

TEST_F(FeedbackWindowTest, SendingClosesTheFormAMomentAfterItWasAccepted) {
    auto controller = make();
    controller->show();
    controller->show(); // brings the open form forward only
    EXPECT_EQ(log.count("feedback_form_shown"), 1);
    FeedbackFormView* form = controller->form();
    ASSERT_TRUE(form);
    EXPECT_EQ(form->width(), 480);
    EXPECT_FALSE(form->sendButton()->isEnabled());
    type(form, "  \n\n ");
    EXPECT_FALSE(form->sendButton()->isEnabled()) << "blank messages are not sent";

    type(form, "\n  Crash on start  \n");
    form->emailField()->setText("  Me@Example.COM ");
    // Qt emits textEdited for the user's typing but not for setText, so the tests emit it by hand
    // to make the form take the address.
    Q_EMIT form->emailField()->textEdited(form->emailField()->text());
    ASSERT_TRUE(form->sendButton()->isEnabled());
    form->sendButton()->click();
    time().runPending();
    ASSERT_EQ(bodies.size(), 1);
    EXPECT_TRUE(bodies[0].contains(R"("email":"me@example.com")"));
    EXPECT_TRUE(bodies[0].contains(R"("message":"Crash on start")"));
    EXPECT_TRUE(form->sent()->isVisibleTo(form));
    EXPECT_FALSE(form->sendButton()->isEnabled());

    // The sent note stays readable for a while: the form is still there 1.1 s after the send and
    // has closed by 1.3 s.
    time().advance(1.1);
    EXPECT_TRUE(controller->window());
    time().advance(0.2);
    // The window is deleted later, not on closing, so the pending deletes are sent by hand before
    // the controller is asked for it.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(controller->window());

    // From here on form points at a deleted view; the new one has to be fetched from the
    // controller.
    controller->show();
    ASSERT_TRUE(controller->form());
    EXPECT_TRUE(controller->form()->editor()->toPlainText().isEmpty()) << "the next form is a fresh one";
}

TEST_F(FeedbackWindowTest, ABadAddressStopsTheSendUntilItIsEdited) {
    auto controller = make();
    controller->show();
    FeedbackFormView* form = controller->form();
    type(form, "hello");
    // U+202E is an invisible character that turns the reading direction, so the address can look
    // different from what it is. It has to count as bad.
    form->emailField()->setText("me@exa\u202Emple.com");
    Q_EMIT form->emailField()->textEdited(form->emailField()->text());
    form->sendButton()->click();
    time().runPending();
    EXPECT_TRUE(bodies.isEmpty());
    EXPECT_TRUE(form->badEmail()->isVisibleTo(form));
    EXPECT_TRUE(form->sendButton()->isEnabled()) << "a bad address does not disable Send";
    form->emailField()->setText("me@example.com");
    // The edit alone takes the warning away, without another click on Send.
    Q_EMIT form->emailField()->textEdited(form->emailField()->text());
    EXPECT_FALSE(form->badEmail()->isVisibleTo(form));
}

TEST_F(FeedbackWindowTest, AFailedSendOffersMailAndKeepsTheText) {
    accepted = false;
    auto controller = make();
    controller->show();
    FeedbackFormView* form = controller->form();
    EXPECT_FALSE(form->useMailButton()->isVisibleTo(form));
    // The outer spaces and the last line break are there to tell the trimmed message, which goes
    // to mail, from the editor's own text.
    type(form, "  line one\nline two  \n");
    // Ctrl+Return from inside the editor sends.
    controller->window()->activateWindow();
    form->editor()->setFocus();
    QApplication::processEvents();
    QTest::keyClick(form->editor(), Qt::Key_Return, Qt::ControlModifier);
    time().runPending();
    ASSERT_EQ(bodies.size(), 1);
    EXPECT_FALSE(form->editor()->toPlainText().endsWith("\n\n")) << "Ctrl+Return types no line";
    EXPECT_TRUE(form->failed()->isVisibleTo(form));
    EXPECT_TRUE(form->useMailButton()->isVisibleTo(form));
    EXPECT_TRUE(form->sendButton()->isEnabled()) << "the user may try again";

    // A draft that did not open keeps the form with its text.
    form->useMailButton()->click();
    EXPECT_EQ(mailed, QStringList{"line one\nline two"});
    EXPECT_EQ(log.count("feedback_mail_fallback"), 1);
    ASSERT_TRUE(controller->window());
    // Compared untrimmed: the failed send, the key press and the draft that did not open have all
    // left the user's text as it was.
    EXPECT_EQ(form->editor()->toPlainText(), "  line one\nline two  \n");
    // One that opened ends the form.
    mailOpens = true;
    form->useMailButton()->click();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(controller->window());
}

TEST_F(FeedbackWindowTest, ATooLongMessageDisablesSendAndOffersMail) {
    auto controller = make();
    controller->show();
    FeedbackFormView* form = controller->form();
    // 5002 characters as typed but 5000 once trimmed, so the limit is judged on the trimmed
    // message; 5001 letters are one too many.
    type(form, QString(5000, QChar('a')) + "\n\n");
    EXPECT_TRUE(form->sendButton()->isEnabled());
    EXPECT_FALSE(form->tooLong()->isVisibleTo(form));
    type(form, QString(5001, QChar('a')));
    EXPECT_FALSE(form->sendButton()->isEnabled());
    EXPECT_TRUE(form->tooLong()->isVisibleTo(form));
    EXPECT_TRUE(form->tooLong()->text().contains(FeedbackFormView::tooLongText(5001)));
    EXPECT_TRUE(form->useMailButton()->isVisibleTo(form));
}

TEST_F(FeedbackWindowTest, ACompositionHidesThePlaceholderAndIsNeverReplaced) {
    auto controller = make();
    controller->show();
    FeedbackFormView* form = controller->form();
    FeedbackEditor* editor = form->editor();
    EXPECT_TRUE(editor->placeholderShown());
    // Carries preedit text and no commit string, as an input method does while the user is still
    // composing.
    QInputMethodEvent compose(QStringLiteral("ni"), {});
    QApplication::sendEvent(editor, &compose);
    EXPECT_TRUE(editor->composing());
    EXPECT_FALSE(editor->placeholderShown());
    // The model changing meanwhile does not break the composition.
    controller->model()->setMessage(QStringLiteral("other"));
    EXPECT_TRUE(editor->composing());
    EXPECT_NE(editor->toPlainText(), "other");
    // A commit string with empty preedit text ends the composition.
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("你"));
    QApplication::sendEvent(editor, &commit);
    QApplication::processEvents();
    EXPECT_FALSE(editor->composing());
    // Model and editor have to agree again afterwards; apart from the committed character, the
    // test leaves open what the text is.
    EXPECT_EQ(controller->model()->message(), editor->toPlainText());
    EXPECT_TRUE(editor->toPlainText().contains(QStringLiteral("你")));

    // Tab leaves the editor without typing a tab.
    editor->setFocus();
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    QApplication::sendEvent(editor, &tab);
    EXPECT_FALSE(editor->toPlainText().contains(QLatin1Char('\t')));
}

} // namespace
