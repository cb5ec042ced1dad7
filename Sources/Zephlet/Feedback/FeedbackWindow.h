#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

#include "Zephlet/Feedback/FeedbackFormModel.h"
#include "Zephlet/Feedback/FeedbackFormView.h"
#include "Zephlet/Views/DialogWindow.h"

class QWidget;

// The feedback window: the one entry point is FeedbackWindow::shared().show()
// (tray menu, settings, first run). With a feedback endpoint it opens the
// form (or brings the open one forward); without one it runs the mail
// fall-back directly. The window closes 1.2 s after a message was sent;
// the next show after any close is a fresh form. Main thread only.
class FeedbackWindow : public QObject {
    Q_OBJECT
public:
    static constexpr double kCloseAfterSent = 1.2;

    // Gives the form's send action, or none when there is no endpoint
    // (the default binds FeedbackService::fromBundle()).
    using Service = std::function<std::optional<FeedbackFormModel::Send>()>;
    using Prefill = std::function<QString()>;
    using Present = std::function<void(QWidget* window)>;
    // Runs the mail fall-back with the message; true when the form may
    // close (a draft was opened).
    using Mail = std::function<bool(const QString& message)>;

    static FeedbackWindow& shared();
    // Left-out actions take the defaults.
    explicit FeedbackWindow(Service service = {}, Prefill prefill = {}, Present present = {}, Mail mail = {});
    ~FeedbackWindow() override;

    void show();

    DialogWindow* window() const { return m_window; }
    FeedbackFormView* form() const { return m_form; }
    FeedbackFormModel* model() const { return m_model; }

private:
    void build(FeedbackFormModel::Send send);

    Service m_service;
    Prefill m_prefill;
    Present m_present;
    Mail m_mail;
    QPointer<DialogWindow> m_window;
    QPointer<FeedbackFormView> m_form;
    QPointer<FeedbackFormModel> m_model;
};
