// The single-line mode's Return: deciding what a held Return does,
// replacing the segment by its translation in the very field it was typed
// in, the failures and the time-out, and the undo Escape triggers.
#include <algorithm>

#include "Platform/Platform.h"
#include "Zephlet/Bar/BarCoordinator.h"
#include "Zephlet/Bar/SingleLayerWindows.h"
#include "Zephlet/Bar/SingleLineMode.h"
#include "Zephlet/Core/Localized.h"
#include "Zephlet/Core/Prefs.h"
#include "Zephlet/InputBar/InputModel.h"
#include "Zephlet/Keys/Filler.h"
#include "Zephlet/Keys/KeyTap.h"
#include "Zephlet/Online/OnlineLimits.h"
#include "Zephlet/Online/OnlineRequest.h"
#include "Zephlet/Text/CleanForDocument.h"
#include "Zephlet/Text/SingleLayer.h"
#include "Zephlet/Text/Text.h"

using Filler::Replace;
using Filler::ReplaceWay;
using KeyRouting::Action;
using SingleLayer::Miss;
using SingleReturn::Look;

namespace {

double monotonic() { return Platform::clock().monotonic(); }

QString heldNote() { return tr_("InputBar", "input.single.held", "没换：先选好字，或打个空格，再按回车"); }
QString unreadNote() { return tr_("InputBar", "input.single.unread", "没换：这段字读不准 · Esc 取消"); }
QString garbledNote() {
    return tr_("InputBar", "input.single.garbled", "没换好：框里的字可能乱了，请看一眼 · Esc 取消");
}
QString failedNote() { return tr_("InputBar", "input.single.failed", "没换成：回车再试，Esc 取消"); }
QString copiedNote() {
    return tr_("InputBar", "input.single.copied.linux", "没换成：译文已复制，可以 Ctrl+V 贴上 · 回车再试，Esc 取消");
}
QString replacedNote() { return tr_("InputBar", "input.single.replaced", "已换成译文 · 回车继续 · Esc 换回原文"); }
QString undoneNote() { return tr_("InputBar", "input.single.undone", "已换回原文 · 再按回车就照原软件处理"); }
QString undoFailedNote() { return tr_("InputBar", "input.single.undoFailed", "没换回去"); }

// Seconds a replacement waits for its translation.
constexpr double kTranslationWait = 3;
// Seconds after a passed Return is posted during which returnEchoUntil stays ahead of the clock.
constexpr double kEchoWindow = 0.1;
constexpr double kReadAfterReturn = 0.1;

} // namespace

// ---- The tap's actions ----

void SingleLineMode::perform(const Action& action) {
    // Carries out what the key tap decided. Typing and editing do not touch the segment here; they
    // schedule a read a moment later, so that the application can put the key into its field
    // first.
    switch (action.kind) {
    case Action::Case::singleReturn: resolveReturn(action.composing); return;
    case Action::Case::singleReturnEcho: {
        QString source;
        // The log names the sender of the echoed Return: this program itself, else the sender's
        // bundle identifier, else its bare process number when no identifier is known.
        if (action.source == Platform::workspace().currentProcessID()) {
            source = QStringLiteral("self");
        } else if (const auto app = Platform::workspace().application(qint32(action.source));
                   app && !app->bundleID.isEmpty()) {
            source = app->bundleID;
        } else {
            source = QString::number(action.source);
        }
        Log::event(QStringLiteral("single_return"),
                   {{QStringLiteral("by"), QStringLiteral("echo")},
                    {QStringLiteral("why"), action.capped ? QStringLiteral("cap") : QStringLiteral("window")},
                    {QStringLiteral("src"), source}});
        scheduleRead(kReadAfterReturn);
        return;
    }
    case Action::Case::singleTyped:
        m_bar.noteActivity();
        if (!m_bar.panelVisible()) m_bar.reveal(QStringLiteral("typing"));
        scheduleRead(0.06);
        m_bar.followSoon();
        return;
    case Action::Case::singleReturnPassed:
        Log::event(QStringLiteral("single_return"), {{QStringLiteral("by"), QStringLiteral("passed")},
                                                     {QStringLiteral("app"), m_bar.m_target.appName()},
                                                     {QStringLiteral("sends"), sends()}});
        m_bar.followSoon();
        scheduleRead(kReadAfterReturn);
        return;
    case Action::Case::singleUndo: undo(); return;
    case Action::Case::singleEdited: scheduleRead(0.06); return;
    default: return;
    }
}

