// Placing the box's text into the chat application's own input, and
// sending it: the keyboard goes back to the chat window (or its input is
// clicked), the text is pasted through the clipboard, the pixels of the
// input tell whether it landed, and a send presses Return and waits for the
// input to clear. One busy operation at a time, each with its generation
// and a 5 s watchdog, so a late continuation knows it is stale.
#include "Zephlet/PasteBox/PasteBoxSession.h"

#include <QGuiApplication>
#include <QPointer>

#include "Foundation/Async.h"
#include "Platform/Platform.h"
#include "Platform/SyntheticPointer.h"
#include "Zephlet/Bar/BarCoordinator.h"
#include "Zephlet/Bar/SingleLineMode.h"
#include "Zephlet/Core/Localized.h"
#include "Zephlet/Core/Log.h"
#include "Zephlet/InputBar/InputModel.h"
#include "Zephlet/InputBar/InputPanel.h"
#include "Zephlet/Keys/Filler.h"
#include "Zephlet/Keys/KeyTap.h"
#include "Zephlet/PasteBox/PasteBoxLanding.h"
#include "Zephlet/PasteBox/PasteBoxPanel.h"
#include "Zephlet/PasteBox/PasteBoxWindows.h"

namespace {

// Seconds a busy operation may run before its watchdog reports failure. A send arms two in turn,
// one up to the landing and one for the clearing, so it can last close to 10 s.
constexpr double kWatchdog = 5.0;
// Time between giving up the keyboard and checking that it really left the box. Pasting at once
// could put the text back into the box.
constexpr double kPause = 0.05;
// Upper limit on waiting for a translation before placePasteText places what it has.
constexpr double kTranslationWait = 0.6;
// The pointer goes back 30 ms after the click, which is still inside the 50 ms pause placeNow
// waits before it goes on.
constexpr double kWarpBack = 0.03;
constexpr double kAfterSendButton = 0.6;

// Entries already in the first argument win, and detail only adds keys that are absent. With ms in
// both, the first one's ms is logged.
Log::Fields withDetail(Log::Fields fields, const Log::Fields& detail) {
    for (auto it = detail.begin(); it != detail.end(); ++it)
        if (!fields.contains(it.key())) fields.insert(it.key(), it.value());
    return fields;
}

// The baseline ink of a box over a draft, captured once more when the first
// capture fails; nothing over an empty input.
Task<std::optional<int>> baseline(PasteBox::Box box, PasteBox::Profile profile, bool* missing) {
    *missing = false;
    // A null result has two meanings, told apart by the flag. Over an empty input it is a valid
    // answer and missing stays false, while over a draft it means the pixels could not be read.
    if (box.empty) co_return std::nullopt;
    for (int attempt = 0; attempt < 2; ++attempt)
        if (const auto ink = co_await PasteBox::appBoxInk(box.textArea, profile)) co_return ink;
    *missing = true;
    // Both captures failed. Callers give up here before they touch the clipboard.
    co_return std::nullopt;
}

} // namespace

QString PasteBoxSession::name(PasteSend outcome) {
    switch (outcome) {
    case PasteSend::sent: return QStringLiteral("sent");
    case PasteSend::notEmpty: return QStringLiteral("not_empty");
    case PasteSend::keyboard: return QStringLiteral("keyboard");
    case PasteSend::notLanded: return QStringLiteral("not_landed");
    case PasteSend::watchdog: return QStringLiteral("watchdog");
    }
    // Reached only by a value outside the enumerators, which then logs as an empty reason.
    return {};
}

// Starts a new generation and returns it, and the caller compares it after every wait. From
// busyGen 7 this returns 8. If the timer fires, the count moves to 9 and a continuation still
// holding 8 stops. Arming again has the same effect on the previous timer and its continuations.
int PasteBoxSession::armPasteWatchdog(std::function<void()> fire) {
    const int generation = ++m_paste.busyGen;
    m_paste.watchdog.cancel();
    QPointer<PasteBoxSession> weak = this;
    m_paste.watchdog = Platform::scheduler().after(kWatchdog, [weak, generation, fire = std::move(fire)] {
        if (!weak || weak->m_paste.busyGen != generation) return;
        // The count moves on before fire() runs, because fire() finishes the operation. A
        // coroutine still waiting would otherwise finish it a second time and undo the state of
        // whatever started since.
        ++weak->m_paste.busyGen;
        Log::event(QStringLiteral("pastebox_watchdog"), {{QStringLiteral("app"), weak->pasteAppName()}});
        fire();
    });
    return generation;
}

