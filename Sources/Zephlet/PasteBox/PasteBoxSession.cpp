// The paste box's session: measuring the chat application's input box and
// laying the box over it, following the window, the bar's one-line look
// beside the box, revealing and collapsing, and ending the session.
#include "Zephlet/PasteBox/PasteBoxSession.h"

#include <QPointer>

#include "Foundation/Async.h"
#include "Platform/InputSources.h"
#include "Platform/Platform.h"
#include "Zephlet/Bar/BarCoordinator.h"
#include "Zephlet/Bar/SingleLineMode.h"
#include "Zephlet/Core/Localized.h"
#include "Zephlet/Core/Defaults.h"
#include "Zephlet/Core/Log.h"
#include "Zephlet/InputBar/InputModel.h"
#include "Zephlet/InputBar/InputPanel.h"
#include "Zephlet/Keys/Filler.h"
#include "Zephlet/Keys/KeyRouting.h"
#include "Zephlet/PasteBox/PasteBoxLanding.h"
#include "Zephlet/PasteBox/PasteBoxMeasurer.h"
#include "Zephlet/PasteBox/PasteBoxPanel.h"
#include "Zephlet/PasteBox/PasteBoxTracker.h"
#include "Zephlet/PasteBox/PasteBoxWindows.h"
#include "Zephlet/Views/NoticeHUD.h"

using PasteBox::chatLooksDark;

namespace {

// Seconds before a second look at an input that appeared to hold a draft.
constexpr double kDraftRetry = 2.0;
// Seconds after a placing during which a mouse release does not cause a measurement.
constexpr double kMouseUpAfterPlace = 1.0;

bool isEmptyStage(const PasteBox::Flow& flow) { return std::holds_alternative<PasteBox::Flow::Empty>(flow.stage); }

} // namespace

PasteBoxSession::PasteBoxSession(BarCoordinator& bar, InputModel& model, const QPointer<InputPanel>& panel)
    : m_bar(&bar), m_model(model), m_panel(panel) {}

// A unique_ptr clears itself before it deletes, so pasteBoxVisible() and pasteBoxKey() already
// answer false while the panel is being destroyed.
PasteBoxSession::~PasteBoxSession() {
    // The panel goes first: what it reports on its way out finds no box.
    m_pasteBox.reset();
}

// Creates the panel on first use, together with the measurer and the tracker. Code that needs
// either of those has to come through here first.
PasteBoxPanel& PasteBoxSession::pasteBox() {
    if (!m_pasteBox) m_pasteBox = makePasteBox();
    return *m_pasteBox;
}

void PasteBoxSession::refreshLook() { m_bar->refreshLook(); }

bool PasteBoxSession::pasteBoxVisible() const { return m_pasteBox && m_pasteBox->shown(); }

bool PasteBoxSession::pasteBoxKey() const { return m_pasteBox && m_pasteBox->hasKeyboard(); }

// The text as the view holds it now. Feeding the model and placing use settledText() instead,
// while a send pastes this one.
QString PasteBoxSession::pasteBoxText() const { return m_pasteBox ? m_pasteBox->textView().toPlainText() : QString(); }

// A missing application, a missing name and an empty name all give "unknown", so log entries have
// a value here.
QString PasteBoxSession::pasteAppName() const {
    const Filler::Target& target = m_bar->target();
    if (target.app && target.app->name && !target.app->name->isEmpty()) return *target.app->name;
    return QStringLiteral("unknown");
}

// The one place that tells the key tap's state where the box is: the state
// reads the box's visibility and key status, so a sync is all it needs.
void PasteBoxSession::syncMouseZone() { m_bar->syncKeyState(); }