QString SingleLineMode::sends() const {
    const auto& app = m_bar.m_target.app;
    return Log::flag(app && app->bundleID && Filler::returnSendsApps().contains(*app->bundleID));
}

// ---- Resolving a held Return ----

void SingleLineMode::passResolved(const QString& by, double start, Log::Fields extra) {
    // Ends a held Return by giving it to the application, then logs and schedules a read, since
    // the Return may have changed or emptied the field.
    finishPending(HeldReturn::pass);
    extra.insert(QStringLiteral("by"), by);
    extra.insert(QStringLiteral("ms"), Log::ms(start));
    Log::event(QStringLiteral("single_return"), extra);
    scheduleRead(kReadAfterReturn);
}

// Decides a held Return in stages: the text before the caret, then the input method, then the
// segment and the pending miss. Each stage may end it by passing or dropping the Return. The
// exceptions are a retry, which leaves it pending and enters here again, and a replacement, which
// ends it later through its result or time-out.
void SingleLineMode::resolveReturn(bool composingByKeys) {
    const double now = monotonic();
    // pendingSince survives a retry, so now - start measures the whole wait and not just the
    // latest attempt.
    const double start = m_bar.withKeyState([](KeyTapState& s) { return s.pendingSince; }).value_or(now);

    const std::optional<MissScope> scope = missScopeNow();
    if (scope == MissScope::gone) missGone();
    const bool noMiss = !scope || *scope == MissScope::gone;
    const bool missHere = scope == MissScope::here;
    const bool typed = m_bar.withKeyState([](KeyTapState& s) { return s.typedSinceReplace; });
    const bool nativeCJK = SingleLayer::nativeUsesCJK(m_bar.m_model.prefs().nativeLanguage());

    // The text before the caret: whether this Return is the user's own.
    std::optional<CaretLook> look;
    // A miss in this very place skips the look, so the Return cannot be passed on its account and
    // goes on to the retry or hold below. The segment is then not widened either, as look stays
    // empty.
    if (!missHere) {
        look = caretLook(std::nullopt);
        setNativeAtCaret(*look);
        std::optional<bool> peekHasCJK;
        // Reading the segment text is asked for only when the look calls for it. peekHasCJK stays
        // empty when there was no peek or it found nothing, which is distinct from false.
        if (SingleReturn::wantsPeek(look->kind, m_active, typed, nativeCJK)) {
            if (const std::optional<QString> peek = peekSegmentText()) peekHasCJK = SingleLayer::hasCJKScript(*peek);
        }
        if (const std::optional<QString> by = SingleReturn::passAtLook(look->kind, typed, noMiss, peekHasCJK)) {
            Log::Fields extra;
            if (*by == QLatin1String("passed") || *by == QLatin1String("miss_elsewhere"))
                extra.insert(QStringLiteral("sends"), sends());
            passResolved(*by, start, extra);
            return;
        }
    }

    // The input method.
    const Filler::Target& target = m_bar.m_target;
    QList<SingleLayer::IMEWindow> windows = SingleLayer::imeWindows();
    const std::optional<QString> source = SingleLayer::currentInputSourceID();
    // Bars drawn by the application are recognised by shape alone, so they count only while the
    // current source is something other than a plain keyboard layout.
    if (target.app && source && !source->startsWith(Platform::kKeyboardLayoutPrefix))
        windows += SingleLayer::ownCandidateBars(target.app->pid);
    const bool candidate =
        SingleLayer::candidateVisible(windows, target.element ? Filler::caretRect(*target.element) : std::nullopt);
    // The length of the text the input method has marked in the field. Empty means the field
    // reports no such range, which differs from a length of 0.
    std::optional<qint64> marked;
    if (target.element) {
        if (const auto range = Filler::rangeAttribute(*target.element, QStringLiteral("AXTextInputMarkedRange")))
            marked = range->length;
    }
    const QString markedField = marked ? QString::number(*marked) : QStringLiteral("none");

    // The segment, widened to the native text before the caret.
    std::optional<SegmentTracking::Segment> segment;
    bool widened = false;
    // While the keys say a composition is going on, the segment is not read at all, and
    // endsInLetter below is false.
    if (!composingByKeys && m_active) {
        segment = currentSegment();
        if (look && look->kind == Look::native && look->span && look->field) {
            const std::optional<Range> own = segment ? std::optional<Range>(segment->range) : std::nullopt;
            const Range range = SingleReturn::widened(own, *look->span);
            // The look and the segment come from separate reads of the field. A widened range is
            // taken only if it fits the value the look saw, because mid would otherwise return a
            // shorter text than the range claims.
            if (range != own && range.end() <= look->field->value.size()) {
                segment = SegmentTracking::Segment{range, look->field->value.mid(range.location, range.length)};
                widened = true;
            }
        }
    }
    const bool endsInLetter = segment && SingleReturn::endsInLetter(segment->text);

    switch (SingleReturn::inputMethod(composingByKeys, candidate, marked, endsInLetter, now - start)) {
    case SingleReturn::Ime::pass:
        passResolved(QStringLiteral("ime"), start,
                     {{QStringLiteral("marked"), markedField}, {QStringLiteral("window"), Log::flag(candidate)}});
        return;
    case SingleReturn::Ime::retry:
        // The Return stays held during the wait. By the time this runs another path may have
        // finished it, and resolving it a second time would act on a Return that is gone, hence
        // the check.
        later(SingleReturn::kImeRetry, [composingByKeys](SingleLineMode& mode) {
            if (mode.returnPending()) mode.resolveReturn(composingByKeys);
        });
        return;
    case SingleReturn::Ime::hold:
        // Puts the key stream back into composing, as the held Return has not ended the
        // composition. The letter count is restored with a floor of 1: 3 letters stay 3, while 0
        // becomes 1.
        m_bar.withKeyState([](KeyTapState& s) {
            s.keyStream.composing = true;
            s.keyStream.letters = s.lettersAtReturn >= 2 ? s.lettersAtReturn : 1;
        });
        showNote(heldNote(), kShortNote);
        finishPending(HeldReturn::drop);
        Log::event(QStringLiteral("single_return"), {{QStringLiteral("by"), QStringLiteral("held")},
                                                     {QStringLiteral("ms"), Log::ms(start)},
                                                     {QStringLiteral("marked"), markedField}});
        return;
    case SingleReturn::Ime::goOn: break;
    }

    // The miss, and what the segment asks for.
    const Miss miss = missHere ? m_miss : Miss::none;
    // Without an active segment there is nothing to translate, so the Return goes to the
    // application.
    if (!m_active) return passResolved(QStringLiteral("empty"), start);
    const std::optional<QString> text = segment ? std::optional<QString>(segment->text) : std::nullopt;
    switch (SingleLayer::missReturn(text, miss)) {
    case SingleLayer::MissReturn::pass: passResolved(QStringLiteral("empty"), start); return;
    case SingleLayer::MissReturn::hold:
        // With no miss pending, a hold means the segment could not be read, and that becomes the
        // new miss. A miss already pending is kept as it is; just the count of held Returns starts
        // again.
        if (miss == Miss::none)
            setMiss(Miss::unread, std::nullopt);
        else
            m_bar.withKeyState([](KeyTapState& s) { s.returnsHeldSinceTyping = 0; });
        showMissNote(miss == Miss::garbled ? garbledNote() : unreadNote());
        finishPending(HeldReturn::drop);
        Log::event(QStringLiteral("single_return"),
                   {{QStringLiteral("by"), miss == Miss::garbled ? QStringLiteral("garbled") : QStringLiteral("unread")},
                    {QStringLiteral("miss"), SingleLayer::missName(miss)},
                    {QStringLiteral("ms"), Log::ms(start)}});
        return;
    case SingleLayer::MissReturn::translate:
        if (miss != Miss::none)
            Log::event(QStringLiteral("single_retry"),
                       {{QStringLiteral("app"), target.appName()}, {QStringLiteral("miss"), SingleLayer::missName(miss)}});
        if (widened) {
            Log::event(QStringLiteral("single_return"), {{QStringLiteral("by"), QStringLiteral("native_at_caret")},
                                                         {QStringLiteral("sends"), sends()},
                                                         {QStringLiteral("typed"), Log::flag(typed)},
                                                         {QStringLiteral("len"), QString::number(segment->text.size())},
                                                         {QStringLiteral("ms"), Log::ms(start)}});
            if (!m_bar.panelVisible()) m_bar.reveal(QStringLiteral("native_at_caret"));
        }
        startReplacement(segment->range, segment->text, start);
        return;
    }
}

