// The single-line mode between Returns: entering and leaving it, where the
// segment starts and what it holds now, the text before the caret, the
// input method, misses and the bar's notes.
#include "Zephlet/Bar/SingleLineMode.h"

#include "Platform/Platform.h"
#include "Zephlet/Bar/BarCoordinator.h"
#include "Zephlet/Bar/SingleLayerWindows.h"
#include "Zephlet/Core/Prefs.h"
#include "Zephlet/InputBar/InputModel.h"
#include "Zephlet/Keys/Filler.h"
#include "Zephlet/Text/SingleLayer.h"

using SingleLayer::Miss;
using SingleReturn::Look;

namespace {

// Whatever trimmingBlank reduces to length zero counts as blank, so a field holding nothing but
// such text is handled like an empty one.
bool blank(const QString& text) { return SingleLayer::trimmingBlank(text).length == 0; }

// The trimmed paragraph text doubles as the key of m_released: releaseCaretParagraph stores it and
// caretLook looks it up by exact match. Both must build it here, and a paragraph whose text has
// since changed no longer matches its old entry.
QString paragraphAtCaret(const QString& value, qsizetype caret) {
    const SingleLayer::Range paragraph =
        SingleLayer::trimmingBlank(value, SingleLayer::caretParagraph(value, caret));
    return value.mid(paragraph.location, paragraph.length);
}

} // namespace

SingleLineMode::SingleLineMode(BarCoordinator& bar) : m_bar(bar) {}

// Callbacks made by later() reach the mode through the coordinator's m_single and dereference it,
// so none of these timers may outlive the mode.
SingleLineMode::~SingleLineMode() {
    m_readWork.cancel();
    m_timeout.cancel();
    m_noteWork.cancel();
    m_lentWatch.cancel();
}

// The work receives the mode as an argument instead of capturing `this`. When the timer fires,
// both the weak pointer and the coordinator pointer inside it are checked, and the work is dropped
// if either is gone. Keep the returned handle, since cancelling goes through it.
Platform::TimerHandle SingleLineMode::later(double seconds, std::function<void(SingleLineMode&)> work) {
    std::weak_ptr<BarCoordinator*> weak = m_bar.m_self;
    return Platform::scheduler().after(seconds, [weak, work = std::move(work)] {
        if (auto self = weak.lock(); self && *self) work(*(*self)->m_single);
    });
}

qint32 SingleLineMode::missPid() const { return m_miss != Miss::none && m_missSpot ? m_missSpot->pid : 0; }

// The limit is inclusive: with a 10 s window, 10000 ms after m_undo->at is still open and 10001 ms
// is not. m_undo itself stays set after that, so its presence alone does not mean an undo is still
// possible.
bool SingleLineMode::undoOpen() const {
    return m_undo && m_undo->at.msecsTo(Platform::clock().now()) <= qint64(kUndoWindow * 1000);
}

bool SingleLineMode::missFor(qint32 pid) const { return m_miss != Miss::none && m_missSpot && m_missSpot->pid == pid; }

// Gives nothing unless the value and the selection can both be read. The caret is the start of the
// selection: a selection at 5 with length 3 gives caret 5.
std::optional<SegmentTracking::Field> SingleLineMode::readField() const {
    const auto& element = m_bar.m_target.element;
    if (!element) return std::nullopt;
    const std::optional<QString> value = Filler::stringAttribute(*element, QStringLiteral("AXValue"));
    const std::optional<Platform::AXRange> selection =
        Filler::rangeAttribute(*element, QStringLiteral("AXSelectedTextRange"));
    if (!value || !selection) return std::nullopt;
    return Field{*value, qsizetype(selection->location)};
}

// Only Look::native raises the flag; absent, released and unchecked all lower it. Every fresh look
// therefore replaces the previous answer, even when the field could not be read.
void SingleLineMode::setNativeAtCaret(const CaretLook& look) {
    m_bar.withKeyState([&](KeyTapState& s) { s.nativeAtCaret = look.kind == Look::native; });
}

bool SingleLineMode::returnPending() {
    return m_bar.withKeyState([](KeyTapState& s) { return s.singlePending; });
}

// ---- Entering and leaving ----