// Builds the panel and connects it and the tracker to the session. The callbacks hold a guarded
// pointer, since they may be called when the session is no longer there.
std::unique_ptr<PasteBoxPanel> PasteBoxSession::makePasteBox() {
    // Stays set from now on, and tells pasteLost and the quit hand-over that a box may hold text.
    m_paste.made = true;
    if (!m_paste.measurer) m_paste.measurer = std::make_unique<PasteBoxMeasurer>(Defaults::standard());
    if (!m_paste.tracker) m_paste.tracker = std::make_unique<PasteBoxTracker>();
    auto box = std::make_unique<PasteBoxPanel>();
    QPointer<PasteBoxSession> weak = this;
    box->onTextChange = [weak] {
        if (weak) weak->pasteTextChanged();
    };
    box->onKeyChange = [weak] {
        if (weak) weak->pasteKeyChanged();
    };
    box->onWarmup = [weak](const QString& result, int tries, int ms) {
        Log::event(QStringLiteral("pastebox_ime_warm"), {{QStringLiteral("result"), result},
                                                          {QStringLiteral("tries"), QString::number(tries)},
                                                          {QStringLiteral("ms"), QString::number(ms)},
                                                          {QStringLiteral("app"), weak ? weak->pasteAppName() : QString()}});
    };
    box->onFirstKey = [](int lag, int sinceTake, bool composing) {
        // No source ID at all is counted as a plain keyboard layout, the same as an ID with the
        // layout prefix. Anything else is logged as one that composes.
        const QString source = Platform::inputSources().currentSourceID();
        const bool layout = source.isEmpty() || source.startsWith(Platform::kKeyboardLayoutPrefix);
        Log::event(QStringLiteral("pastebox_first_key"), {{QStringLiteral("lag_ms"), QString::number(lag)},
                                                           {QStringLiteral("since_take_ms"), QString::number(sinceTake)},
                                                           {QStringLiteral("composing"), Log::flag(composing)},
                                                           {QStringLiteral("ime"), layout ? QStringLiteral("layout")
                                                                                          : QStringLiteral("composes")}});
    };
    PasteBoxTextView& view = box->textView();
    // The result says whether the key was dealt with. A missing session or an event that cannot be
    // turned into a key event gives false.
    view.onHandoffKey = [weak](const QKeyEvent& event, PasteBox::Handoff why) {
        const auto key = KeyRouting::keyEventFrom(event);
        return weak && key && weak->pasteHandoffKey(*key, why);
    };
    view.onReturn = [weak](const QKeyEvent& event) {
        const auto key = KeyRouting::keyEventFrom(event);
        if (!weak) return false;
        if (!key) return true; // nothing to replay: consumed without effect
        return weak->pasteReturn(*key);
    };
    // No event comes with this callback, so a ready-made Escape key is passed on in its place.
    view.onEscape = [weak] {
        if (!weak) return false;
        return weak->pasteEscape(PasteBox::escapeKey());
    };
    m_paste.tracker->onMoveBegan = [weak] {
        if (weak) weak->pasteMoveBegan();
    };
    m_paste.tracker->onRemeasure = [weak](PasteBox::Remeasure why) {
        if (weak) weak->pasteRemeasure(why);
    };
    return box;
}