// Leaves allowsKey false, so that the box cannot take the keyboard back during the hand-over.
// Whoever calls this has to set it true again, as handBack, placeDone and pasteSent do.
void PasteBoxSession::releasePasteBoxKey() {
    if (!m_pasteBox) return;
    m_pasteBox->allowsKey = false;
    // On X11 the keyboard belongs to a window: the chat window is asked to
    // take it back.
    const std::optional<qint32> pid = m_paste.pid;
    m_pasteBox->releaseKeyboard([pid] {
        if (pid) Platform::workspace().requestActivation(*pid);
    });
}

// With the keyboard already elsewhere, the continuation runs at once, before this returns.
// Otherwise it runs 50 ms later, and is dropped if the session has gone by then.
void PasteBoxSession::handBack(std::function<void()> then) {
    if (!pasteBoxKey()) return then();
    releasePasteBoxKey();
    QPointer<PasteBoxSession> weak = this;
    Platform::scheduler().after(kPause, [weak, then = std::move(then)] {
        if (!weak) return;
        // Restored before the continuation, which may want to show or focus the box again.
        if (weak->m_pasteBox) weak->m_pasteBox->allowsKey = true;
        then();
    });
}

// Gives a key typed in the box to the chat application. The repost waits for handBack, since a key
// sent while the box still holds the keyboard would come straight back to it.
void PasteBoxSession::passKeyToApp(const Platform::KeyEvent& key, bool changesAppBox) {
    QPointer<PasteBoxSession> weak = this;
    handBack([weak, key, changesAppBox] {
        if (!weak) return;
        // The key is about to alter the chat's own input, so the measurement stops describing it.
        // Raising measureGen also discards a measurement still under way, which would bring the
        // box back over the changed input.
        if (changesAppBox) {
            if (weak->m_pasteBox) weak->m_pasteBox->hide();
            weak->m_paste.measured.reset();
            ++weak->m_paste.measureGen;
            weak->pasteLook(false);
        }
        // The key as the user typed it: its own key code and state.
        KeyTap::repostTagged(key);
        weak->refreshLook();
    });
}

// Gives the chat's input the keyboard by clicking it, for when the box has no keyboard to hand
// back. True means the click was issued, not that the input has focus, and placeNow checks again
// after its pause.
bool PasteBoxSession::focusAppBox(const QRectF& area, const QRectF& windowFrame, qint32 pid) {
    if (Platform::screens().screens().isEmpty()) return false;
    // The middle of the box as measured is only right while the window
    // stands where it stood.
    const std::optional<quint32> window = PasteBox::matchWindow(PasteBox::windows(), pid, windowFrame);
    if (!window || !PasteBox::standsAt(*window, windowFrame)) return false;
    const QPointF pointer = Platform::screens().pointerLocation();
    Platform::syntheticPointer().click(area.center());
    // Moved back after a delay, so that the click is dealt with where it was made before the
    // pointer leaves.
    Platform::scheduler().after(kWarpBack, [pointer] { Platform::syntheticPointer().warp(pointer); });
    return true;
}