// Starts a replacement and leaves the Return held. The translation comes back through takeCommit,
// and from there replaceSegment and replaced finish the job, unless the time-out calls
// replaceFailed first.
void SingleLineMode::startReplacement(const Range& range, const QString& text, double start) {
    const Filler::Target& target = m_bar.m_target;
    // Must be set before commit(), which may call back at once: takeCommit uses m_replacing to
    // tell a wanted translation from one to skip.
    m_replacing = Replacing{range, text, start, target.app ? target.app->pid : 0, target.element};
    m_bar.m_busy = true;
    m_bar.syncKeyState();
    InputModel& model = m_bar.m_model;
    if (model.source() != text) model.setSource(text);

    // The model may hand over a current translation at once, inside
    // commit(); the replacement then starts there and no time-out is due.
    m_timeout.cancel();
    // Cancelling m_timeout cannot stop a timer that does not exist yet. If commit() already led to
    // cancelTimeout, this shared flag has turned false and no timer is started, so a late time-out
    // cannot hit a replacement under way.
    auto due = std::make_shared<bool>(true);
    m_timeoutDue = due;
    model.commit();
    if (!*due || !m_replacing) return;
    double wait = kTranslationWait;
    const std::optional<QString> pending = model.pendingCommit();
    // When the pending commit is both expected online and deferred by the local side, the wait
    // grows with the text. A length extra of 0 gives 7 seconds, 5 gives 17, and the cap is 31.
    if (pending && *pending == model.onlineExpected() && *pending == model.localDeferredFor()) {
        OnlineRequest request;
        request.texts = QStringList{text};
        wait = std::min(30.0, 2 * OnlineLimits::lengthExtra(request) + 6) + 1;
    }
    // No translation is at hand when the time runs out, so none is passed for copying and the note
    // is the plain failure one.
    m_timeout = later(wait, [](SingleLineMode& mode) {
        mode.replaceFailed(QStringLiteral("timeout"), std::nullopt, std::nullopt);
    });
}