// Measures the chat's input in the background and continues in pasteMeasured or pasteLost. The
// retry flag allows one further look after a draft was found. The automatic flag marks a
// measurement the user did not ask for, which must not bring the box up over a draft. The hint is
// an optional point passed to the measurer.
void PasteBoxSession::measurePasteBox(const Filler::Target& target, bool retry, std::optional<QPointF> hint,
                                  bool automatic) {
    // A newer call makes the older one's result stale, so of several overlapping measurements only
    // the last can take effect.
    const int generation = ++m_paste.measureGen;
    // A box on screen keeps its measurement until the new one arrives. A hidden one loses it at
    // once, so revealPasteBox cannot use an outdated place.
    if (!pasteBoxVisible()) {
        m_paste.measured.reset();
        // The one-line bar sits beside the box, so without a box it has no place to be. The bar's
        // own single-line mode is left alone.
        if (!m_bar->singleActive() && m_model.singleLayer && m_panel && m_panel->isVisible()) m_panel->orderOut();
        pasteLook(false);
    }
    if (!target.app || !target.app->bundleID || !target.windowRect) return pasteLost(QStringLiteral("noWindow"), {});
    bool onScreen = false;
    for (const Platform::Screen& screen : Platform::screens().screens())
        if (screen.frame.intersects(*target.windowRect)) {
            onScreen = true;
            break;
        }
    // A window that touches no screen has no pixels to measure.
    if (!onScreen) return pasteLost(QStringLiteral("noWindow"), {});
    // The appearance is found first, because both the profile and its calibration are kept per
    // application and per light or dark look.
    const bool dark = chatLooksDark(*target.windowRect, target.app->pid);
    std::optional<PasteBox::Profile> profile = PasteBox::profile(*target.app->bundleID, dark);
    if (!profile) return pasteLost(QStringLiteral("noProfile"), {{QStringLiteral("dark"), Log::flag(dark)}});
    pasteBox(); // the measurer lives with the panel
    // Learned values are laid over the built-in profile, and the adjusted profile is the one
    // stored with the measurement and used by later checks.
    if (const auto calibration = m_paste.measurer->calibration(profile->bundleID, dark))
        profile = calibration->applied(*profile);
    const qint32 pid = target.app->pid;
    m_paste.pid = pid;
    const double start = Platform::clock().monotonic();
    // The measuring task is moved in as a parameter, along with copies of everything needed later.
    // The session is held by a guarded pointer, since it may end before the capture does.
    detach([](QPointer<PasteBoxSession> weak, Task<PasteBox::Measured> measuring, int generation, qint32 pid,
              PasteBox::Profile profile, bool retry, bool automatic, double start) -> Task<void> {
        const PasteBox::Measured result = co_await std::move(measuring);
        if (!weak) co_return;
        PasteBoxSession& self = *weak;
        const Filler::Target& now = self.m_bar->target();
        // The result counts only if no newer measurement began, the mode is still on and the bar
        // still points at the same process.
        if (self.m_paste.measureGen != generation || !self.m_bar->resident() || !now.app || now.app->pid != pid)
            co_return;
        if (const auto* box = std::get_if<PasteBox::Box>(&result)) {
            // The user has begun a message in the chat's own input, so the box does not come up
            // over it. Nothing is stored, and a later mouse release or activation can still ask
            // for a measurement.
            if (!self.pasteBoxVisible() && automatic && !box->empty)
                co_return self.pasteLost(QStringLiteral("draft"),
                                         {{QStringLiteral("auto"), QStringLiteral("true")},
                                          {QStringLiteral("ms"), Log::ms(start)}});
            // Stored before pasteMeasured is called, because placing the bar and capturing the
            // backdrop read it from there.
            self.m_paste.measured = PasteBoxState::Measured{*box, profile};
            Log::event(QStringLiteral("pastebox_measured"), {{QStringLiteral("ms"), Log::ms(start)},
                                                              {QStringLiteral("app"), self.pasteAppName()},
                                                              {QStringLiteral("draft"), Log::flag(!box->empty)}});
            self.pasteMeasured(*box, profile);
            // The box is shown over what looks like a draft, so a second look follows in case that
            // reading was wrong.
            if (!box->empty && retry) self.recheckDraft(pid);
            co_return;
        }
        const PasteBox::Lost lost = std::get<PasteBox::Lost>(result);
        if (lost == PasteBox::Lost::noCapture) co_return self.pasteLost(QStringLiteral("noCapture"), {});
        self.pasteLost(PasteBox::name(lost), {{QStringLiteral("ms"), Log::ms(start)}});
        if (lost != PasteBox::Lost::draft || !retry) co_return;
        // One more try after 2 s, with retry off so the chain ends there. It is skipped if a
        // measurement or a box has turned up meanwhile, or the target changed.
        Platform::scheduler().after(kDraftRetry, [weak, pid, automatic] {
            if (!weak || !weak->m_bar->resident() || weak->m_paste.measured || weak->pasteBoxVisible()) return;
            const Filler::Target target = weak->m_bar->target();
            if (!target.app || target.app->pid != pid) return;
            weak->measurePasteBox(target, false, std::nullopt, automatic);
        });
    }(this, m_paste.measurer->measure(pid, *target.windowRect, *profile, hint), generation, pid, *profile, retry,
                                                       automatic, start));
}