// Works out which text to place, then hands over to placeNow. The continuation gets false at once,
// with nothing logged, when no input is measured or another operation is busy. Once busy is set,
// the end of the operation has to clear it, whichever way it ends.
void PasteBoxSession::placePasteText(const QString& why, bool translate, std::function<void(bool)> then) {
    if (!m_paste.measured || m_bar->busy()) return then(false);
    const double start = Platform::clock().monotonic();
    m_bar->setBusy(true);
    m_bar->syncKeyState();
    QPointer<PasteBoxSession> weak = this;
    // On timeout the pending translation is dropped along with its timer. An answer arriving later
    // finds no callback and cannot place text that was already reported as failed.
    armPasteWatchdog([weak, why, start, then] {
        if (!weak) return;
        weak->m_paste.pendingPlace = nullptr;
        weak->m_paste.pendingWork.cancel();
        weak->placeDone(false, why, start, {{QStringLiteral("why_failed"), QStringLiteral("watchdog")}}, then);
    });
    PasteBoxTextView& view = m_pasteBox->textView();
    // A composition still open is ended before the settled text is read and before the keyboard
    // changes hands.
    if (view.composing()) QGuiApplication::inputMethod()->reset();
    const QString settled = m_pasteBox->settledText();
    const bool translated = std::holds_alternative<PasteBox::Flow::Translated>(m_paste.flow.stage);
    // Waiting makes sense only for text that has something to translate and is not a translation
    // already. Blank or translated text goes straight to placeNow.
    if (translate && !translated && !settled.trimmed().isEmpty()) {
        m_paste.pendingPlace = [weak, why, start, then](const QString& text) {
            if (weak) weak->placeNow(text, why, start, then);
        };
        // After 0.6 s the callback is taken out of pendingPlace before it is called, so it cannot
        // run again. If the model's translation is current it is used, joined by afterDraft;
        // otherwise the settled text goes in as typed.
        m_paste.pendingWork = Platform::scheduler().after(kTranslationWait, [weak, start, settled] {
            if (!weak || !weak->m_paste.pendingPlace) return;
            auto place = std::exchange(weak->m_paste.pendingPlace, nullptr);
            Log::event(QStringLiteral("pastebox_place_wait"),
                       {{QStringLiteral("why"), QStringLiteral("timeout")}, {QStringLiteral("ms"), Log::ms(start)}});
            place(weak->m_model.translationIsCurrent() ? weak->afterDraft(settled, weak->m_model.translation())
                                                       : settled);
        });
        // Called last, when the callback and its timer are both in place, so whatever commit()
        // sets off finds them there.
        m_model.commit();
        return;
    }
    placeNow(settled, why, start, std::move(then));
}

// Takes the text to the chat's input and ends in placeDone, apart from the early exit just below.
// It arms no watchdog of its own: the generation read here is the one placePasteText started.
void PasteBoxSession::placeNow(const QString& text, const QString& why, double start, std::function<void(bool)> then) {
    const int generation = m_paste.busyGen;
    // The chat left the front or the measurement was dropped while the translation was awaited.
    // Neither box nor bar has been changed yet, so only the busy state is undone, and the text
    // stays in the box.
    if (!m_paste.measured || !PasteBox::frontIs(m_paste.measured->box.pid)) {
        m_bar->setBusy(false);
        m_bar->syncKeyState();
        m_paste.watchdog.cancel();
        Log::event(QStringLiteral("pastebox_handoff"), {{QStringLiteral("what"), why},
                                                         {QStringLiteral("placed"), QStringLiteral("failed")},
                                                         {QStringLiteral("why_failed"), QStringLiteral("gone")},
                                                         {QStringLiteral("ms"), Log::ms(start)}});
        syncMouseZone();
        then(false);
        m_bar->flushHeldKeys();
        return;
    }
    // A copy, because m_paste.measured can be reset while the steps below wait.
    const PasteBoxState::Measured measured = *m_paste.measured;
    m_bar->single().clearUndo();
    m_model.reset();
    if (m_panel) m_panel->orderOut();
    // The box lies over the very input focusAppBox clicks, so it must let mouse events through
    // before that click. placeDone turns this off again.
    m_pasteBox->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    if (pasteBoxKey()) {
        releasePasteBoxKey();
    } else if (!focusAppBox(measured.box.textArea, measured.box.windowFrame, measured.box.pid)) {
        // The window moved or went since it was measured: a click would
        // land somewhere else.
        return placeDone(false, why, start, {{QStringLiteral("why_failed"), QStringLiteral("moved")}}, std::move(then));
    }
    QPointer<PasteBoxSession> weak = this;
    Platform::scheduler().after(kPause, [weak, generation, measured, text, why, start, then = std::move(then)] {
        if (!weak || weak->m_paste.busyGen != generation) return;
        // Both conditions decide where the paste keystroke goes. If the box still has the
        // keyboard, or another application is in front, the text would end up there.
        if (weak->pasteBoxKey() || !PasteBox::frontIs(measured.box.pid))
            return weak->placeDone(false, why, start, {{QStringLiteral("why_failed"), QStringLiteral("keyboard")}}, then);
        // Everything is passed as a parameter rather than captured. A coroutine keeps its own
        // copies of its parameters, but captures live in the lambda object, which is gone once
        // this statement ends.
        detach([](QPointer<PasteBoxSession> weak, int generation, PasteBoxState::Measured measured, QString text,
                  QString why, double start, std::function<void(bool)> then) -> Task<void> {
            bool missing = false;
            const std::optional<int> before = co_await baseline(measured.box, measured.profile, &missing);
            if (!weak) co_return;
            // Repeated after each wait. A different generation means the operation was already
            // finished by its watchdog, so this one only logs and leaves the bar and the box
            // alone.
            if (weak->m_paste.busyGen != generation) {
                Log::event(QStringLiteral("pastebox_late"), {{QStringLiteral("what"), why}});
                co_return;
            }
            if (!PasteBox::frontIs(measured.box.pid))
                co_return weak->placeDone(false, why, start, {{QStringLiteral("why_failed"), QStringLiteral("switched")}}, then);
            if (missing)
                co_return weak->placeDone(false, why, start, {{QStringLiteral("why_failed"), QStringLiteral("no_baseline")},
                                                              {QStringLiteral("landed_ms"), QStringLiteral("-")}},
                                          then);
            // A window that moved since it was measured shows its input
            // elsewhere: nothing here could tell where the paste went.
            const Log::Fields moved{{QStringLiteral("why_failed"), QStringLiteral("moved")},
                                    {QStringLiteral("landed_ms"), QStringLiteral("-")}};
            if (!PasteBox::windowStands(measured.box)) co_return weak->placeDone(false, why, start, moved, then);
            // Read before the paste goes out. Read after it, a quick fetch by the chat would
            // already be in the number and could not be noticed as new.
            const std::optional<qint64> fetched = PasteBox::fetchesBy(measured.box.pid);
            Filler::pasteKeepingClipboard(text, [](Filler::PasteResult) {});
            const std::optional<QString> landed = co_await PasteBox::waitLanded(
                measured.box, measured.profile, before, PasteBox::kLandingWithin, fetched);
            if (!weak) co_return;
            if (weak->m_paste.busyGen != generation) {
                Log::event(QStringLiteral("pastebox_late"), {{QStringLiteral("what"), why}});
                co_return;
            }
            // Tells a paste that failed to show from one whose window moved meanwhile. A landing
            // that was seen counts even if the window has moved since.
            if (!landed && !PasteBox::windowStands(measured.box)) co_return weak->placeDone(false, why, start, moved, then);
            weak->placeDone(landed.has_value(), why, start,
                            {{QStringLiteral("landed_ms"), landed.value_or(QStringLiteral("-"))}}, then);
        }(weak, generation, measured, text, why, start, then));
    });
}