// Stops a running timer and, through the flag, one that startReplacement has not created yet.
void SingleLineMode::cancelTimeout() {
    m_timeout.cancel();
    if (m_timeoutDue) *m_timeoutDue = false;
}

// ---- Ending the pending state ----

void SingleLineMode::finishPending(HeldReturn held) {
    // Ends the pending state and replays the keys queued behind it. Posts and actions are gathered
    // inside withKeyState and carried out after it, because performing an action can enter
    // withKeyState again.
    const double now = monotonic();
    std::vector<Platform::KeyEvent> toPost;
    std::vector<Action> actions;
    m_bar.withKeyState([&](KeyTapState& s) {
        std::vector<Platform::KeyEvent> queue;
        // The queue is emptied before the replay, so keys that must wait again gather in a fresh
        // singleQueue.
        queue.swap(s.singleQueue);
        s.singlePending = false;
        s.pendingSince.reset();
        std::size_t next = 0;
        bool returnPosted = false;
        // The leading Return is the one being decided: pass posts it, drop discards it. With
        // noReturn, or another key in front, next stays 0 and the first key is replayed like the
        // rest.
        if (held != HeldReturn::noReturn && !queue.empty() &&
            KeyRouting::kind(queue.front().keyCode) == KeyRouting::Kind::returnKey) {
            next = 1;
            if (held == HeldReturn::pass) {
                toPost.push_back(queue.front());
                returnPosted = true;
            }
        }
        for (; next < queue.size(); ++next) {
            const Platform::KeyEvent& key = queue[next];
            // Once the mode is off or inactive the remaining keys are posted as they came, without
            // a routing decision.
            if (!s.single || !s.active) {
                toPost.push_back(key);
                continue;
            }
            const std::int32_t destination = s.targetPid != 0 ? s.targetPid : s.frontPid;
            // Each key is decided as if it had just arrived. Take Return, a, Return, b with drop:
            // the first Return goes, a is posted if not swallowed, and when the second Return is
            // swallowed b joins singleQueue and the loop stops.
            const KeyRouting::Decision decision =
                KeyRouting::decideSingle(key, key.keyCode, key.flags, destination, s, now);
            if (decision.action.kind != Action::Case::none) actions.push_back(decision.action);
            if (!decision.swallow) {
                toPost.push_back(key);
                continue;
            }
            // Held again (a Return, an undo, an Escape): the rest waits.
            for (++next; next < queue.size(); ++next)
                s.singleQueue.push_back(queue[next]);
            break;
        }
        // The echo window opens only if a Return was posted and the replay did not leave the mode
        // pending again.
        if (returnPosted && !s.singlePending) s.returnEchoUntil = now + kEchoWindow;
    });
    for (const Platform::KeyEvent& key : toPost)
        KeyTap::repostTagged(key);
    const bool posted = !toPost.empty();
    if (actions.empty()) {
        if (posted) scheduleRead(kReadAfterReturn);
        return;
    }
    std::weak_ptr<BarCoordinator*> weak = m_bar.m_self;
    auto run = [weak, actions] {
        for (const Action& action : actions) {
            // Checked before every action, since the coordinator may be gone by then, even through
            // the action just performed.
            auto self = weak.lock();
            if (!self || !*self) return;
            (*self)->perform(action, 0);
        }
    };
    // Actions wait a moment when keys were posted, so those keys can reach the field before it is
    // read. Otherwise they run on the next turn of the scheduler, not inside this call.
    if (posted)
        Platform::scheduler().after(kReadAfterReturn, run);
    else
        Platform::scheduler().post(run);
}