// Shows the box over a measured input, or moves it there. It also decides whether the box may take
// the keyboard, which a routine measurement of a visible box must not do.
void PasteBoxSession::pasteMeasured(const PasteBox::Box& box, const PasteBox::Profile& profile) {
    if (m_bar->busy()) return;
    const auto front = Platform::workspace().frontmostApplication();
    // A box that held the keyboard when its window began to move comes
    // back also while the window manager has not yet put the chat in front
    // again (none, or still this program, is): the keys typed meanwhile
    // wait for it.
    const bool returning = m_paste.keyBeforeMove &&
                           (!front || front->pid == Platform::workspace().currentProcessID());
    // Nothing is shown, but the measurement stays stored, so revealPasteBox can use it once the
    // chat is back in front.
    if (!returning && (!front || front->pid != box.pid)) {
        Log::event(QStringLiteral("pastebox_lost"), {{QStringLiteral("why"), QStringLiteral("notInFront")}});
        return;
    }
    PasteBoxPanel& panel = pasteBox();
    if (!panel.shown() && m_panel && m_panel->isVisible()) return; // the user types in the bar
    // Another window of the chat, such as a dialog, lies over the input. The measurement goes too,
    // so that a reveal does not put the box on top of that window.
    if (appWindowCovers(box)) {
        Log::event(QStringLiteral("pastebox_lost"), {{QStringLiteral("why"), QStringLiteral("covered")}});
        if (panel.isVisible()) panel.hide();
        m_paste.measured.reset();
        pasteLook(false);
        syncMouseZone();
        return;
    }
    const bool wasVisible = panel.shown();
    const bool hasText = !panel.textView().toPlainText().isEmpty();
    // The stage has to match the text kept from the last time. Kept text with an Empty stage
    // becomes Typing, no text means Empty, and a translated text keeps its stage.
    if (!wasVisible) {
        if (hasText && isEmptyStage(m_paste.flow)) m_paste.flow.stage = PasteBox::Flow::Typing{};
        if (!hasText) m_paste.flow.stage = PasteBox::Flow::Empty{};
    }
    panel.setAttribute(Qt::WA_TransparentForMouseEvents, false);
    panel.allowsKey = true;
    panel.present(box, profile);
    capturePasteBackdrop();
    pasteLook(true);
    m_paste.tracker->start(box);
    bool skipBar = false;
    // The keyboard is taken when the box newly appears or had it before a window move. A box that
    // was merely measured again leaves it where the user put it.
    if (!wasVisible || m_paste.keyBeforeMove) {
        panel.takeKeyboard();
        panel.startWarmup();
        m_paste.keyBeforeMove = false;
        // Kept text has to reach the model again. pasteTextChanged also places the bar, so the
        // placing further down is skipped.
        if (!wasVisible && hasText) {
            pasteTextChanged();
            skipBar = true;
        }
    } else {
        m_paste.keyBeforeMove = false;
    }
    if (!skipBar && m_panel && m_panel->isVisible()) placePasteBar();
    m_bar->syncKeyState();
    if (!wasVisible)
        Log::event(QStringLiteral("pastebox_presented"),
                   {{QStringLiteral("app"), pasteAppName()},
                    {QStringLiteral("key"), Log::flag(panel.hasKeyboard())},
                    {QStringLiteral("kept"), QString::number(panel.textView().toPlainText().size())}});
}

// Fetches the picture to draw behind the box, if the panel wants one and has none yet. It does not
// start a new generation; it borrows the current one, so a later measurement discards the image.
void PasteBoxSession::capturePasteBackdrop() {
    if (!m_pasteBox || !m_pasteBox->needsBackdrop() || m_pasteBox->hasBackdrop() || !m_paste.measured) return;
    const int generation = m_paste.measureGen;
    // The capture leaves this program's windows out, so the box itself
    // never shows in its own backdrop.
    const QRectF area = m_paste.measured->box.textArea.adjusted(-PasteBoxPanel::kLeftReach, 0, 0, 0);
    detach([](QPointer<PasteBoxSession> weak, Task<std::optional<QImage>> capture, int generation) -> Task<void> {
        const std::optional<QImage> image = co_await std::move(capture);
        if (!weak || !image || weak->m_paste.measureGen != generation || !weak->m_pasteBox) co_return;
        // Asked again after the wait, as the panel may have changed its needs while the capture
        // ran.
        if (weak->m_pasteBox->needsBackdrop()) weak->m_pasteBox->setBackdrop(*image);
    }(this, PasteBox::appBoxImage(area), generation));
}