void SingleLineMode::setSingle(bool on) {
    InputModel& model = m_bar.m_model;
    // The model and the panel change only on a real switch. Calling this with true while already
    // on still drops the undo memory and starts a new segment below.
    if (on != m_active) {
        // Set before restartSegment runs, because caretLook answers unchecked while the mode is
        // inactive.
        m_active = on;
        model.reset();
        model.singleLayer = on;
        if (BarPanel* panel = m_bar.m_panel.get()) {
            // The user types in the application: the bar never takes the keyboard.
            panel->setSingleLayer(on);
            // A panel that holds the keyboard gives it back to the target's window. The completion
            // may run after the coordinator or its panel is gone, hence the weak pointer and the
            // checks before raising the panel.
            if (on && panel->isKey()) {
                std::weak_ptr<BarCoordinator*> weak = m_bar.m_self;
                panel->releaseKeyboard(Filler::window(m_bar.m_target), false,
                                       [weak](std::optional<BarPanel::Handback>) {
                                           auto self = weak.lock();
                                           if (self && *self && (*self)->m_panel) (*self)->m_panel->bringToFront();
                                       });
            }
        }
        if (!on) model.hovering = false;
        Q_EMIT model.presentationChanged();
        Log::event(QStringLiteral("single_layer"),
                   {{QStringLiteral("on"), Log::flag(on)}, {QStringLiteral("app"), m_bar.m_target.appName()}});
    }
    clearUndo();
    if (on) restartSegment();
    m_bar.syncKeyState();
}

void SingleLineMode::leave() {
    m_readWork.cancel();
    m_timeout.cancel();
    // A replacement cut short here can no longer release the coordinator's busy flag itself, so
    // the flag is cleared and the key state synced before the replacement is forgotten.
    if (m_replacing) {
        m_bar.m_busy = false;
        m_bar.syncKeyState();
    }
    m_replacing.reset();
    if (m_active) setSingle(false);
    m_bar.withKeyState([](KeyTapState& s) { s.single = false; });
    // A Return still held goes on to the application, so leaving the mode does not swallow the
    // key.
    finishPending(HeldReturn::pass);
}

// ---- The segment ----

void SingleLineMode::restartSegment() {
    // The one reading serves the tracking, the search for failed text and the caret look, so all
    // three agree on the same value and caret.
    const std::optional<Field> field = readField();
    m_tracking.start(field);
    // Lets poll() look for text that arrives without keys again; it stops early while this flag is
    // set.
    m_bar.withKeyState([](KeyTapState& s) { s.typedSinceReplace = false; });
    InputModel& model = m_bar.m_model;
    const qint32 pid = m_bar.m_target.app ? m_bar.m_target.app->pid : 0;
    if (field && m_miss == Miss::failed && m_missSpot && m_missSpot->pid == pid && m_missSpot->original) {
        // The failed text stays the segment: the next Return retries it.
        const QString& original = *m_missSpot->original;
        if (const auto found = SingleLayer::relocate(original, field->value, field->caret)) {
            m_tracking.startWith(field->value, *found);
            if (model.source() != original) model.setSource(original);
            Log::event(QStringLiteral("single_miss_kept"), {{QStringLiteral("app"), m_bar.m_target.appName()}});
            setNativeAtCaret(caretLook(field));
            return;
        }
    }
    if (!model.source().isEmpty()) model.setSource(QString());
    setNativeAtCaret(caretLook(field));
}

// Reading may move the tracked segment to follow the field, which is why this is not const. Use
// peekSegmentText to get the text without touching the tracking.
std::optional<SegmentTracking::Segment> SingleLineMode::currentSegment() {
    const std::optional<Field> field = readField();
    if (!field) return std::nullopt;
    const SegmentTracking::Read read = m_tracking.read(*field);
    if (read.change == SegmentTracking::Change::rebased) Log::event(QStringLiteral("single_rebased"));
    if (read.change == SegmentTracking::Change::reanchored) Log::event(QStringLiteral("single_reanchored"));
    return read.segment;
}

std::optional<QString> SingleLineMode::peekSegmentText() const {
    const std::optional<Field> field = readField();
    if (!field) return std::nullopt;
    return m_tracking.peek(*field);
}

