/*
 * Owns the life of the feedback window: it picks between form and mail, builds the form with its
 * model, and wires the form's buttons to sending, mailing and closing. The window deletes itself
 * on close and takes form and model with it, so everything that may run later holds QPointers and
 * tests them. show() relies on the same effect, since a cleared window pointer means that a fresh
 * form is needed.
 */
#include "Zephlet/Views/InterfaceDirection.h"
#include "Zephlet/Feedback/FeedbackWindow.h"

#include <QVBoxLayout>

#include "Zephlet/Core/Localized.h"
#include "Zephlet/Core/Log.h"
#include "Zephlet/Feedback/Feedback.h"
#include "Zephlet/Feedback/FeedbackEditor.h"
#include "Zephlet/Feedback/FeedbackFormView.h"
#include "Zephlet/Feedback/FeedbackRequest.h"
#include "Zephlet/Feedback/FeedbackService.h"
#include "Zephlet/InputBar/InputModel.h"
#include "Zephlet/Views/DialogWindow.h"
#include "Zephlet/Views/Snapshot.h"
#include "Zephlet/Views/WindowFront.h"

namespace {

// Takes the service by value so that the copy lives in this coroutine's frame. send() is a member
// coroutine and uses its object until the reply arrives, by which time the model and its send
// action may be gone.
Task<bool> post(FeedbackService service, QByteArray body) { co_return co_await service.send(std::move(body)); }

std::optional<FeedbackFormModel::Send> bundleService() {
    const std::optional<FeedbackService> service = FeedbackService::fromBundle();
    if (!service) return std::nullopt;
    return FeedbackFormModel::Send([service = *service](QByteArray body) { return post(service, std::move(body)); });
}

void present(QWidget* window) {
    if (Snapshot::isActive())
        window->show();
    else
        WindowFront::bringForward(window);
}

bool mail(const QString& message) { return Feedback::show(message).draftOpened; }

// Sends, and closes the window a moment after the endpoint accepted.
Task<void> sendThenClose(QPointer<FeedbackFormModel> model, QPointer<DialogWindow> window) {
    // Each co_await may outlast the window, so the pointers are tested again after every one. A
    // send that did not reach the sent status leaves the window open.
    if (!model) co_return;
    co_await model->submit();
    if (!model || model->status() != FeedbackFormModel::Status::sent) co_return;
    try {
        // If the wait is cancelled, the exception is swallowed and the window closes at once.
        co_await sleepFor(FeedbackWindow::kCloseAfterSent);
    } catch (const Cancelled&) {
    }
    if (window) window->close();
}

} // namespace

FeedbackWindow& FeedbackWindow::shared() {
    // Created on first use and never deleted, so its destructor does not run at process exit.
    static FeedbackWindow* instance = new FeedbackWindow;
    return *instance;
}

// Empty functions are replaced by the defaults here, so the four members can be called without a
// check.
FeedbackWindow::FeedbackWindow(Service service, Prefill prefill, Present presentWindow, Mail mailFallback)
    : m_service(service ? std::move(service) : Service(&bundleService)),
      m_prefill(prefill ? std::move(prefill) : Prefill([] { return QString(); })),
      m_present(presentWindow ? std::move(presentWindow) : Present(&present)),
      m_mail(mailFallback ? std::move(mailFallback) : Mail(&mail)) {}

// The pointer is null if the window has already closed, and deleting null does nothing.
FeedbackWindow::~FeedbackWindow() { delete m_window; }

void FeedbackWindow::show() {
    if (m_window) {
        m_present(m_window);
        return;
    }
    // The service is asked anew whenever no window is open, before anything is built, so the mail
    // route never creates a form.
    const std::optional<FeedbackFormModel::Send> send = m_service();
    if (!send) {
        m_mail(QString());
        return;
    }
    build(*send);
    m_present(m_window);
    Log::event(QStringLiteral("feedback_form_shown"));
    Snapshot::save(m_window, QStringLiteral("feedback"), 1.0);
}

// The model is a child of the window and the form sits inside it, so closing the window destroys
// both and clears the three members set below.
void FeedbackWindow::build(FeedbackFormModel::Send send) {
    auto* window = new DialogWindow;
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(tr_("Settings", "feedback.title", "发送反馈"));
    window->setWindowFlag(Qt::WindowMinMaxButtonsHint, false);
    InterfaceDirection::apply(window);
    auto* model = new FeedbackFormModel(FeedbackInfo::current(), std::move(send), m_prefill(), window);
    auto* form = new FeedbackFormView(model, window);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    // Ties the window to the form's size hint, so it grows and shrinks as warnings and status rows
    // appear and disappear.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(form);
    window->setContentArea(form);

    const QPointer<DialogWindow> weakWindow(window);
    const QPointer<FeedbackFormModel> weakModel(model);
    form->send = [weakModel, weakWindow] { detach(sendThenClose(weakModel, weakWindow)); };
    form->cancel = [weakWindow] {
        if (weakWindow) weakWindow->close();
    };
    // Copied into the lambda so that the button does not depend on this object.
    Mail mailFallback = m_mail;
    form->useMail = [weakModel, weakWindow, mailFallback] {
        if (!weakModel) return;
        Log::event(QStringLiteral("feedback_mail_fallback"));
        // A draft that could not be opened was reported by the fall-back;
        // the form stays with its text.
        if (mailFallback(FeedbackRequest::trimmed(weakModel->message())) && weakWindow) weakWindow->close();
    };

    m_window = window;
    m_form = form;
    m_model = model;
    // The size is settled first so that centring works with the final dimensions.
    window->adjustSize();
    WindowFront::centre(window);
    form->editor()->setFocus();
}