// Handles a measurement that gave no usable input. A box still on screen stays with what it had.
// With no box showing, the measurement is dropped, and text left in the box moves to the input bar
// if the chat is in front.
void PasteBoxSession::pasteLost(const QString& why, const Log::Fields& fields) {
    m_paste.keyBeforeMove = false; // a box that went down for a move is not coming back
    if (m_pasteBox && m_pasteBox->aside()) {
        // It kept the keyboard while its window moved: the chat window gets
        // it before the box goes.
        const std::optional<qint32> pid = m_paste.pid;
        m_pasteBox->goAway([pid] {
            if (pid) Platform::workspace().requestActivation(*pid);
        });
    }
    Log::Fields logged = fields;
    logged.insert(QStringLiteral("why"), why);
    Log::event(QStringLiteral("pastebox_lost"), logged);
    // One failed look is no reason to take away a box the user may be typing in.
    if (pasteBoxVisible()) return;
    m_paste.measured.reset();
    pasteLook(false);
    if (!m_paste.made || !m_bar->resident()) return;
    const QString text = pasteBoxText();
    if (text.isEmpty()) return;
    const auto front = Platform::workspace().frontmostApplication();
    const Filler::Target& target = m_bar->target();
    // With no front application known, this holds only if the bar has no target application
    // either. In another application the text stays in the box, so no bar pops up there.
    const bool inFront = front ? (target.app && target.app->pid == front->pid) : !target.app;
    if (!inFront) return;
    // The text moves to the input bar, where the user can go on.
    m_pasteBox->setText(QString());
    m_paste.flow.stage = PasteBox::Flow::Empty{};
    // Set after the box was emptied. If emptying it runs pasteTextChanged, the empty text reaches
    // the model first and does not wipe the kept text.
    m_model.setSource(text);
    if (BarPanel* bar = m_bar->panel()) bar->present(target, false);
    refreshLook();
    Log::event(QStringLiteral("pastebox_fallback"),
               {{QStringLiteral("why"), why}, {QStringLiteral("kept"), QString::number(text.size())}});
}

// Measures once more, 2 s after the box was laid over an apparent draft. It gives way if the user
// has typed in the box, a newer measurement found the input empty, or the target changed. Retry is
// off, so it does not repeat itself.
void PasteBoxSession::recheckDraft(qint32 pid) {
    QPointer<PasteBoxSession> weak = this;
    Platform::scheduler().after(kDraftRetry, [weak, pid] {
        if (!weak || !weak->m_bar->resident() || weak->m_bar->busy()) return;
        const auto& measured = weak->m_paste.measured;
        if (!measured || measured->box.empty || !weak->pasteBoxText().isEmpty()) return;
        const Filler::Target target = weak->m_bar->target();
        if (!target.app || target.app->pid != pid) return;
        weak->measurePasteBox(target, false, std::nullopt, false);
    });
}

// Answers the tracker's wish for a new measurement, as long as the bar still points at the
// measured process and either the box is shown or the bar is armed.
void PasteBoxSession::pasteRemeasure(PasteBox::Remeasure why) {
    if (!m_bar->resident() || m_bar->busy()) return;
    const Filler::Target& target = m_bar->target();
    if (!m_paste.pid || !target.app || target.app->pid != *m_paste.pid) return;
    if (!pasteBoxVisible() && !m_bar->armed()) return;
    // A release this soon may belong to the placing itself. With a placing at 100.0 s, one at
    // 100.6 s is ignored and one at 101.0 s is taken.
    if (why == PasteBox::Remeasure::mouseUp && Platform::clock().monotonic() - m_paste.placedAt < kMouseUpAfterPlace)
        return;
    // The measurement starts from the target's window rectangle, so that is brought up to date
    // first. If the window or its frame cannot be had, the old rectangle is used.
    if (const auto window = Filler::window(target))
        if (const auto frame = Filler::frame(*window)) {
            m_bar->setTargetWindowRect(*frame);
            m_bar->syncKeyState();
        }
    // A mouse release or an activation counts as the user's own wish, and so does having a box, a
    // measurement or text already. The rest is automatic and will not cover a draft.
    const bool automatic = !m_paste.measured && !pasteBoxVisible() && pasteBoxText().isEmpty() &&
                           why != PasteBox::Remeasure::mouseUp && why != PasteBox::Remeasure::appActivated;
    Log::event(QStringLiteral("pastebox_remeasure"), {{QStringLiteral("why"), PasteBox::name(why)},
                                                       {QStringLiteral("shown"), Log::flag(pasteBoxVisible())},
                                                       {QStringLiteral("auto"), Log::flag(automatic)}});
    std::optional<QPointF> hint;
    // Only after a mouse release does the pointer tell where the user wants to type.
    if (why == PasteBox::Remeasure::mouseUp) hint = Platform::screens().pointerLocation();
    measurePasteBox(m_bar->target(), false, hint, automatic);
}

