// The delegate's side of the bar coordination: what the coordinator may
// reach in the rest of the program, and the calls the rest of the program
// makes on resident mode through the delegate.
#include <QApplication>
#include <QKeyEvent>

#include "Platform/Platform.h"
#include "Platform/ScreenCapture.h"
#include "Zephlet/App/AppDelegate.h"
#include "Zephlet/App/DebugSwitches.h"
#include "Zephlet/Core/LaunchArguments.h"
#include "Zephlet/InputBar/InputPanel.h"
#include "Zephlet/Keys/KeyRouting.h"
#include "Zephlet/Views/Snapshot.h"
#include "Zephlet/PasteBox/PasteBox.h"
#include "Zephlet/PasteBox/PasteBoxPanel.h"
#include "Zephlet/PasteBox/PasteBoxSession.h"
#include "Zephlet/Screen/ScreenTranslator.h"
#include "Zephlet/Settings/Onboarding.h"
#include "Zephlet/Watch/WatchController.h"

BarCoordinator::Hooks AppDelegate::barHooks() {
    BarCoordinator::Hooks h;
    QPointer<AppDelegate> weak = this;
    h.syncToneHotKey = [weak] {
        if (weak) weak->syncToneHotKey();
    };
    h.toneHotKey = [weak]() -> std::optional<KeyCombo> {
        if (!weak || !weak->m_toneHotKey) return std::nullopt;
        const auto& current = weak->m_toneHotKey->current();
        if (!current || !current->ok) return std::nullopt;
        return current->combo;
    };
    h.toneMenuOpen = [weak] { return weak && weak->m_toneMenuOpen; };
    h.watchPickerOpen = [] { return WatchController::pickerOpen; };
    h.ownWindowActive = [weak] {
        if (!weak) return false;
        // The paste box is the chat input's stand-in, also while it keeps
        // the keyboard out of sight as the chat window moves.
        const QWidget* active = QApplication::activeWindow();
        const QWidget* box = weak->m_pasteSession ? weak->m_pasteSession->panelIfMade() : nullptr;
        return active && active != weak->m_panel.data() && active != box;
    };
    // The first-run window finishes on the first fill.
    h.filled = [](const QString& method) { Onboarding::shared().filled(method); };
    h.statusMenuChanged = [weak] {
        if (weak && weak->m_statusMenu) weak->m_statusMenu->refresh();
    };
    h.notice = [weak](const QString& text, const QString& snapshotName) {
        if (weak) weak->m_notice.show(text, snapshotName);
    };
    h.saveState = [weak](const QString& name) {
        if (weak) Snapshot::saveState(name, weak->m_panel);
    };
    h.saveWindow = [weak](const QString& name, double after) {
        if (weak) Snapshot::save(weak->m_panel, name, after);
    };
    h.snapshotActive = Snapshot::isActive;
    // The paste box's hooks reach its session, gone before the bar.
    auto session = [weak]() -> PasteBoxSession* { return weak ? weak->m_pasteSession.get() : nullptr; };
    h.pasteBoxMeasured = [session] {
        PasteBoxSession* s = session();
        return s && s->paste().measured.has_value();
    };
    h.pasteBoxReturning = [session] {
        PasteBoxSession* s = session();
        return s && s->paste().keyBeforeMove && !s->pasteBoxVisible();
    };
    h.pasteBoxShown = [session] {
        PasteBoxSession* s = session();
        return s && s->pasteBoxVisible();
    };
    h.hasPasteBoxProfile = [](const QString& bundleID) {
        return PasteBox::profile(bundleID, true) || PasteBox::profile(bundleID, false);
    };
    h.pasteBoxKey = [session] {
        PasteBoxSession* s = session();
        return s && s->pasteBoxKey();
    };
    h.leavePasteBox = [session](const QString& why) {
        if (PasteBoxSession* s = session()) s->leavePasteBox(why);
    };
    // Every field gets the two-layer bar; only the debug switch
    // "--paste-box" gives the chat applications with a profile the box.
    h.pasteBoxArmed = [session](const Filler::Target& target) {
        PasteBoxSession* s = session();
        if (!s) return;
        const bool chat = target.app && target.app->bundleID &&
                          (PasteBox::profile(*target.app->bundleID, true) || PasteBox::profile(*target.app->bundleID, false));
        s->pasteBoxArmed(target, chat && DebugSwitches::armsPasteBox(LaunchArguments::current()));
    };
    h.pasteBoxCollapse = [session] {
        if (PasteBoxSession* s = session()) s->pasteBoxCollapse();
    };
    h.pasteBoxTyping = [session] {
        PasteBoxSession* s = session();
        return s && s->pasteBoxTyping();
    };
    h.pasteBoxTakeKeyboard = [session] {
        PasteBoxSession* s = session();
        if (!s || !s->panelIfMade()) return;
        s->panelIfMade()->takeKeyboard();
        s->panelIfMade()->startWarmup();
    };
    h.pasteBoxDeliver = [session](const Platform::KeyEvent& key) {
        PasteBoxSession* s = session();
        if (!s || !s->panelIfMade()) return false;
        std::unique_ptr<QKeyEvent> event = KeyRouting::barEvent(key);
        if (!event) return false;
        // Sent, not posted: keys the window system hands the box from now
        // on must come after these.
        QCoreApplication::sendEvent(&s->panelIfMade()->textView(), event.get());
        return true;
    };
    h.pasteBoxTakeFailed = [session](const std::vector<Platform::KeyEvent>& keys) {
        if (PasteBoxSession* s = session()) s->pasteBoxTakeFailed(keys);
    };
    h.revealPasteBox = [session](const QString& reason) {
        PasteBoxSession* s = session();
        return s && s->revealPasteBox(reason);
    };
    h.returnPassedToApp = [session](qint32 pid) {
        if (PasteBoxSession* s = session()) s->returnPassedToApp(pid);
    };
    h.pasteBoxCommit = [session](const QString& text) {
        PasteBoxSession* s = session();
        return s && s->pasteBoxCommit(text);
    };
    return h;
}