void SingleLineMode::readSegment() {
    if (!m_active || m_replacing) return;
    // While an input method is composing, the read is put off by 0.15 s, again and again until
    // composition ends, so unfinished text does not become the source.
    if (composingNow()) {
        scheduleRead(0.15);
        return;
    }
    setNativeAtCaret(caretLook(std::nullopt));
    const std::optional<SegmentTracking::Segment> segment = currentSegment();
    // An unreadable field gives an empty text, which clears the source just as an empty segment
    // does.
    const QString text = segment ? segment->text : QString();
    InputModel& model = m_bar.m_model;
    if (model.source() != text) model.setSource(text);
    // New typing ends the undo window.
    if (!text.isEmpty()) clearUndo();
}

// At most one read is pending: a new request replaces the earlier one, even if that one was due
// sooner.
void SingleLineMode::scheduleRead(double seconds) {
    m_readWork.cancel();
    m_readWork = later(seconds, [](SingleLineMode& mode) { mode.readSegment(); });
}

// ---- The caret and the input method ----

SingleLineMode::CaretLook SingleLineMode::caretLook(const std::optional<Field>& given) {
    const Filler::Target& target = m_bar.m_target;
    const QString native = m_bar.m_model.prefs().nativeLanguage();
    const bool sends = target.app && target.app->bundleID && Filler::returnSendsApps().contains(*target.app->bundleID);
    // The default look, unchecked, means the question does not apply here. m_lookKey is left as it
    // was in that case.
    if (!m_active || !sends || !SingleLayer::nativeUsesCJK(native)) return {};
    const std::optional<Field> field = given ? given : readField();
    if (!field) return {};
    const qint32 pid = target.app->pid;
    // Recorded before the span is searched, so a look that finds nothing also counts as done and
    // pollNativeAtCaret can skip an unchanged field.
    m_lookKey = LookKey{pid, field->value.size(), field->caret};
    const std::optional<Range> span = SingleLayer::nativeSpan(field->value, field->caret, m_inserted.value(pid));
    if (!span) return CaretLook{Look::absent, std::nullopt, field};
    // A released paragraph still reports its span, but its kind keeps setNativeAtCaret from
    // raising the flag.
    const bool released = m_released.value(pid).contains(paragraphAtCaret(field->value, field->caret));
    return CaretLook{released ? Look::released : Look::native, span, field};
}

void SingleLineMode::pollNativeAtCaret() {
    if (!m_active || m_replacing || returnPending()) return;
    const Filler::Target& target = m_bar.m_target;
    if (!target.app || !target.app->bundleID || !Filler::returnSendsApps().contains(*target.app->bundleID)) return;
    if (!SingleLayer::nativeUsesCJK(m_bar.m_model.prefs().nativeLanguage()) || !target.element) return;
    const std::optional<qint64> count = Filler::characterCount(*target.element);
    const auto caret = Filler::rangeAttribute(*target.element, QStringLiteral("AXSelectedTextRange"));
    if (!count || !caret) return;
    // Compares the character count and caret with the last look, avoiding a read of the whole
    // value on each poll. From {pid, 18, 18}, one typed character gives {pid, 19, 19} and triggers
    // a new look. The count must use the same unit as field->value.size(), or the skip would not
    // work.
    if (m_lookKey == LookKey{target.app->pid, *count, caret->location}) return;
    setNativeAtCaret(caretLook(std::nullopt));
}

bool SingleLineMode::composingNow() {
    const auto& element = m_bar.m_target.element;
    std::optional<qint64> marked;
    if (element) {
        if (const auto range = Filler::rangeAttribute(*element, QStringLiteral("AXTextInputMarkedRange")))
            marked = range->length;
    }
    const bool byKeys = m_bar.withKeyState([](KeyTapState& s) { return s.keyStream.composing; });
    // Without a sign of composing from the keys, only a marked range longer than zero counts; an
    // unreadable one counts as zero.
    if (!byKeys) return marked.value_or(0) > 0;
    QList<SingleLayer::IMEWindow> windows = SingleLayer::imeWindows();
    const std::optional<QString> source = SingleLayer::currentInputSourceID();
    // A plain keyboard layout has no candidates to show, so the application's own candidate bars
    // are searched only when another kind of input source is active.
    if (m_bar.m_target.app && source && !source->startsWith(Platform::kKeyboardLayoutPrefix))
        windows += SingleLayer::ownCandidateBars(m_bar.m_target.app->pid);
    const bool visible =
        SingleLayer::candidateVisible(windows, element ? Filler::caretRect(*element) : std::nullopt);
    // The keys alone do not settle it: with no candidates visible and no marked text the answer is
    // false. A visible candidate window is enough even when the marked length is 0.
    return marked ? visible || *marked > 0 : visible;
}