// Takes the box out of sight while its window moves. pasteMeasured brings it back once the window
// is measured in its new place, or pasteLost puts it away.
void PasteBoxSession::pasteMoveBegan() {
    if (!pasteBoxVisible() || m_bar->busy()) return;
    // Read before stepAside(), so it records the state before the box changes. pasteMeasured uses
    // it to give the keyboard back.
    m_paste.keyBeforeMove = pasteBoxKey();
    // Out of sight, but holding on to the keyboard where it has it: what
    // the user types meanwhile goes into it, never into a window system
    // with no focus at all.
    m_pasteBox->stepAside();
    if (m_panel) m_panel->orderOut();
    syncMouseZone();
    Log::event(QStringLiteral("pastebox_move_began"), {{QStringLiteral("key"), Log::flag(m_paste.keyBeforeMove)}});
}

// Runs when the box gains or loses the keyboard. It can take it back from the one-line bar,
// collapse an empty box, or only pass the new state on.
void PasteBoxSession::pasteKeyChanged() {
    // The one-line bar beside the box never takes the keyboard; a platform
    // that activates a window as it shows gives the box its keys back.
    if (m_pasteBox && !m_pasteBox->hasKeyboard() && m_pasteBox->isVisible() && m_model.singleLayer && m_panel &&
        m_panel->isActiveWindow() && !m_bar->busy()) {
        m_pasteBox->takeKeyboard();
        return;
    }
    // An empty box the user left collapses; one on its way to the keyboard
    // (shown again after its window moved) hears a late word of the
    // hand-over before the move and stays.
    if (m_pasteBox && !m_pasteBox->hasKeyboard() && m_pasteBox->isVisible() && pasteBoxText().isEmpty() &&
        !m_pasteBox->takingKeyboard()) {
        // Text still being composed may not be part of the box's text yet, so an empty text alone
        // does not prove the box is unused. While busy, the box gave up the keyboard on purpose.
        if (!m_pasteBox->textView().composing() && !m_bar->busy()) {
            m_pasteBox->hide();
            syncMouseZone();
        }
    }
    m_bar->syncKeyState();
}

// Keeps the stage, the model and the bar in step with the text. Typing begins only from Empty, and
// the other stages last as long as some text is left.
void PasteBoxSession::pasteTextChanged() {
    const QString text = pasteBoxText();
    if (text.isEmpty())
        m_paste.flow.stage = PasteBox::Flow::Empty{};
    else if (isEmptyStage(m_paste.flow))
        m_paste.flow.stage = PasteBox::Flow::Typing{};
    m_bar->noteActivity();
    // The text is a finished result here. Passing it to the model would make the translation the
    // new source.
    if (std::holds_alternative<PasteBox::Flow::Translated>(m_paste.flow.stage)) return placePasteBar();
    m_bar->single().clearUndo();
    const QString settled = m_pasteBox ? m_pasteBox->settledText() : QString();
    // Setting the same source again is avoided, so changes that leave the settled text alone do
    // not disturb the model.
    if (m_model.source() != settled) m_model.setSource(settled);
    placePasteBar();
}