bool SingleLineMode::passReturnWhileReplacing() {
    if (!m_active || !m_replacing) return false;
    // With m_replacing cleared, a translation or write result that still arrives is not applied as
    // this replacement's: replaceSegment and replaced both return when it is empty. The Return is
    // then passed, not dropped.
    m_replacing.reset();
    cancelTimeout();
    m_bar.m_busy = false;
    m_bar.syncKeyState();
    finishPending(HeldReturn::pass);
    return true;
}

// ---- Replacing ----

bool SingleLineMode::takeCommit(const QString& text) {
    // True means the translation was taken care of, which includes an active mode with no
    // replacement waiting: it is then logged and skipped. False leaves it to the caller.
    if (!m_active && !m_replacing) return false;
    if (m_replacing)
        replaceSegment(text);
    else
        Log::event(QStringLiteral("commit_skipped"), {{QStringLiteral("by"), QStringLiteral("single")}});
    return true;
}

// How to put text into the target, and whether by keys. Web content is pasted by keys, an
// application without an identifier is pasted into, and those listed in writeApps are written to
// directly; the rest are pasted into.
std::pair<ReplaceWay, bool> SingleLineMode::writeWay() const {
    const auto& app = m_bar.m_target.app;
    if (app && app->bundleID && Filler::isWebContent(*app->bundleID, std::nullopt)) return {ReplaceWay::paste, true};
    if (!app || !app->bundleID) return {ReplaceWay::paste, false};
    return {Filler::writeApps().contains(*app->bundleID) ? ReplaceWay::write : ReplaceWay::paste, false};
}