void SingleLineMode::caretMoved(bool byClick) {
    if (!m_active || m_replacing) return;
    const auto refresh = [this] { setNativeAtCaret(caretLook(std::nullopt)); };
    const qint32 pid = m_bar.m_target.app ? m_bar.m_target.app->pid : 0;
    // A failed segment stays where it is until it is retried or cancelled.
    if (m_miss == Miss::failed && m_missSpot && m_missSpot->pid == pid) return refresh();
    // After a click the key stream is reset before its composing flag is read, so keys typed at
    // the old caret position do not hold the segment in place.
    const bool composing = m_bar.withKeyState([byClick](KeyTapState& s) {
        if (byClick) s.keyStream.reset();
        return s.keyStream.composing;
    });
    if (composing) return refresh();
    const std::optional<Field> field = readField();
    if (!field) return refresh();
    const std::optional<SegmentTracking::Segment> segment = currentSegment();
    // Both ends belong to the segment. If it runs from 4 to 9, a caret at 4 or 9 keeps it, while 3
    // or 10 starts a new one.
    if (!segment || field->caret < segment->range.location || field->caret > segment->range.end()) restartSegment();
    refresh();
}

void SingleLineMode::poll() {
    // Only a text known to be gone ends the miss. Moving to another application or field leaves it
    // pending for when the user comes back.
    if (m_active && m_miss != Miss::none && !m_replacing && !returnPending() && missScopeNow() == MissScope::gone)
        missGone();
    pollNativeAtCaret();

    // Text that grew without keys: pasted or dictated into the field.
    if (!m_active || m_replacing || returnPending()) return;
    if (m_bar.withKeyState([](KeyTapState& s) { return s.typedSinceReplace; })) return;
    const auto& element = m_bar.m_target.element;
    if (!element) return;
    const std::optional<qint64> count = Filler::characterCount(*element);
    // Only growth past the baseline matters: with a baseline of 20, a count of 20 stops here and
    // 35 goes on. The composing check comes last so that it runs only for a field that grew.
    if (!count || *count <= m_tracking.baseline().size() || composingNow()) return;
    const std::optional<SegmentTracking::Segment> segment = currentSegment();
    if (!segment || blank(segment->text)) return;
    // Marks the text as taken up, so the next poll returns at the check above instead of
    // announcing it again.
    m_bar.withKeyState([](KeyTapState& s) { s.typedSinceReplace = true; });
    Log::event(QStringLiteral("single_typed_without_keys"), {{QStringLiteral("app"), m_bar.m_target.appName()}});
    m_bar.noteActivity();
    if (!m_bar.panelVisible()) m_bar.reveal(QStringLiteral("pasted"));
    readSegment();
}

void SingleLineMode::releaseCaretParagraph(const QString& why) {
    const CaretLook look = caretLook(std::nullopt);
    if (look.kind != Look::native || !look.field || !m_bar.m_target.app) return;
    const qint32 pid = m_bar.m_target.app->pid;
    const QString paragraph = paragraphAtCaret(look.field->value, look.field->caret);
    // Stored per process, so releasing a paragraph in one application does not affect the same
    // text in another.
    m_released[pid] = SingleLayer::remember(paragraph, m_released.value(pid));
    m_bar.withKeyState([](KeyTapState& s) { s.nativeAtCaret = false; });
    Log::event(QStringLiteral("single_released"), {{QStringLiteral("why"), why},
                                                   {QStringLiteral("app"), m_bar.m_target.appName()},
                                                   {QStringLiteral("len"), QString::number(paragraph.size())}});
}

// ---- Misses ----

void SingleLineMode::setMiss(Miss kind, const std::optional<QString>& original) {
    const qint32 pid = m_bar.m_target.app ? m_bar.m_target.app->pid : 0;
    m_miss = kind;
    // The element and the original text are what missScopeNow later compares with the focused
    // field; without an original, only a blank field can end the miss there.
    m_missSpot = MissSpot{pid, m_bar.m_target.element, original};
    m_bar.withKeyState([pid](KeyTapState& s) {
        s.missPid = pid;
        s.returnsHeldSinceTyping = 0;
    });
    Log::event(QStringLiteral("single_miss"),
               {{QStringLiteral("kind"), SingleLayer::missName(kind)}, {QStringLiteral("app"), m_bar.m_target.appName()}});
}