// Ends a placing once placeNow has begun to change the box, and also when the watchdog fires. The
// busy flag, mouse setting and allowsKey are restored first, for success and failure alike.
void PasteBoxSession::placeDone(bool placed, const QString& why, double start, const Log::Fields& detail,
                            std::function<void(bool)> then) {
    m_bar->setBusy(false);
    m_bar->syncKeyState();
    m_paste.watchdog.cancel();
    m_pasteBox->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    m_pasteBox->allowsKey = true;
    Log::event(QStringLiteral("pastebox_handoff"),
               withDetail({{QStringLiteral("what"), why},
                           {QStringLiteral("placed"), placed ? QStringLiteral("yes") : QStringLiteral("failed")},
                           {QStringLiteral("ms"), Log::ms(start)},
                           {QStringLiteral("app"), pasteAppName()}},
                          detail));
    if (placed) {
        m_paste.flow.stage = PasteBox::Flow::Empty{};
        // The chat's input now holds the placed text, so the measurement of it is out of date, and
        // so is one still running.
        m_paste.measured.reset();
        ++m_paste.measureGen;
        pasteLook(false);
        QPointer<PasteBoxPanel> box = m_pasteBox.get();
        // The text is cleared only when the fade has finished, so the box does not go blank while
        // it is still seen. The guarded pointer covers a panel destroyed in between.
        m_pasteBox->fadeOut([box] {
            if (box) box->setText(QString());
        });
        refreshLook();
        // pasteRemeasure ignores mouse releases for one second from this moment.
        m_paste.placedAt = Platform::clock().monotonic();
        then(true);
        // Keys held back while busy go out after the continuation, so they follow what it does.
        m_bar->flushHeldKeys();
        if (why == PasteBox::name(PasteBox::Handoff::sendButton)) {
            QPointer<PasteBoxSession> weak = this;
            Platform::scheduler().after(kAfterSendButton, [weak] {
                if (weak) weak->remeasureIfFellBack();
            });
        }
        return;
    }
    // The text is still in the box. It gets the keyboard back only while the chat is in front, so
    // that it does not pull the user out of another application.
    if (pasteBoxVisible() && PasteBox::frontIs(m_paste.pid)) m_pasteBox->takeKeyboard();
    // placeNow emptied the model, and this fills it again from the box and brings back the bar.
    if (pasteBoxVisible()) pasteTextChanged();
    m_model.setNotice(tr_("PasteBox", "pastebox.placeFailed", "没确认放进去，字还在框里，看一眼再试"));
    then(false);
    m_bar->flushHeldKeys();
}

