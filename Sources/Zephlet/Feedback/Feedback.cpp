#include "Zephlet/Feedback/Feedback.h"

#include <QAbstractButton>
#include <QDesktopServices>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <memory>

#include "Platform/Pasteboard.h"
#include "Platform/Platform.h"
#include "Zephlet/Core/BundleInfo.h"
#include "Zephlet/Core/Localized.h"
#include "Zephlet/Feedback/MailDraft.h"
#include "Zephlet/Feedback/MailHandler.h"
#include "Zephlet/Views/InterfaceDirection.h"
#include "Zephlet/Views/Snapshot.h"
#include "Zephlet/Views/WindowFront.h"

namespace Feedback {

namespace {

Hooks& hooks() {
    static Hooks h;
    return h;
}

QString webMailName() {
    return BundleInfo::value(BundleInfo::kMailComposeName).value_or(QStringLiteral("Gmail"));
}

QString sendWith(const QString& name) {
    // "&" would mark a mnemonic on a button.
    QString shown = name;
    shown.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return tr_("Settings", "feedback.sendWith", "用“%@”发送").replace(QStringLiteral("%@"), InterfaceDirection::isolate(shown));
}

QString buttonText(const Choice& choice) {
    switch (choice.kind) {
    case Choice::Kind::mailApp:
    case Choice::Kind::webMail: return sendWith(choice.name);
    case Choice::Kind::copyAddress: return tr_("Settings", "feedback.copyAddress", "复制地址");
    case Choice::Kind::cancel: return tr_("Settings", "feedback.cancel", "取消");
    }
    return {};
}

int ask(QMessageBox& box) {
    if (hooks().ask) return hooks().ask(box);
    QTimer::singleShot(0, &box, [&box] { WindowFront::bringForward(&box); });
    // Without an endpoint, the alert is what a feedback snapshot shows.
    Snapshot::save(&box, QStringLiteral("feedback"), 1.0);
    box.exec();
    return int(box.buttons().indexOf(box.clickedButton()));
}

// Qt's opener answers true as soon as xdg-open starts, also when xdg-open
// then finds no program for the address; without one named by the desktop
// no draft can open, and the user's text must not be taken as sent.
bool open(const QUrl& url) {
    const bool handled = hooks().handles ? hooks().handles(url.scheme()) : MailHandler::handles(url.scheme());
    if (!handled) return false;
    if (hooks().open) return hooks().open(url);
    return QDesktopServices::openUrl(url);
}

void putOnClipboard(const QString& text) {
    Platform::Pasteboard& board = Platform::pasteboards().general();
    board.clearContents();
    board.setString(text);
}

} // namespace

void setHooksForTesting(Hooks h) { hooks() = std::move(h); }

QList<Choice> choices(const std::optional<QString>& mailApp) {
    QList<Choice> out;
    if (mailApp) out.append({Choice::Kind::mailApp, *mailApp});
    if (BundleInfo::value(BundleInfo::kMailComposeURL)) out.append({Choice::Kind::webMail, webMailName()});
    out.append({Choice::Kind::copyAddress, {}});
    out.append({Choice::Kind::cancel, {}});
    return out;
}

QMessageBox* alert(const QList<Choice>& list) {
    auto* box = new QMessageBox;
    box->setTextFormat(Qt::PlainText);
    box->setIcon(QMessageBox::NoIcon);
    box->setWindowTitle(tr_("Settings", "feedback.title", "发送反馈"));
    box->setText(tr_("Settings", "feedback.title", "发送反馈"));
    box->setInformativeText(MailDraft::supportAddress().value_or(QString()));
    for (qsizetype i = 0; i < list.size(); ++i) {
        const Choice& choice = list.at(i);
        auto* button = new QPushButton(buttonText(choice), box);
        // One role for all, so the buttons keep the list's order (the box
        // groups buttons by role); Escape is named below.
        box->addButton(button, QMessageBox::ActionRole);
        if (i == 0) box->setDefaultButton(button);
        if (choice.kind == Choice::Kind::cancel) box->setEscapeButton(button);
    }
    return box;
}

Result show(const QString& message) {
    const MailDraft::Header header = MailDraft::Header::current();
    const std::optional<QString> address = MailDraft::supportAddress();
    std::optional<QString> mailApp = hooks().mailApp ? hooks().mailApp() : MailHandler::defaultName();
    const QList<Choice> list = choices(mailApp);
    std::unique_ptr<QMessageBox> box(alert(list));
    const int index = ask(*box);
    box.reset();
    Result result;
    if (index < 0 || index >= list.size()) return result;
    const Choice choice = list.at(index);
    result.choice = choice;
    if (choice.kind == Choice::Kind::cancel) return result;
    if (choice.kind == Choice::Kind::copyAddress) {
        if (address) putOnClipboard(*address);
        return result;
    }
    const QString prefix = choice.kind == Choice::Kind::mailApp
                               ? MailDraft::mailtoPrefix(address.value_or(QString()))
                               : MailDraft::composePrefix(BundleInfo::value(BundleInfo::kMailComposeURL).value_or(QString()),
                                                          address.value_or(QString()));
    const MailDraft::Draft draft = MailDraft::make(prefix, header, message);
    if (draft.shortened) putOnClipboard(message);
    result.draftOpened = open(QUrl(draft.url, QUrl::StrictMode));
    if (!result.draftOpened) {
        // Say so rather than close the form as if the draft had opened, and
        // keep the text where any mail program can take it.
        if (!message.isEmpty()) putOnClipboard(message);
        QMessageBox failed;
        failed.setTextFormat(Qt::PlainText);
        failed.setIcon(QMessageBox::Warning);
        failed.setWindowTitle(tr_("Settings", "feedback.title", "发送反馈"));
        failed.setText(message.isEmpty()
                           ? tr_("Settings", "feedback.mail.openFailed", "没能打开邮件草稿。写好的内容还在，可以复制地址后自己发送。")
                           : tr_("Settings", "feedback.mail.openFailedCopied",
                                 "没能打开邮件草稿。写好的内容已复制到剪贴板，可以粘贴到发往下面地址的邮件里。"));
        failed.setInformativeText(address.value_or(QString()));
        failed.addButton(tr_("Settings", "feedback.ok", "好"), QMessageBox::AcceptRole);
        ask(failed);
    }
    return result;
}

} // namespace Feedback
