#pragma once

#include <QDateTime>
#include <QMap>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <utility>

#include "Foundation/Scheduler.h"
#include "Platform/Accessibility.h"
#include "Platform/Pasteboard.h"
#include "Zephlet/Bar/SegmentReplacement.h"
#include "Zephlet/Bar/SegmentTracking.h"
#include "Zephlet/Bar/SingleLayerSupport.h"
#include "Zephlet/Bar/SingleReturnRules.h"
#include "Zephlet/Core/Log.h"
#include "Zephlet/Keys/KeyRouting.h"

class BarCoordinator;

// The single-line mode of the bar coordination: the user types in the
// application's own field, the bar shows the segment typed since a fixed
// point with its translation, and a Return replaces the segment in place
// by the translation, with Escape undoing that for 10 s. Nothing in the
// program switches the mode on (`setSingle(true)` is its only way in); it
// is complete so that it can be. Main thread only; it works on the
// coordinator's target, model, panel and key state.
//
// Split: SingleLineMode.cpp follows the segment between Returns (entering
// and leaving, reading the segment, the caret, misses, notes);
// SingleLineMode+Return.cpp resolves a held Return, replaces the segment
// and undoes.
class SingleLineMode {
public:
    using Range = SingleLayer::Range;
    using Field = SegmentTracking::Field;

    // A look at the text before the caret: the kind, the native span when
    // one stands there, and the field as read.
    struct CaretLook {
        SingleReturn::Look kind = SingleReturn::Look::unchecked;
        std::optional<Range> span;
        std::optional<Field> field;
    };
    // Where the pending miss stands relative to the focus now.
    enum class MissScope {
        here,      // its field is focused and its text still stands (or that cannot be told)
        elsewhere, // another application or element is focused
        gone,      // its field is focused but its text is gone
    };
    // What ending a held Return's pending state does with that Return.
    enum class HeldReturn {
        drop,     // consumed: the application never sees it
        pass,     // posted to the application
        noReturn, // no Return heads the queue (an undo): every key is replayed
    };
    // Notes stay this long (seconds); undo is possible this long after a
    // replacement.
    static constexpr double kMissNote = 10;
    static constexpr double kShortNote = 3;
    static constexpr double kUndoWindow = 10;

    explicit SingleLineMode(BarCoordinator& bar);
    ~SingleLineMode();
    SingleLineMode(const SingleLineMode&) = delete;
    SingleLineMode& operator=(const SingleLineMode&) = delete;

    bool active() const { return m_active; }
    bool replacing() const { return m_replacing.has_value(); }
    SingleLayer::Miss miss() const { return m_miss; }
    // The process of the pending miss, 0 for none.
    qint32 missPid() const;
    const std::optional<SingleLayer::Undo>& undoMemory() const { return m_undo; }
    const SegmentTracking& tracking() const { return m_tracking; }

    // --- Between Returns ---
    void setSingle(bool on);
    // Drops every pending task of the mode and leaves it (resident mode off).
    void leave();
    void restartSegment();
    std::optional<SegmentTracking::Segment> currentSegment();
    std::optional<QString> peekSegmentText() const;
    void readSegment();
    void scheduleRead(double seconds);
    // The resident evaluation's poll: the miss, the caret, text that grew
    // without keys.
    void poll();
    void pollNativeAtCaret();
    void caretMoved(bool byClick);
    CaretLook caretLook(const std::optional<Field>& given);
    bool composingNow();
    void releaseCaretParagraph(const QString& why);
    void setMiss(SingleLayer::Miss kind, const std::optional<QString>& original);
    void clearMiss(const QString& why);
    std::optional<MissScope> missScopeNow();
    void missGone();
    void showNote(const QString& text, double seconds);
    void showMissNote(const QString& text);
    void clearUndo();
    // A miss pending for this application.
    bool missFor(qint32 pid) const;
    // The last replacement can still be undone (the bar keeps showing).
    bool undoOpen() const;

    // --- Returns, replacement and undo ---
    // The key tap's single-line actions.
    void perform(const KeyRouting::Action& action);
    void resolveReturn(bool composingByKeys);
    void finishPending(HeldReturn held);
    // The commit handler's hand-over: true when the commit belongs to this
    // mode (it was replaced, or dropped).
    bool takeCommit(const QString& text);
    void replaceSegment(const QString& translation);
    void replaceFailed(const QString& why, std::optional<Filler::ReplaceWay> way, const std::optional<QString>& copying);
    void replaceGarbled(const QString& why, std::optional<Filler::ReplaceWay> way);
    // How the target application's fields take a replacement: the way, and
    // whether the range is selected by arrow keys.
    std::pair<Filler::ReplaceWay, bool> writeWay() const;
    void undo();
    // Return in the empty bar while a replacement waits: the replacement
    // ends and the held Return passes. False when none was waiting.
    bool passReturnWhileReplacing();

private:
    // The segment under replacement, in the field it was typed in.
    struct Replacing {
        Range range;
        QString original;
        double since = 0; // monotonic seconds of the Return
        qint32 pid = 0;
        std::optional<Platform::AXElement> element;
    };
    struct MissSpot {
        qint32 pid = 0;
        std::optional<Platform::AXElement> element;
        std::optional<QString> original;
    };
    struct LookKey {
        qint32 pid = 0;
        qint64 count = 0;
        qint64 caret = 0;
        bool operator==(const LookKey&) const = default;
    };
    // The user's clipboard while a failed replacement's translation waits
    // there for the user to paste it.
    struct Lent {
        Platform::PasteboardItems user;
        qint64 ours = 0;
        std::optional<qint64> fetchesBefore;
    };

    std::optional<Field> readField() const;
    void setNativeAtCaret(const CaretLook& look);
    bool returnPending();
    QString sends() const;
    Platform::TimerHandle later(double seconds, std::function<void(SingleLineMode&)> work);
    void passResolved(const QString& by, double start, Log::Fields extra = {});
    void startReplacement(const Range& range, const QString& text, double start);
    void cancelTimeout();
    void replaced(Filler::Replace result, Filler::ReplaceWay way, const QString& written);
    void finishUndo(Filler::Replace result);
    void lendClipboard(const QString& text);
    void watchLent();
    void giveClipboardBack();

    BarCoordinator& m_bar;
    bool m_active = false;
    SegmentTracking m_tracking;
    std::optional<Replacing> m_replacing;
    std::optional<SingleLayer::Undo> m_undo;
    // The field the undo memory belongs to.
    std::optional<std::pair<qint32, Platform::AXElement>> m_undoField;
    SingleLayer::Miss m_miss = SingleLayer::Miss::none;
    std::optional<MissSpot> m_missSpot;
    QMap<qint32, QStringList> m_inserted;
    QMap<qint32, QStringList> m_released;
    std::optional<LookKey> m_lookKey;
    Platform::TimerHandle m_readWork;
    Platform::TimerHandle m_timeout;
    // False once the replacement started before its time-out was scheduled.
    std::shared_ptr<bool> m_timeoutDue;
    Platform::TimerHandle m_noteWork;
    Platform::TimerHandle m_lentWatch;
    std::optional<Lent> m_lent;
};