void SingleLineMode::replaceSegment(const QString& translation) {
    if (!m_replacing) return;
    // A copy, because replaceFailed resets m_replacing while the values are still needed here.
    const Replacing r = *m_replacing;
    const QString clean = Text::cleanForDocument(translation);
    if (!r.element) {
        replaceFailed(QStringLiteral("gone"), std::nullopt, clean);
        return;
    }
    // From here the write's own result ends the replacement, so the time-out must not cut in
    // between.
    cancelTimeout();
    // Keys and pastes reach whatever has the focus: the segment's own
    // field must still have it, not merely its application.
    if (!Filler::fieldInFront(r.pid, *r.element)) {
        replaceFailed(QStringLiteral("front_changed"), std::nullopt, clean);
        return;
    }
    const std::optional<QString> value = Filler::stringAttribute(*r.element, QStringLiteral("AXValue"));
    // The field may have changed while the translation was under way, and writing at the old
    // offsets would then overwrite other text. A range {3, 4} needs at least 7 units, and those at
    // 3 to 6 must still be the original.
    if (!value || value->size() < r.range.end() || value->mid(r.range.location, r.range.length) != r.original) {
        replaceFailed(QStringLiteral("changed"), std::nullopt, clean);
        return;
    }
    QString spaced = clean;
    if (r.range.location >= 1) {
        // Takes the whole character before the segment, which may be more than one unit, so that
        // spacing is not judged by half of it. At offset 0 nothing precedes and the text stays as
        // cleaned.
        const qsizetype from = Text::characterStart(*value, r.range.location - 1);
        spaced = Filler::spaced(clean, value->mid(from, r.range.location - from));
    }
    const auto [way, byKeys] = writeWay();
    std::weak_ptr<BarCoordinator*> weak = m_bar.m_self;
    Filler::replaceSegment(Platform::AXRange{r.range.location, r.range.length}, spaced, *r.element, way, byKeys, r.pid,
                           [weak, spaced](Replace result, ReplaceWay last) {
                               // The result may arrive after the coordinator is gone, so the
                               // callback holds it weakly.
                               if (auto self = weak.lock(); self && *self)
                                   (*self)->m_single->replaced(result, last, spaced);
                           });
}

// Receives the outcome of the write. Four results mean failure and keep the translation for
// copying; misplaced means the field itself may be damaged and goes to replaceGarbled; ok records
// the undo and starts a new segment.
void SingleLineMode::replaced(Replace result, ReplaceWay way, const QString& written) {
    if (!m_replacing) return; // the time-out ended it
    switch (result) {
    case Replace::selectFailed:
    case Replace::writeFailed:
    case Replace::mismatch:
    case Replace::frontChanged: replaceFailed(Filler::replaceName(result), way, written); return;
    case Replace::misplaced: replaceGarbled(QStringLiteral("misplaced"), way); return;
    case Replace::ok: break;
    }
    const Replacing r = *m_replacing;
    m_replacing.reset();
    m_bar.m_busy = false;
    m_bar.syncKeyState();
    // The undo range has the length of what was written, not of the original: 4 units at offset 10
    // replaced by 9 give {10, 9}, which is the stretch undo() compares and writes over.
    m_undo = SingleLayer::Undo{Range{r.range.location, written.size()}, written, r.original, Platform::clock().now()};
    if (r.element) m_undoField = std::make_pair(r.pid, *r.element);
    m_bar.m_model.reset();
    clearMiss(QStringLiteral("replaced"));
    // Kept per process, so text this program wrote can be told from the user's own typing in that
    // application.
    m_inserted[r.pid] = SingleLayer::remember(written, m_inserted.value(r.pid));
    restartSegment();
    m_bar.withKeyState([](KeyTapState& s) { s.undoUntil = monotonic() + kUndoWindow; });
    showNote(replacedNote(), kMissNote);
    Log::event(QStringLiteral("single_replaced"), {{QStringLiteral("ms"), Log::ms(r.since)},
                                                   {QStringLiteral("app"), m_bar.m_target.appName()},
                                                   {QStringLiteral("way"), Filler::replaceWayName(way)},
                                                   {QStringLiteral("keys"), Log::flag(writeWay().second)}});
    m_bar.noteActivity();
    // The Return did its work by triggering the replacement and is dropped. This comes after
    // undoUntil and the new segment are set, because the queued keys are decided against that
    // state.
    finishPending(HeldReturn::drop);
    m_bar.followSoon();
}

