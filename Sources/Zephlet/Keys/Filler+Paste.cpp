#include <memory>

#include "Platform/PasteboardRead.h"
#include "Platform/Platform.h"
#include "Zephlet/Core/Log.h"
#include "Zephlet/Keys/Filler.h"

namespace Filler {

namespace {

Platform::Pasteboard& board() { return Platform::pasteboards().general(); }

// One paste's hold on the clipboard: the user's items to give back and the
// change count of the clipboard once our text was on it.
struct Hold {
    Platform::PasteboardItems user;
    qint64 ours = 0;
    QString text;
    bool settled = false; // given back, left to a newer copy, or handed to the next paste
};

// The latest paste's hold, while its restore is still to come.
std::weak_ptr<Hold>& latestHold() {
    static std::weak_ptr<Hold> hold;
    return hold;
}

// Whether these items hold the text as their plain text.
bool holdsText(const Platform::PasteboardItems& items, const QString& text) {
    const QByteArray wanted = text.toUtf8();
    for (const Platform::PasteboardContents& item : items)
        for (const QString& type : {Platform::kPlainTextType, QStringLiteral("text/plain")})
            if (item.contains(type)) return item.value(type) == wanted;
    return false;
}

// Gives the user's items back, unless the user copied something else
// meanwhile. A clipboard manager that took the clipboard over holds our
// text (in as many types as its toolkit offers): that is no copy of the
// user's, and the user's items come back all the same. An owner that does
// not answer in time is no user copy either.
void settle(const std::shared_ptr<Hold>& hold) {
    if (hold->settled) return;
    hold->settled = true;
    if (board().changeCount() == hold->ours) {
        restore(hold->user, board());
        return;
    }
    const qint64 seen = board().changeCount();
    Platform::readItems(board(), kSaveDeadline, [hold, seen](std::optional<Platform::PasteboardItems> now) {
        if (board().changeCount() != seen || (now && !holdsText(*now, hold->text))) {
            Log::event(QStringLiteral("clipboard_kept_user_copy"));
            return;
        }
        restore(hold->user, board());
    });
}

// Leaves the text on the clipboard for the user when it is still ours there:
// unmarked, so clipboard managers keep it, and never restored.
void leaveForUser(const std::shared_ptr<Hold>& hold, const QString& text) {
    if (hold->settled) return;
    hold->settled = true;
    if (board().changeCount() == hold->ours) board().setString(text);
}

struct FetchWatch {
    std::shared_ptr<Hold> hold;
    // The pasting application, when the clipboard can tell who fetched.
    std::optional<qint32> target;
    qint64 fetchesBefore = 0;
    double start = 0;
    bool answered = false;
    std::function<void(PasteResult)> done;
    // Whether the text is seen in the field, where the field can be read:
    // the field may have fetched it from a clipboard manager that took the
    // clipboard over, which no fetch count shows.
    std::function<bool()> landed;
    double lastLook = 0;
};

// How often the field is read for the pasted text while the fetch is awaited.
constexpr double kLookEvery = 0.1;

// Fetches so far that count as the pasting application's: its own when
// the clipboard can tell who fetched (a clipboard manager reads too), any
// otherwise.
qint64 fetchesFor(const std::optional<qint32>& target) {
    if (target) return board().fetchCountBy(*target).value_or(0);
    return board().fetchCount().value_or(0);
}

// Waits for the application to fetch the pasted data; then gives the
// user's clipboard back at once, never before. Nobody fetching it within
// the cap leaves the outcome unknown (a busy application may paste when it
// wakes): the caller hears so, and the wait goes on with the text on the
// clipboard until the later cap, when the user's items come back all the
// same.
void watchFetch(const std::shared_ptr<FetchWatch>& watch) {
    const double elapsed = Platform::clock().monotonic() - watch->start;
    bool landed = fetchesFor(watch->target) > watch->fetchesBefore;
    if (!landed && watch->landed && elapsed - watch->lastLook >= kLookEvery - 1e-9) {
        watch->lastLook = elapsed;
        landed = watch->landed();
        if (landed)
            Log::event(QStringLiteral("paste_seen_in_field"),
                       {{QStringLiteral("ms"), QString::number(qRound(elapsed * 1000))}});
    }
    if (landed) {
        settle(watch->hold);
        if (watch->answered) {
            Log::event(QStringLiteral("paste_fetched_late"), {{QStringLiteral("ms"), QString::number(qRound(elapsed * 1000))}});
            return;
        }
        const double rest = std::max(0.0, 0.1 - elapsed);
        auto done = watch->done;
        Platform::scheduler().after(rest, [done] { done(PasteResult::pasted); });
        return;
    }
    if (!watch->answered && elapsed >= kFetchCap) {
        watch->answered = true;
        Log::event(QStringLiteral("paste_unconfirmed"));
        watch->done(PasteResult::notFetched);
    }
    if (elapsed >= kLateFetchCap || watch->hold->settled) {
        settle(watch->hold);
        return;
    }
    Platform::scheduler().after(watch->answered ? 0.05 : 0.01, [watch] { watchFetch(watch); });
}

} // namespace

Platform::PasteboardItems snapshot(const Platform::Pasteboard& pasteboard) { return pasteboard.items(); }

void restore(const Platform::PasteboardItems& items, Platform::Pasteboard& pasteboard) {
    pasteboard.setItems(items);
}

bool postPaste() { return Platform::accessibility().postPasteKeystroke(); }

Platform::PasteboardItems userItems() {
    if (auto hold = latestHold().lock(); hold && !hold->settled) {
        if (board().changeCount() == hold->ours) {
            hold->settled = true;
            return hold->user;
        }
        // A clipboard manager may hold our text by now.
        Platform::PasteboardItems now = snapshot(board());
        if (holdsText(now, hold->text)) {
            hold->settled = true;
            return hold->user;
        }
        return now;
    }
    return snapshot(board());
}

void giveBackNow() {
    if (auto hold = latestHold().lock(); hold && !hold->settled && board().changeCount() == hold->ours) {
        hold->settled = true;
        restore(hold->user, board());
    }
}

void copyOnly(const QString& text) {
    // A paste still waiting to give the clipboard back must not take this away.
    if (auto hold = latestHold().lock()) hold->settled = true;
    board().clearContents();
    board().setString(text);
}

namespace {

void pasteOver(const QString& text, const Platform::PasteboardItems& user, std::function<void(PasteResult)> done,
               std::function<bool()> landed) {
    auto hold = std::make_shared<Hold>();
    hold->user = user;
    Platform::PasteboardContents item;
    item.insert(Platform::kPlainTextType, text.toUtf8());
    // Clipboard managers that honour the desktops' conventions leave a
    // transient or secret entry out of their history.
    item.insert(transientType, QByteArray());
    item.insert(passwordManagerHintType, QByteArrayLiteral("secret"));
    board().setItems({item});
    hold->ours = board().changeCount();
    hold->text = text;
    latestHold() = hold;
    // The paste keystroke goes to the application in front.
    const std::optional<Platform::RunningApplication> front = Platform::workspace().frontmostApplication();
    std::optional<qint32> target;
    if (front && board().fetchCountBy(front->pid)) target = front->pid;
    const std::optional<qint64> fetchesBefore =
        target ? board().fetchCountBy(*target) : board().fetchCount();

    if (!postPaste()) {
        leaveForUser(hold, text);
        Platform::scheduler().post([done] { done(PasteResult::notPosted); });
        return;
    }
    if (!fetchesBefore) {
        // The desktop cannot tell when the data was taken: give the
        // application a fixed time.
        Platform::scheduler().after(0.1, [done] { done(PasteResult::pasted); });
        Platform::scheduler().after(kRestoreDelay, [hold] { settle(hold); });
        return;
    }
    auto watch = std::make_shared<FetchWatch>();
    watch->hold = hold;
    watch->target = target;
    watch->fetchesBefore = *fetchesBefore;
    watch->start = Platform::clock().monotonic();
    watch->done = std::move(done);
    watch->landed = std::move(landed);
    Platform::scheduler().after(0.01, [watch] { watchFetch(watch); });
}

} // namespace

void pasteKeepingClipboard(const QString& text, std::function<void(PasteResult)> done, std::function<bool()> landed) {
    // The user's items are saved first, read without holding the main
    // thread: an owner that does not answer (stopped, hung) gets nothing
    // pasted over its clipboard, which could not come back.
    Platform::readItems(
        board(), kSaveDeadline,
        [text, done = std::move(done), landed = std::move(landed)](std::optional<Platform::PasteboardItems> now) {
            // A paste that follows another before that one gave the clipboard
            // back finds its own text there (or a clipboard manager's copy of
            // it): the user's items are the ones the earlier paste holds, and
            // this paste takes them over.
            std::shared_ptr<Hold> earlier = latestHold().lock();
            if (earlier && !earlier->settled &&
                (board().changeCount() == earlier->ours || (now && holdsText(*now, earlier->text)))) {
                earlier->settled = true;
                pasteOver(text, earlier->user, done, landed);
                return;
            }
            if (!now) {
                Log::event(QStringLiteral("clipboard_unreadable"));
                done(PasteResult::notSaved);
                return;
            }
            pasteOver(text, *now, done, landed);
        });
}

void paste(const QString& text) {
    pasteKeepingClipboard(text, [](PasteResult) {});
}

} // namespace Filler