// Switches the bar between its full form and the one line beside the box. It does nothing while
// the bar's own single-line mode is active, since that mode rules the look, and no signal goes out
// when nothing changes.
void PasteBoxSession::pasteLook(bool on) {
    if (m_bar->singleActive() || m_model.singleLayer == on) return;
    m_model.singleLayer = on;
    // The one-line bar must not take the keyboard from the box, and gets that right back when the
    // full look returns.
    if (m_panel) m_panel->allowsKey = !on;
    if (BarPanel* panel = m_bar->panel()) panel->setSingleLayer(on);
    Q_EMIT m_model.presentationChanged();
}

// Shows or moves the bar beside a visible box that has text or a note to show, and hides it in any
// other case. An empty box therefore stands alone.
void PasteBoxSession::placePasteBar() {
    if (pasteBoxVisible() && m_paste.measured && (!pasteBoxText().isEmpty() || !m_model.singleNote.isEmpty())) {
        const PasteBox::Box& box = m_paste.measured->box;
        const PasteBox::Insets& in = m_paste.measured->profile.textInsets;
        // A copy of the bar's target, altered to point at the box: its caret, its window and its
        // outline take the place of what the chat reported.
        Filler::Target next = m_bar->target();
        next.caretRect = m_pasteBox->caretRect();
        next.fieldRect.reset();
        next.windowRect = box.windowFrame;
        // Widens the text area to the whole input. The y edge moves by the bottom inset, so y
        // counts upward here. An area at 100, 200 sized 300 by 40, with insets left 10, right 10,
        // top 8 and bottom 6, becomes 90, 194 sized 320 by 54.
        next.inputBox = QRectF(box.textArea.x() - in.left, box.textArea.y() - in.bottom,
                               box.textArea.width() + in.left + in.right, box.textArea.height() + in.top + in.bottom);
        next.focus = Filler::FocusKind::editable;
        BarPanel* bar = m_bar->panel();
        if (!bar) return;
        // A visible bar is moved along, and only a hidden one is presented anew.
        if (bar->isVisible())
            (void)bar->follow(next);
        else
            bar->present(next, false);
        return;
    }
    if (BarPanel* bar = m_bar->panel(); bar && bar->isVisible()) bar->orderOut();
}

// Brings the box up from the stored measurement without waiting for a new one. False means nothing
// was revealed, so the caller has to deal with its key or click in another way.
bool PasteBoxSession::revealPasteBox(const QString& why) {
    if (!m_bar->resident() || !m_bar->armed() || !m_paste.measured || pasteBoxVisible()) return false;
    // A copy, because the branches below reset the stored measurement.
    const PasteBoxState::Measured measured = *m_paste.measured;
    const Filler::Target& target = m_bar->target();
    // Compared as measured: the window list's frame of that window.
    if (!PasteBox::standsAt(measured.box.windowID, measured.box.windowFrame)) {
        Log::event(QStringLiteral("pastebox_lost"), {{QStringLiteral("why"), QStringLiteral("moved")}});
        if (const auto window = Filler::window(target))
            if (const auto frame = Filler::frame(*window)) m_bar->setTargetWindowRect(*frame);
        m_bar->syncKeyState();
        // The window stands elsewhere now, so the stored place is wrong. This call still returns
        // false, and the box may come up later when the new measurement is done.
        measurePasteBox(m_bar->target(), true, std::nullopt, false);
        pasteLook(false);
        return false;
    }
    if (appWindowCovers(measured.box)) {
        Log::event(QStringLiteral("pastebox_lost"), {{QStringLiteral("why"), QStringLiteral("covered")}});
        m_paste.measured.reset();
        pasteLook(false);
        return false;
    }
    PasteBoxPanel& panel = pasteBox();
    const bool hasText = !panel.textView().toPlainText().isEmpty();
    if (hasText && isEmptyStage(m_paste.flow)) m_paste.flow.stage = PasteBox::Flow::Typing{};
    if (!hasText) m_paste.flow.stage = PasteBox::Flow::Empty{};
    panel.setAttribute(Qt::WA_TransparentForMouseEvents, false);
    panel.allowsKey = true;
    panel.present(measured.box, measured.profile);
    capturePasteBackdrop();
    m_paste.tracker->start(measured.box);
    // Cleared so that the one-line look starts without the text of an earlier use of the bar.
    m_model.reset();
    pasteLook(true);
    m_bar->noteActivity();
    syncMouseZone();
    m_bar->syncKeyState();
    Log::event(QStringLiteral("revealed"), {{QStringLiteral("by"), why},
                                            {QStringLiteral("app"), pasteAppName()},
                                            {QStringLiteral("mode"), QStringLiteral("pasteBox")}});
    return true;
}

