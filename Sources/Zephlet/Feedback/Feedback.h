#pragma once

#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class QMessageBox;

// The mail fall-back: an alert naming the support address that offers a
// draft in the default mail application, the web-mail compose page,
// copying the address, or cancelling. Views only; main thread.
namespace Feedback {

struct Choice {
    enum class Kind { mailApp, webMail, copyAddress, cancel };
    Kind kind = Kind::cancel;
    QString name; // the application's or service's name, for the two drafts
    bool operator==(const Choice&) const = default;
};

struct Result {
    std::optional<Choice> choice; // none when the alert ended without a button
    // A draft was chosen and opened: the form that asked may close. A draft
    // that could not be opened leaves the form open with its text, and puts
    // the text on the clipboard.
    bool draftOpened = false;
};

// The choices with the default mail application when there is one.
QList<Choice> choices(const std::optional<QString>& mailApp);
// The alert with one button per choice, in order; the first is the
// default and "取消" answers Escape. Names show as plain text.
QMessageBox* alert(const QList<Choice>& choices);
// Shows the alert for the message (the form's, trimmed; empty without a
// form) and acts on the answer.
Result show(const QString& message);

// Replaces the modal question (the chosen button's index, -1 for none),
// the desktop's opener, the mail-application lookup and the question
// whether any program opens a scheme; an empty member keeps the default.
// Tests only; reset with {}.
struct Hooks {
    std::function<int(QMessageBox& box)> ask;
    std::function<bool(const QUrl& url)> open;
    std::function<std::optional<QString>()> mailApp;
    std::function<bool(const QString& scheme)> handles;
};
void setHooksForTesting(Hooks hooks);

} // namespace Feedback