void AppDelegate::setResident(bool on) { m_bar->setResident(on); }

std::optional<Filler::Target> AppDelegate::evaluate(Resident::Trigger trigger) { return m_bar->evaluate(trigger); }

AppDelegate::HotKeyAction AppDelegate::hotKeyAction() const { return m_bar->hotKeyAction(); }

void AppDelegate::toggle() { m_bar->toggle(); }

void AppDelegate::hide() { m_bar->hide(); }

void AppDelegate::reveal(const QString& reason) { m_bar->reveal(reason); }

void AppDelegate::collapse(const QString& reason) { m_bar->collapse(reason); }

void AppDelegate::refreshLook() { m_bar->refreshLook(); }

void AppDelegate::syncKeyState() { m_bar->syncKeyState(); }

void AppDelegate::commit(const QString& text) { m_bar->commit(text); }

void AppDelegate::passReturn() { m_bar->passReturn(); }

void AppDelegate::screenHintClicked() { m_bar->screenHintClicked(); }

void AppDelegate::resumeResidentAtLaunch() {
    // A launch that follows a screen-capture grant says so in its log; the
    // mark is read once, whatever the answer.
    const bool afterGrant = Platform::consumeJustGranted(ScreenTranslator::permissionRequestStore(),
                                                         ScreenTranslator::secondsSince1970(),
                                                         Platform::permissions().canCaptureScreen());
    m_bar->resumeResidentAtLaunch(m_residentWasOnAtLaunch, afterGrant);
}

void AppDelegate::autoEnableResidentForOnboarding() { m_bar->autoEnableResidentForOnboarding(); }

void AppDelegate::setUpKeyTap() { m_bar->setUpKeyTap(); }

void AppDelegate::sleepBrowserAccessibility(const QString& reason) { m_bar->sleepBrowserAccessibility(reason); }
