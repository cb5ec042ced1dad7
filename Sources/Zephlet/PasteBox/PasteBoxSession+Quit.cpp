// The quit hand-over: text typed into the paste box for the chat
// application goes into the chat application's input before the program
// ends, or, where it cannot, onto the clipboard with a notice.
#include "Zephlet/PasteBox/PasteBoxSession.h"

#include "Platform/Platform.h"
#include "Zephlet/Bar/BarCoordinator.h"
#include "Zephlet/Bar/SingleLineMode.h"
#include "Zephlet/Core/Log.h"
#include "Zephlet/InputBar/InputModel.h"
#include "Zephlet/InputBar/InputPanel.h"
#include "Zephlet/Keys/Filler.h"
#include "Zephlet/PasteBox/PasteBoxLanding.h"
#include "Zephlet/PasteBox/PasteBoxPanel.h"

namespace {

constexpr double kAfterRelease = 0.08;
constexpr double kPasteTime = 0.4;
constexpr double kFetchPoll = 0.05;
// How long the window system may take to give the chat window its keyboard
// back (seen past 80 ms on a busy desktop).
constexpr double kKeyboardBackCap = 1.5;

} // namespace

void PasteBoxSession::handOverAtQuit() {
    if (!m_paste.made || !m_pasteBox) return;
    const QString text = m_pasteBox->textView().toPlainText();
    // Whatever happens to the text here, the session ends with it: the
    // resident mode's own end as the program goes must not place or copy
    // the same text a second time.
    if (!m_paste.measured || text.trimmed().isEmpty()) {
        // Typed text in a box that lost its chat input would end with the
        // program.
        if (!text.trimmed().isEmpty()) copyLeftover(text);
        endPasteSession(false);
        return;
    }
    const bool canPaste = m_pasteBox->isVisible() && !m_bar->busy() && PasteBox::frontIs(m_paste.pid) &&
                          !Platform::screens().displayLost();
    if (!canPaste) {
        copyLeftover(text);
        endPasteSession(false);
        return;
    }
    // Nothing is measured again while the loop spins for the paste.
    if (m_paste.tracker) m_paste.tracker->stop();
    // The window system's word on who holds the keyboard: the toolkit may
    // still count the box out (a window that went and came back for a
    // move of the chat) while the keys go to it.
    if (Platform::workspace().keyboardIsOwn().value_or(m_pasteBox->hasKeyboard())) {
        releasePasteBoxKey();
        // The box goes for good: a hidden window holds no keyboard, and the
        // key routing stops sending keys its way.
        m_pasteBox->hide();
        syncMouseZone();
        spin(kAfterRelease);
        // The paste keystroke goes wherever the keyboard is: posted while
        // the box still holds it, it would land in the box itself and the
        // chat input would get nothing.
        // The window system's own answer where it has one: right after the
        // hand-back the toolkit believes the box lost the keyboard before
        // the server moved it.
        auto keyboardBack = [this] {
            const bool own = Platform::workspace().keyboardIsOwn().value_or(m_pasteBox->hasKeyboard());
            return !own && PasteBox::frontIs(m_paste.pid);
        };
        for (double waited = kAfterRelease; !keyboardBack() && waited < kKeyboardBackCap; waited += kFetchPoll)
            spin(kFetchPoll);
        if (!keyboardBack()) {
            Log::event(QStringLiteral("pastebox_handoff"), {{QStringLiteral("what"), QStringLiteral("quit")},
                                                            {QStringLiteral("placed"), QStringLiteral("failed")},
                                                            {QStringLiteral("why_failed"), QStringLiteral("keyboard")},
                                                            {QStringLiteral("app"), pasteAppName()}});
            copyLeftover(text);
            endPasteSession(false);
            return;
        }
    }
    pasteNow(text, m_paste.pid);
    Log::event(QStringLiteral("pastebox_handoff"), {{QStringLiteral("what"), QStringLiteral("quit")},
                                                     {QStringLiteral("placed"), QStringLiteral("unchecked")},
                                                     {QStringLiteral("app"), pasteAppName()}});
    endPasteSession(false);
}

void PasteBoxSession::pasteNow(const QString& text, std::optional<qint32> by) {
    Platform::Pasteboard& board = Platform::pasteboards().general();
    // The user's items, also when an earlier paste still holds them.
    const Platform::PasteboardItems saved = Filler::userItems();
    Platform::PasteboardContents item;
    item.insert(Platform::kPlainTextType, text.toUtf8());
    item.insert(Filler::transientType, QByteArray());
    board.setItems({item});
    const qint64 ours = board.changeCount();
    const std::optional<qint64> fetched = by ? board.fetchCountBy(*by) : std::nullopt;
    Filler::postPaste();
    spin(kPasteTime);
    // A chat application slow to fetch (a loaded machine) would otherwise
    // paste the user's own items, or nothing once the program is gone.
    for (double waited = kPasteTime; fetched && waited < Filler::kFetchCap; waited += kFetchPoll) {
        const std::optional<qint64> now = board.fetchCountBy(*by);
        if (!now || *now > *fetched) break;
        spin(kFetchPoll);
    }
    // Something the user copied meanwhile stays.
    if (board.changeCount() == ours) board.setItems(saved);
}

void PasteBoxSession::spin(double seconds) { Platform::scheduler().blockFor(seconds, true); }