// Ends a replacement that did not happen: the miss keeps the original for a retry, and a
// translation already at hand goes to the clipboard. Calling it with no replacement under way does
// nothing, so a second failure report is harmless.
void SingleLineMode::replaceFailed(const QString& why, std::optional<ReplaceWay> way,
                                   const std::optional<QString>& copying) {
    if (!m_replacing) return;
    // Read before the reset, which destroys it.
    const QString original = m_replacing->original;
    m_replacing.reset();
    cancelTimeout();
    m_bar.m_busy = false;
    m_bar.syncKeyState();
    setMiss(Miss::failed, original);
    const bool copied = copying && !copying->isEmpty();
    if (copied) lendClipboard(*copying);
    showMissNote(copied ? copiedNote() : failedNote());
    Log::event(QStringLiteral("single_replace_failed"),
               {{QStringLiteral("why"), why},
                {QStringLiteral("app"), m_bar.m_target.appName()},
                {QStringLiteral("way"), way ? Filler::replaceWayName(*way) : QStringLiteral("none")},
                {QStringLiteral("copied"), Log::flag(copied)}});
    // The Return is dropped, not passed, so the untranslated text is not submitted by it.
    finishPending(HeldReturn::drop);
}

// Unlike a plain failure, this keeps no original with the miss and copies nothing. The old offsets
// can no longer be relied on, so tracking starts over from the field as it now stands.
void SingleLineMode::replaceGarbled(const QString& why, std::optional<ReplaceWay> way) {
    if (!m_replacing) return;
    m_replacing.reset();
    cancelTimeout();
    m_bar.m_busy = false;
    m_bar.syncKeyState();
    setMiss(Miss::garbled, std::nullopt);
    restartSegment();
    showMissNote(garbledNote());
    Log::event(QStringLiteral("single_replace_failed"),
               {{QStringLiteral("why"), why},
                {QStringLiteral("app"), m_bar.m_target.appName()},
                {QStringLiteral("way"), way ? Filler::replaceWayName(*way) : QStringLiteral("none")},
                {QStringLiteral("copied"), QStringLiteral("false")}});
    finishPending(HeldReturn::drop);
}

// ---- The translation kept for the user ----

void SingleLineMode::lendClipboard(const QString& text) {
    Platform::Pasteboard& board = Platform::pasteboards().general();
    // A translation lent before and still there: the user's own items are
    // the ones that one keeps.
    Platform::PasteboardItems user;
    // An unchanged count means the clipboard still holds our last translation. Saving that as the
    // user's items would lose what they had copied before it.
    if (m_lent && board.changeCount() == m_lent->ours)
        user = m_lent->user;
    else
        user = Filler::userItems();
    Filler::copyOnly(text);
    // Both counts are read after copyOnly. A later change count that differs therefore means
    // another copy, and a higher fetch count means our text was read.
    m_lent = Lent{user, board.changeCount(), board.fetchCount()};
    watchLent();
}