// Looks at the chat's input again some time after a hand-over to its send button. Each check
// stands for something that may have changed in those 0.6 s: another operation, a new measurement,
// another application in front, or text typed in the bar.
void PasteBoxSession::remeasureIfFellBack() {
    if (!m_bar->resident() || !m_bar->armed() || m_bar->busy() || m_paste.measured || pasteBoxVisible() || !m_paste.pid)
        return;
    const Filler::Target target = m_bar->target();
    if (!target.app || target.app->pid != *m_paste.pid) return;
    const auto front = Platform::workspace().frontmostApplication();
    if (!front || front->pid != *m_paste.pid) return;
    if (m_panel && m_panel->isKey()) return;
    if (m_model.hasText()) return;
    // Asked for as automatic, so an input that still holds text is left uncovered.
    measurePasteBox(target, false, std::nullopt, true);
}

// Pastes the box's text, waits until it shows in the chat's input, presses Return, then waits for
// the input to clear. Every ending after this first check goes through pasteSent, and the outcome
// decides whether the box keeps its text.
void PasteBoxSession::sendPasteBox(const Platform::KeyEvent& key) {
    if (!m_paste.measured) return;
    const QString text = pasteBoxText();
    const double start = Platform::clock().monotonic();
    m_bar->setBusy(true);
    m_bar->syncKeyState();
    QPointer<PasteBoxSession> weak = this;
    // This watchdog covers the time before Return is pressed, so its outcome leaves the text in
    // the box.
    const int generation = armPasteWatchdog([weak, start] {
        if (weak) weak->pasteSent(PasteSend::watchdog, start, {});
    });
    m_bar->single().clearUndo();
    m_model.reset();
    if (m_panel) m_panel->orderOut();
    // Return goes out as the user pressed it, with their modifiers.
    Platform::KeyEvent ret = key;
    ret.type = Platform::KeyEvent::Type::keyDown;
    // Sent as one fresh press, even if the event handed in was an automatic repeat.
    ret.isRepeat = false;
    m_pasteBox->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    releasePasteBoxKey();
    const PasteBoxState::Measured measured = *m_paste.measured;
    Platform::scheduler().after(kPause, [weak, generation, measured, text, start, ret] {
        if (!weak || weak->m_paste.busyGen != generation) return;
        if (weak->pasteBoxKey() || !PasteBox::frontIs(measured.box.pid))
            return weak->pasteSent(PasteSend::keyboard, start, {});
        detach([](QPointer<PasteBoxSession> weak, int generation, PasteBoxState::Measured measured, QString text,
                  double start, Platform::KeyEvent ret) -> Task<void> {
            auto late = [&] {
                Log::event(QStringLiteral("pastebox_late"), {{QStringLiteral("what"), QStringLiteral("send")}});
            };
            bool missing = false;
            const std::optional<int> before = co_await baseline(measured.box, measured.profile, &missing);
            if (!weak) co_return;
            if (weak->m_paste.busyGen != generation) co_return late();
            if (!PasteBox::frontIs(measured.box.pid)) co_return weak->pasteSent(PasteSend::keyboard, start, {});
            // Over a draft that could not be read before the paste, nothing
            // could tell the paste apart: it is not sent blind.
            if (missing) co_return weak->pasteSent(PasteSend::notLanded, start, {});
            // Nor into a window that moved: its input is no longer under
            // the area the landing check looks at.
            if (!PasteBox::windowStands(measured.box)) co_return weak->pasteSent(PasteSend::notLanded, start, {});
            const std::optional<qint64> fetched = PasteBox::fetchesBy(measured.box.pid);
            Filler::pasteKeepingClipboard(text, [](Filler::PasteResult) {});
            const std::optional<QString> landed = co_await PasteBox::waitLanded(
                measured.box, measured.profile, before, PasteBox::kLandingWithin, fetched);
            if (!weak) co_return;
            if (weak->m_paste.busyGen != generation) co_return late();
            // Return is pressed only after the text was seen to land. Otherwise it could send an
            // older draft, or nothing.
            if (!landed) co_return weak->pasteSent(PasteSend::notLanded, start, {});
            KeyTap::repostTagged(ret);
            // From here the message may be on its way, so the timeout changes its meaning to
            // notEmpty, and the box drops its text instead of offering it for a second send.
            // Arming also starts a new generation: if the first was 12, the checks below compare
            // with 13.
            const int second = weak->armPasteWatchdog([weak, start] {
                if (weak) weak->pasteSent(PasteSend::notEmpty, start, {});
            });
            const double returned = Platform::clock().monotonic();
            const std::optional<QString> cleared =
                co_await PasteBox::waitCleared(measured.box, measured.profile, returned, PasteBox::kClearWithin);
            if (!weak) co_return;
            if (weak->m_paste.busyGen != second) co_return late();
            weak->pasteSent(cleared ? PasteSend::sent : PasteSend::notEmpty, start,
                            {{QStringLiteral("landed_ms"), *landed},
                             {QStringLiteral("cleared_ms"), cleared.value_or(QStringLiteral("-"))}});
        }(weak, generation, measured, text, start, ret));
    });
}