void SingleLineMode::clearMiss(const QString& why) {
    // With no miss pending nothing happens, so the clipboard is not touched either.
    if (m_miss == Miss::none) return;
    m_miss = Miss::none;
    m_missSpot.reset();
    m_bar.withKeyState([](KeyTapState& s) { s.missPid = 0; });
    Log::event(QStringLiteral("single_miss_cleared"),
               {{QStringLiteral("why"), why}, {QStringLiteral("app"), m_bar.m_target.appName()}});
    // The translation kept for the user served its turn.
    giveClipboardBack();
}

std::optional<SingleLineMode::MissScope> SingleLineMode::missScopeNow() {
    if (m_miss == Miss::none || !m_missSpot) return std::nullopt;
    const Filler::Target& target = m_bar.m_target;
    if (!target.app || target.app->pid != m_missSpot->pid) return MissScope::elsewhere;
    if (!target.element) return MissScope::here;
    const std::optional<Field> field = readField();
    // A failed read counts as here, so a field that is briefly unreadable does not cost the user
    // the pending miss.
    if (!field) return MissScope::here;
    const bool same = m_missSpot->element && *m_missSpot->element == *target.element;
    const MissScope away = same ? MissScope::gone : MissScope::elsewhere;
    if (blank(field->value)) return away;
    const std::optional<QString>& original = m_missSpot->original;
    // With original "hello", a field holding "say hello" is here, even if it is a different
    // element. With "say hell" the answer is gone in the same element and elsewhere in another.
    if (original && !blank(*original) && !field->value.contains(*original)) return away;
    return MissScope::here;
}

void SingleLineMode::missGone() {
    // Cleared first, because restartSegment would otherwise still see a failed miss and try to
    // keep its text as the segment.
    clearMiss(QStringLiteral("gone"));
    const std::optional<Field> field = readField();
    if (field && blank(field->value))
        restartSegment();
    else
        m_bar.withKeyState([](KeyTapState& s) { s.typedSinceReplace = true; }); // the next Return takes up that text
    InputModel& model = m_bar.m_model;
    if (!model.singleNote.isEmpty()) {
        model.singleNote.clear();
        Q_EMIT model.presentationChanged();
    }
    scheduleRead(0.1);
}

// ---- Notes ----

void SingleLineMode::showNote(const QString& text, double seconds) {
    InputModel& model = m_bar.m_model;
    model.singleNote = text;
    Q_EMIT model.presentationChanged();
    // Stops the previous note's timer from clearing this one early. A 10 s note shown at 0 s and a
    // 3 s note shown at 8 s leave the second standing until 11 s.
    m_noteWork.cancel();
    m_noteWork = later(seconds, [](SingleLineMode& mode) {
        InputModel& model = mode.m_bar.m_model;
        model.singleNote.clear();
        Q_EMIT model.presentationChanged();
    });
}

void SingleLineMode::showMissNote(const QString& text) {
    showNote(text, kMissNote);
    const auto front = Platform::workspace().frontmostApplication();
    const Filler::Target& target = m_bar.m_target;
    // The bar is revealed only over the application the miss belongs to; if the user has moved on,
    // the note is set without bringing the bar up.
    if (!m_bar.panelVisible() && front && target.app && front->pid == target.app->pid)
        m_bar.reveal(QStringLiteral("miss"));
}

void SingleLineMode::clearUndo() {
    m_undo.reset();
    m_undoField.reset();
    // The key state carries its own undo deadline, which has to go together with m_undo so that
    // the two do not disagree.
    m_bar.withKeyState([](KeyTapState& s) { s.undoUntil.reset(); });
    InputModel& model = m_bar.m_model;
    // Notes share one text in the model, so this removes whichever note is showing, not just one
    // about undo.
    if (!model.singleNote.isEmpty()) {
        model.singleNote.clear();
        Q_EMIT model.presentationChanged();
    }
    m_noteWork.cancel();
}