void SingleLineMode::watchLent() {
    // A repeated lend replaces the previous watch, so one timer runs at a time.
    m_lentWatch.cancel();
    std::weak_ptr<BarCoordinator*> weak = m_bar.m_self;
    m_lentWatch = Platform::scheduler().every(0.1, [weak] {
        auto self = weak.lock();
        if (!self || !*self) return;
        SingleLineMode& mode = *(*self)->m_single;
        if (!mode.m_lent) return mode.m_lentWatch.cancel();
        const Platform::Pasteboard& board = Platform::pasteboards().general();
        // Someone copied meanwhile: the clipboard is theirs now.
        if (board.changeCount() != mode.m_lent->ours) {
            mode.m_lent.reset();
            mode.m_lentWatch.cancel();
            return;
        }
        // The user pasted the translation: their own clipboard comes back.
        const std::optional<qint64> fetches = board.fetchCount();
        // With 4 fetches at lending, a count of 5 gives the clipboard back. If either count is
        // unavailable, this watch restores nothing.
        if (fetches && mode.m_lent->fetchesBefore && *fetches > *mode.m_lent->fetchesBefore)
            mode.giveClipboardBack();
    });
}

void SingleLineMode::giveClipboardBack() {
    m_lentWatch.cancel();
    if (!m_lent) return;
    const Lent lent = *m_lent;
    // Cleared before restoring, so that one loan is given back once.
    m_lent.reset();
    Platform::Pasteboard& board = Platform::pasteboards().general();
    // If someone else has copied since, their content stays and the saved items are dropped.
    if (board.changeCount() != lent.ours) return;
    Filler::restore(lent.user, board);
    Log::event(QStringLiteral("single_clipboard_back"));
}

// ---- Undo ----

void SingleLineMode::undo() {
    // Puts the original back over the inserted text, but only in the same process and element,
    // within the undo window and with the inserted text still in place.
    const Filler::Target& target = m_bar.m_target;
    std::optional<QString> value;
    bool usable = m_undo && m_undoField && target.app && target.element && target.app->pid == m_undoField->first &&
                  *target.element == m_undoField->second;
    if (usable) {
        value = Filler::stringAttribute(m_undoField->second, QStringLiteral("AXValue"));
        const SingleLayer::Undo& u = *m_undo;
        // For an undo range {10, 9} the field must hold at least 19 units, and those at 10 to 18
        // must still equal what was written. An edit earlier in the field that shifts the text
        // makes the undo unusable.
        usable = value && u.at.msecsTo(Platform::clock().now()) <= qint64(kUndoWindow * 1000) &&
                 value->size() >= u.range.end() && value->mid(u.range.location, u.range.length) == u.inserted;
    }
    if (!usable) {
        Log::event(QStringLiteral("single_undo"),
                   {{QStringLiteral("ok"), QStringLiteral("false")}, {QStringLiteral("why"), QStringLiteral("unusable")}});
        // The queued keys are replayed first, then the Escape does its ordinary work and closes
        // the panel.
        finishPending(HeldReturn::noReturn);
        m_bar.collapse(QStringLiteral("escape"));
        return;
    }
    // Copied out of the member before the write starts, as finishUndo clears the undo state.
    const SingleLayer::Undo u = *m_undo;
    const auto [way, byKeys] = writeWay();
    std::weak_ptr<BarCoordinator*> weak = m_bar.m_self;
    Filler::replaceSegment(Platform::AXRange{u.range.location, u.range.length}, u.original, m_undoField->second, way,
                           byKeys, m_undoField->first, [weak](Replace result, ReplaceWay) {
                               if (auto self = weak.lock(); self && *self) (*self)->m_single->finishUndo(result);
                           });
}

void SingleLineMode::finishUndo(Replace result) {
    // The undo is used up whatever the result, so a failed one is not tried again.
    clearUndo();
    clearMiss(QStringLiteral("undo"));
    const bool ok = result == Replace::ok;
    // After success the caret's paragraph is released, which the note tells the user: the next
    // Return is left to the application. A failed undo skips this.
    if (ok) releaseCaretParagraph(QStringLiteral("undo"));
    restartSegment();
    showNote(ok ? undoneNote() : undoFailedNote(), kShortNote);
    Log::event(QStringLiteral("single_undo"),
               {{QStringLiteral("ok"), Log::flag(ok)}, {QStringLiteral("why"), Filler::replaceName(result)}});
    // The key that started the undo was not a Return, so a Return at the head of the queue was
    // pressed afterwards and has to be decided, not discarded.
    finishPending(HeldReturn::noReturn);
}