// Ends a send. For sent and notEmpty, Return went out and the text is dropped. For keyboard,
// notLanded and watchdog it did not, and the text stays for another try.
void PasteBoxSession::pasteSent(PasteSend outcome, double start, const Log::Fields& detail) {
    m_bar->setBusy(false);
    m_bar->syncKeyState();
    m_paste.watchdog.cancel();
    m_pasteBox->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    m_pasteBox->allowsKey = true;
    const QString event = outcome == PasteSend::sent ? QStringLiteral("pastebox_sent") : QStringLiteral("pastebox_send_failed");
    Log::event(event, withDetail({{QStringLiteral("why"), name(outcome)},
                                  {QStringLiteral("ms"), Log::ms(start)},
                                  {QStringLiteral("app"), pasteAppName()}},
                                 detail));
    const Filler::Target target = m_bar->target();
    if (outcome == PasteSend::notEmpty && m_paste.measured) {
        // The message went, yet the input never looked empty after it. A
        // stored calibration whose colours the chat no longer draws does
        // exactly that: its real caret reads as typed text, so every later
        // send ends the same way and no measurement sees the input empty
        // to learn better. It goes; the measurement below learns afresh,
        // and a chat that merely kept its text costs only that relearning.
        const PasteBox::Profile& profile = m_paste.measured->profile;
        m_paste.measurer->forget(profile.bundleID, profile.dark);
    }
    if (outcome == PasteSend::sent || outcome == PasteSend::notEmpty) {
        m_paste.flow.stage = PasteBox::Flow::Empty{};
        m_pasteBox->setText(QString());
        // With the chat still in front, the box stays open for the next message. The input is
        // measured again, since its shape may differ once it is empty.
        if (outcome == PasteSend::sent && m_bar->resident() && PasteBox::frontIs(m_paste.pid)) {
            m_pasteBox->takeKeyboard();
            m_pasteBox->startWarmup();
            measurePasteBox(target, false, std::nullopt, false);
        } else {
            m_pasteBox->hide();
            // Runs after the box is hidden and the calibration forgotten, so it starts from the
            // plain profile. Being automatic, it does not cover an input that kept its text.
            if (outcome == PasteSend::notEmpty) measurePasteBox(target, true, std::nullopt, true);
        }
        refreshLook();
        m_bar->flushHeldKeys();
        return;
    }
    const auto* placing = std::get_if<PasteBox::Flow::Placing>(&m_paste.flow.stage);
    // The new stage is built in full, with the source copied, before the assignment replaces the
    // Placing that the pointer refers to. As Translated, the kept text is not fed to the model as
    // new source.
    m_paste.flow.stage = PasteBox::Flow::Translated{placing ? placing->source : QString(), Platform::clock().now()};
    if (PasteBox::frontIs(m_paste.pid)) m_pasteBox->takeKeyboard();
    m_bar->flushHeldKeys();
}