// Counts as typing while the box is visible, while a hidden box still holds text, or while a
// composition is open that may not be in the text yet.
bool PasteBoxSession::pasteBoxTyping() const {
    return pasteBoxVisible() || !pasteBoxText().isEmpty() || (m_pasteBox && m_pasteBox->textView().composing());
}

// Hides only a box that is empty and has lost the keyboard. Text or focus keeps it open.
void PasteBoxSession::pasteBoxCollapse() {
    if (m_paste.made && pasteBoxVisible() && pasteBoxText().isEmpty() && !pasteBoxKey()) m_pasteBox->hide();
}

QList<PasteBoxSession::OnScreenWindow> PasteBoxSession::onScreenWindows() {
    QList<OnScreenWindow> out;
    for (const Platform::WindowInfo& w : Platform::windowList().onScreenWindows()) {
        if (w.ownerPid == 0 || w.frame.isEmpty()) continue;
        // Written as a negation so that an alpha that is not a number is skipped too.
        if (!(w.alpha > 0)) continue;
        out.append({w.ownerPid, w.frame});
    }
    return out;
}

// Looks for another window of the chat over the input. It relies on the list running from front to
// back: the windows met before the chat's own are above it, and the search stops there. Windows of
// other processes are not considered.
bool PasteBoxSession::appWindowCovers(const PasteBox::Box& box) const {
    for (const OnScreenWindow& w : onScreenWindows()) {
        if (w.pid != box.pid) continue;
        const QRectF& a = w.frame;
        const QRectF& b = box.windowFrame;
        // The chat's window is recognised by its frame, with every edge less than 8 units off, so
        // 7 still matches and 8 does not. This test comes before the overlap test, since the
        // window naturally overlaps its own input.
        if (std::abs(a.left() - b.left()) < 8 && std::abs(a.top() - b.top()) < 8 && std::abs(a.right() - b.right()) < 8 &&
            std::abs(a.bottom() - b.bottom()) < 8)
            return false;
        if (a.intersects(box.textArea)) return true;
    }
    return false;
}

// Returns the session to its starting state. With saveLeftover on, text that is not blank goes to
// the clipboard first. The quit hand-over passes false, having pasted or copied the text itself.
void PasteBoxSession::endPasteSession(bool saveLeftover) {
    // Taken before anything is reset, because the box is emptied further down.
    const QString text = m_pasteBox ? m_pasteBox->settledText() : QString();
    if (saveLeftover && !text.trimmed().isEmpty()) copyLeftover(text);
    m_paste.measured.reset();
    // A measurement still running would otherwise show the box again after the session ended.
    ++m_paste.measureGen;
    m_paste.flow.stage = PasteBox::Flow::Empty{};
    m_paste.pid.reset();
    m_paste.keyBeforeMove = false;
    pasteLook(false);
    if (m_pasteBox) {
        m_pasteBox->setText(QString());
        m_pasteBox->hide();
    }
    if (m_paste.tracker) m_paste.tracker->stop();
}

void PasteBoxSession::copyLeftover(const QString& text) {
    // A paste still waiting to give the user's clipboard back leaves it alone.
    Filler::copyOnly(text);
    // Created at the first need and kept as a member, so the notice can stay up after this
    // function returns.
    if (!m_pasteNotice) m_pasteNotice = std::make_unique<NoticeHUD>();
    m_pasteNotice->show(tr_("PasteBox", "notice.pasteBox.leftoverCopied", "没放进去的字已复制，按 Ctrl+V 可粘贴"));
    Log::event(QStringLiteral("pastebox_leftover_copied"), {{QStringLiteral("chars"), QString::number(text.size())}});
}
