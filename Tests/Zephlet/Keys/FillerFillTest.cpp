#include <QString>

#include <functional>

#include "Support/LogRecorder.h"
#include "Support/SlowClipboardOwner.h"
#include "Zephlet/Core/Localized.h"
#include "Zephlet/Keys/FillerSim.h"

using Filler::Filled;
using Filler::Method;
using Filler::Shortfall;
using Platform::Sim::SimReceived;
using Platform::Sim::SimWrites;

namespace {

struct FillCase {
    const char* name;
    std::function<void(Platform::Sim::SimServices&, Platform::Sim::SimTextField&)> setUp;
    Filled expected;
    QString fieldAfter;     // the field's value once everything settled
    bool clipboardIsUsers;  // the user's items are back on the clipboard
    const char* logged = nullptr;
};

class FillOutcomes : public FillerSim, public ::testing::WithParamInterface<FillCase> {};

} // namespace

TEST_P(FillOutcomes, EndAsTheTableSays) {
    const FillCase& c = GetParam();
    setText(QStringLiteral("Hi"));
    clipboard().copyFromOtherApp(userItems());
    c.setUp(sim(), script());
    LogRecorder log;

    const std::optional<Filled> filled = fillNow(QStringLiteral("there"));

    ASSERT_TRUE(filled.has_value());
    EXPECT_EQ(*filled, c.expected);
    EXPECT_EQ(script().value, c.fieldAfter);
    if (c.clipboardIsUsers) {
        EXPECT_EQ(clipboard().items(), userItems());
    } else {
        EXPECT_EQ(clipboard().string().value_or(QString()).trimmed(), QStringLiteral("there"));
        EXPECT_FALSE(filled->notice().isEmpty());
    }
    if (c.logged) {
        EXPECT_EQ(log.count(QString::fromUtf8(c.logged)), 1) << c.logged;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Filler, FillOutcomes,
    ::testing::Values(
        FillCase{"direct", [](auto&, auto&) {}, Filled{Method::direct}, QStringLiteral("Hi there"), true},
        FillCase{"late", [](auto&, auto& f) { f.writes = SimWrites::late, f.lateBy = 0.07; },
                 Filled{Method::direct}, QStringLiteral("Hi there"), true, "direct_write_late"},
        FillCase{"refused", [](auto&, auto& f) { f.writes = SimWrites::refuse; }, Filled{Method::paste},
                 QStringLiteral("Hi there"), true},
        FillCase{"ignored", [](auto&, auto& f) { f.writes = SimWrites::ignore; }, Filled{Method::paste},
                 QStringLiteral("Hi there"), true, "direct_write_timeout"},
        FillCase{"opaque", [](auto&, auto& f) { f.hidden = true; },
                 Filled{Method::paste}, QStringLiteral("Hithere"), true},
        FillCase{"value unreadable", [](auto&, auto& f) { f.valueUnreadable = true; }, Filled{Method::paste},
                 QStringLiteral("Hithere"), true},
        FillCase{"unverified", [](auto&, auto& f) { f.valueHiddenAfterWrite = true; },
                 Filled{Method::direct, Shortfall::unverified}, QStringLiteral("Hi there"), false},
        FillCase{"no permission",
                 [](auto& s, auto&) {
                     s.desktop().setAccessibilityTrusted(false);
                     s.desktop().setCanPostEvents(false);
                 },
                 Filled{Method::copyOnly, Shortfall::noPermission}, QStringLiteral("Hi"), false},
        FillCase{"keystroke refused", [](auto& s, auto& f) {
                     f.writes = SimWrites::refuse;
                     s.desktop().setCanPostEvents(false);
                 },
                 Filled{Method::copyOnly, Shortfall::keystrokeFailed}, QStringLiteral("Hi"), false},
        FillCase{"paste never fetched", [](auto&, auto& f) {
                     f.writes = SimWrites::refuse;
                     f.ignoresPaste = true;
                 },
                 Filled{Method::none, Shortfall::pasteUnconfirmed}, QStringLiteral("Hi"), false},
        FillCase{"password", [](auto&, auto& f) { f.subrole = QStringLiteral("AXSecureTextField"); },
                 Filled{Method::none, Shortfall::passwordField}, QStringLiteral("Hi"), true}),
    [](const auto& info) {
        QString name = QString::fromUtf8(info.param.name);
        name.replace(QLatin1Char(' '), QLatin1Char('_'));
        return name.toStdString();
    });

// "opaque" above pastes unspaced: without an element there is no character
// before the caret to read. The other cases space the fill by the character before it.

TEST_F(FillerSim, FillOpaqueNeedsAWindowOfButtonsOnly) {
    script().hidden = true;
    EXPECT_EQ(Filler::captureTarget().focus, Filler::FocusKind::opaque);
    ax().addElement(window, QStringLiteral("AXStaticText"));
    EXPECT_EQ(Filler::captureTarget().focus, Filler::FocusKind::notEditable);
}

TEST_F(FillerSim, TimedOutApplicationIsPastedAtOnceFromThenOn) {
    setText(QStringLiteral(""));
    script().writes = SimWrites::ignore;
    ASSERT_EQ(fillNow(QStringLiteral("one"))->method, Method::paste);
    EXPECT_TRUE(Filler::pasteOnlyApps().contains(QStringLiteral("org.example.Notes")));

    script().writes = SimWrites::apply;
    ASSERT_EQ(fillNow(QStringLiteral("two"))->method, Method::paste);
    // No write was tried the second time: both arrived by paste.
    const auto received = ax().received(field);
    ASSERT_EQ(received.size(), 2);
    EXPECT_EQ(received[0].kind, SimReceived::Kind::paste);
    EXPECT_EQ(received[1], (SimReceived{SimReceived::Kind::paste, QStringLiteral(" two"), received[1].at}));
}

TEST_F(FillerSim, AlwaysPasteAppsAreNeverWrittenDirectly) {
    desktop().launch({kPid, QStringLiteral("net.whatsapp.WhatsApp"), QStringLiteral("WhatsApp")});
    EXPECT_EQ(fillNow(QStringLiteral("hey"))->method, Method::paste);
    desktop().launch({kPid, QStringLiteral("desktop.WhatsApp"), QStringLiteral("WhatsApp")});
    EXPECT_EQ(fillNow(QStringLiteral("hey"))->method, Method::direct);
}

TEST_F(FillerSim, ControlCharactersNeverReachTheField) {
    setText(QString());
    fillNow(QStringLiteral("a\u0007b\r\nc\rd\te\u001B[31m\u0085"));
    EXPECT_EQ(script().value, QStringLiteral("ab\nc\nd\te[31m"));
}

TEST_F(FillerSim, PasteMarksTheTextTransientWhileItWaits) {
    script().writes = SimWrites::refuse;
    script().fetchDelay = 0.2;
    clipboard().copyFromOtherApp(userItems());
    Filler::fill(QStringLiteral("x"), Filler::captureTarget(), nullptr, [](Filled) {});
    time().advance(0.1);
    const auto items = clipboard().items();
    ASSERT_EQ(items.size(), 1);
    EXPECT_TRUE(items[0].contains(Filler::transientType));
    time().advance(1);
    EXPECT_EQ(clipboard().items(), userItems());
}

TEST_F(FillerSim, TwoPastesInARowGiveTheUsersClipboardBack) {
    // A desktop that cannot tell when the data was fetched: restores wait
    // the fixed delay, and the second paste starts inside it.
    clipboard().setReportsFetches(false);
    clipboard().copyFromOtherApp(userItems());
    LogRecorder log;
    Filler::pasteKeepingClipboard(QStringLiteral("first"), [](Filler::PasteResult) {});
    time().advance(0.2);
    Filler::pasteKeepingClipboard(QStringLiteral("second"), [](Filler::PasteResult) {});
    time().advance(2);
    EXPECT_EQ(clipboard().items(), userItems());
    EXPECT_EQ(script().value, QStringLiteral("firstsecond"));
    EXPECT_EQ(log.count(QStringLiteral("clipboard_kept_user_copy")), 0);
}

TEST_F(FillerSim, AUserCopyDuringThePasteIsKept) {
    clipboard().setReportsFetches(false);
    clipboard().copyFromOtherApp(userItems());
    LogRecorder log;
    Filler::paste(QStringLiteral("ours"));
    time().advance(0.2);
    clipboard().copyFromOtherApp({{{Platform::kPlainTextType, "newer"}}});
    time().advance(1);
    EXPECT_EQ(clipboard().string(), QStringLiteral("newer"));
    EXPECT_EQ(log.count(QStringLiteral("clipboard_kept_user_copy")), 1);
}

TEST_F(FillerSim, SlowConsumerGetsOurTextNotTheUsersClipboard) {
    // The application asks for the data 0.9 s after the keystroke, long after
    // the fixed delay: the restore waits for the fetch.
    script().writes = SimWrites::refuse;
    script().fetchDelay = 0.9;
    clipboard().copyFromOtherApp(userItems());
    std::optional<Filled> filled;
    double doneAt = -1;
    Filler::fill(QStringLiteral("slow"), Filler::captureTarget(), nullptr, [&](Filled f) {
        filled = f;
        doneAt = time().monotonic();
    });
    time().advance(0.5);
    EXPECT_FALSE(filled.has_value());
    time().advance(2);
    ASSERT_TRUE(filled.has_value());
    EXPECT_EQ(filled->method, Method::paste);
    EXPECT_NEAR(doneAt, 0.9, 0.05);
    EXPECT_EQ(script().value, QStringLiteral("slow"));
    EXPECT_EQ(clipboard().items(), userItems());
}

TEST_F(FillerSim, RestoreWaitsOnlyAsLongAsTheFetch) {
    script().writes = SimWrites::refuse;
    script().fetchDelay = 0.02;
    clipboard().copyFromOtherApp(userItems());
    Filler::paste(QStringLiteral("quick"));
    time().advance(0.05);
    EXPECT_EQ(clipboard().items(), userItems());
}

TEST_F(FillerSim, FrontApplicationChangeBeforeThePasteLeavesTheTextOnTheClipboard) {
    script().writes = SimWrites::refuse;
    clipboard().copyFromOtherApp(userItems());
    const auto filled = fillNow(QStringLiteral("meant for Notes"), [this](Filler::PasteAction paste) {
        // The hand-over takes a moment, and the user switches away meanwhile.
        desktop().setFrontmost(kOtherPid);
        time().advance(0.05);
        paste();
    });
    ASSERT_TRUE(filled.has_value());
    EXPECT_EQ(*filled, (Filled{Method::copyOnly, Shortfall::targetLeft}));
    EXPECT_FALSE(filled->notice().isEmpty());
    EXPECT_EQ(ax().pasteKeystrokes(), 0);
    EXPECT_EQ(clipboard().string(), QStringLiteral("meant for Notes"));
    EXPECT_FALSE(clipboard().items().value(0).contains(Filler::transientType));
}

TEST_F(FillerSim, FocusMovedToAnotherFieldBeforeThePasteIsNoPaste) {
    script().writes = SimWrites::refuse;
    const auto other = ax().addField(window, Platform::Sim::SimTextField{});
    const auto filled = fillNow(QStringLiteral("x"), [&](Filler::PasteAction paste) {
        ax().focus(kPid, other);
        paste();
    });
    EXPECT_EQ(filled->shortfall, Shortfall::targetLeft);
    EXPECT_TRUE(ax().received(other).isEmpty());
}

TEST_F(FillerSim, BeforePasteRunsThePasteOnceEvenWhenCalledTwice) {
    script().writes = SimWrites::refuse;
    const auto filled = fillNow(QStringLiteral("x"), [](Filler::PasteAction paste) {
        paste();
        paste();
    });
    EXPECT_EQ(filled->method, Method::paste);
    EXPECT_EQ(ax().pasteKeystrokes(), 1);
}

TEST_F(FillerSim, PasswordFieldReceivesNothingEvenWhenFocusedOnlyAtPasteTime) {
    // A target captured without an element goes to the paste; by then a
    // password field has the focus.
    Filler::Target target;
    target.app = Filler::Target::App{kPid, QStringLiteral("org.example.Notes"), QStringLiteral("Notes")};
    script().subrole = QStringLiteral("AXSecureTextField");
    clipboard().copyFromOtherApp(userItems());
    const auto filled = fillNow(QStringLiteral("secret?"), nullptr, target);
    EXPECT_EQ(*filled, (Filled{Method::none, Shortfall::passwordField}));
    EXPECT_TRUE(ax().received(field).isEmpty());
    EXPECT_EQ(clipboard().items(), userItems());
}

TEST_F(FillerSim, CopyOnlyReplacesTheClipboardAndSaysSo) {
    desktop().setAccessibilityTrusted(false);
    clipboard().copyFromOtherApp(userItems());
    const auto filled = fillNow(QStringLiteral("copy me"));
    EXPECT_EQ(filled->method, Method::copyOnly);
    EXPECT_EQ(filled->notice(), tr_("App", "notice.copiedOnly.linux", "已复制译文，请按 Ctrl+V 粘贴"));
    EXPECT_EQ(clipboard().items(), (Platform::PasteboardItems{{{Platform::kPlainTextType, "copy me"}}}));
}

TEST_F(FillerSim, SnapshotAndRestoreKeepEveryItemAndType) {
    Platform::Pasteboard& board = sim().pasteboards().general();
    EXPECT_TRUE(Filler::snapshot(board).isEmpty());
    clipboard().copyFromOtherApp(userItems());
    const auto taken = Filler::snapshot(board);
    board.setString(QStringLiteral("other"));
    Filler::restore(taken, board);
    EXPECT_EQ(board.items(), userItems());
    Filler::restore({}, board);
    EXPECT_TRUE(board.items().isEmpty());
}

TEST(FillerSpacing, FollowsTheCharacterBeforeTheCaret) {
    struct Case {
        std::optional<QString> before;
        QString text;
        QString expected;
    };
    const Case cases[] = {
        {QStringLiteral("a"), QStringLiteral("word"), QStringLiteral(" word")},
        {std::nullopt, QStringLiteral("word"), QStringLiteral("word")},
        {QStringLiteral("("), QStringLiteral("word"), QStringLiteral("word")},
        {QStringLiteral("@"), QStringLiteral("word"), QStringLiteral("word")},
        {QStringLiteral("-"), QStringLiteral("word"), QStringLiteral("word")},
        {QStringLiteral("\u201C"), QStringLiteral("word"), QStringLiteral("word")},
        {QStringLiteral("中"), QStringLiteral("word"), QStringLiteral("word")},
        {QStringLiteral("a"), QStringLiteral("中文"), QStringLiteral("中文")},
        {QStringLiteral("a"), QStringLiteral("ขอบคุณ"), QStringLiteral("ขอบคุณ")},
        {QStringLiteral("。"), QStringLiteral("word"), QStringLiteral("word")},
        {QStringLiteral(" "), QStringLiteral("word"), QStringLiteral("word")},
        {QStringLiteral("\n"), QStringLiteral("word"), QStringLiteral("word")},
        {QStringLiteral("a"), QStringLiteral(" word"), QStringLiteral(" word")},
        {QStringLiteral("a"), QString(), QString()},
        {QStringLiteral("."), QStringLiteral("Next"), QStringLiteral(" Next")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Filler::spaced(c.text, c.before), c.expected) << c.before.value_or(QStringLiteral("none")).toStdString() << " | " << c.text.toStdString();
}

TEST_F(FillerSim, CharacterBeforeCaretAndOccurrences) {
    setText(QStringLiteral("ab ab aab"), 2);
    EXPECT_EQ(Filler::characterBeforeCaret(field), QStringLiteral("b"));
    setText(QStringLiteral("ab"), 0);
    EXPECT_EQ(Filler::characterBeforeCaret(field), std::nullopt);

    setText(QStringLiteral("aaaa ab ab"));
    const Filler::Target target = Filler::captureTarget();
    EXPECT_EQ(Filler::occurrences(QStringLiteral(" aa \n"), target), 2); // non-overlapping
    EXPECT_EQ(Filler::occurrences(QStringLiteral("ab"), target), 2);
    EXPECT_EQ(Filler::occurrences(QStringLiteral("  "), target), std::nullopt);
    script().valueUnreadable = true;
    EXPECT_EQ(Filler::occurrences(QStringLiteral("ab"), target), std::nullopt);
    EXPECT_EQ(Filler::occurrences(QStringLiteral("ab"), Filler::Target{}), std::nullopt);
}

// A clipboard manager reads every new owner's data first: only the pasting
// application's own fetch lets the user's clipboard come back, so the field
// gets the translation, never the user's old clipboard. The paste is
// marked for managers that keep transient and secret entries out.
TEST_F(FillerSim, ClipboardManagerReadingFirstIsNoFetch) {
    constexpr qint32 kManager = 3000;
    setText(QString());
    script().writes = SimWrites::refuse;
    script().fetchDelay = 0.3;
    clipboard().copyFromOtherApp(userItems());
    std::optional<Filled> filled;
    Filler::fill(QStringLiteral("hello"), Filler::captureTarget(), nullptr, [&](Filled f) { filled = f; });
    time().advance(0.02);
    const Platform::PasteboardItems seen = clipboard().fetch(kManager);
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen[0].value(Filler::passwordManagerHintType), QByteArray("secret"));
    EXPECT_TRUE(seen[0].contains(Filler::transientType));
    time().advance(0.1);
    EXPECT_EQ(clipboard().string(), QStringLiteral("hello")) << "restored before the target fetched";
    time().advance(1);
    ASSERT_TRUE(filled.has_value());
    EXPECT_EQ(filled->method, Method::paste);
    EXPECT_EQ(script().value, QStringLiteral("hello")); // the field got the translation
    EXPECT_EQ(clipboard().items(), userItems());
}

// A manager that takes the clipboard over with our text (to keep it owned)
// is no user copy: the user's items still come back.
TEST_F(FillerSim, ManagerTakingOverOurTextStillGetsTheUsersItemsBack) {
    script().writes = SimWrites::refuse;
    script().fetchDelay = 0.3;
    clipboard().copyFromOtherApp(userItems());
    Filler::paste(QStringLiteral("hello"));
    time().advance(0.02);
    clipboard().copyFromOtherApp(clipboard().fetch(3000));
    time().advance(1);
    EXPECT_EQ(clipboard().items(), userItems());
}

// An application that does not fetch (stopped, hung): the outcome is
// unknown, said as such, the text stays in the bar's hands; a late fetch
// still gets the translation, and the user's items come back by the later
// cap whatever happens.
TEST_F(FillerSim, UnfetchedPasteIsUnconfirmedAndTheUsersItemsComeBack) {
    const struct {
        const char* name;
        double fetchDelay; // < 0: never
        QString fieldAfter;
    } cases[] = {{"wakes at 3 s", 3, QStringLiteral("Hello")}, {"never", -1, QStringLiteral("")}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setText(QString());
        script().writes = SimWrites::refuse;
        script().ignoresPaste = c.fetchDelay < 0;
        script().fetchDelay = std::max(0.0, c.fetchDelay);
        clipboard().copyFromOtherApp(userItems());
        LogRecorder log;
        std::optional<Filled> filled;
        Filler::fill(QStringLiteral("Hello"), Filler::captureTarget(), nullptr, [&](Filled f) { filled = f; });
        time().advance(Filler::kFetchCap + 0.05);
        ASSERT_TRUE(filled.has_value());
        EXPECT_EQ(*filled, (Filled{Method::none, Shortfall::pasteUnconfirmed}));
        EXPECT_FALSE(filled->notice().isEmpty());
        EXPECT_EQ(clipboard().string(), QStringLiteral("Hello")); // a late paste still gets the translation
        time().advance(Filler::kLateFetchCap);
        EXPECT_EQ(script().value, c.fieldAfter);
        EXPECT_EQ(clipboard().items(), userItems());
        EXPECT_EQ(log.count(QStringLiteral("paste_unconfirmed")), 1);
    }
}

// The application that owns the user's clipboard answers late: within the
// deadline the paste goes ahead and the clipboard comes back; past it
// (stopped, hung) nothing is pasted over a clipboard that could not be
// saved, no paste keystroke goes out, and the user is told at the deadline.
TEST_F(FillerSim, AHungClipboardOwnerGetsNothingPastedOverItsClipboard) {
    const struct {
        const char* name;
        double answersAfter;
        Filled expected;
        QString fieldAfter;
        int unreadable; // "clipboard_unreadable" lines
    } cases[] = {
        {"slow", Filler::kSaveDeadline * 0.8, Filled{Method::paste}, QStringLiteral("hello"), 0},
        {"hung", 60, Filled{Method::none, Shortfall::clipboardUnsaved}, QString(), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setText(QString());
        script().writes = SimWrites::refuse;
        clipboard().copyFromOtherApp(userItems());
        const SlowClipboardOwner owner(clipboard(), c.answersAfter);
        const qint64 changes = clipboard().changeCount();
        const int keystrokes = ax().pasteKeystrokes();
        LogRecorder log;
        std::optional<Filled> filled;
        Filler::fill(QStringLiteral("hello"), Filler::captureTarget(), nullptr, [&](Filled f) { filled = f; });
        time().advance(std::min(c.answersAfter, Filler::kSaveDeadline) - 0.01);
        EXPECT_FALSE(filled.has_value()) << "answered before the owner or the deadline";
        EXPECT_EQ(clipboard().changeCount(), changes) << "the clipboard changed before it was saved";
        time().advance(2);
        ASSERT_TRUE(filled.has_value());
        EXPECT_EQ(*filled, c.expected);
        EXPECT_EQ(script().value, c.fieldAfter);
        EXPECT_EQ(clipboard().items(), userItems());
        EXPECT_EQ(log.count(QStringLiteral("clipboard_unreadable")), c.unreadable);
        if (c.unreadable) {
            EXPECT_FALSE(filled->notice().isEmpty());
            EXPECT_EQ(clipboard().changeCount(), changes);
            EXPECT_EQ(ax().pasteKeystrokes(), keystrokes);
        }
    }
}

namespace {

// A clipboard manager of the common kind takes the clipboard over with the
// text it found there, offered in every text type its toolkit knows.
Platform::PasteboardItems asManagerOffersIt(const Platform::PasteboardItems& found) {
    Platform::PasteboardContents item;
    const QByteArray text = found.value(0).value(Platform::kPlainTextType);
    for (const char* type : {"text/plain;charset=utf-8", "text/plain", "UTF8_STRING", "STRING", "TEXT"})
        item.insert(QString::fromLatin1(type), text);
    return {item};
}

} // namespace

// Whoever holds the clipboard after the paste, the user's items are back
// within a second of the landing, and a paste the field shows is no
// unconfirmed paste although the field fetched from the manager (which no
// fetch count shows); one that lands only after the wait for it ended was
// said to be unconfirmed, and the user's items come back as soon as it
// shows.
TEST_F(FillerSim, ClipboardManagerTakingOverWithSeveralTypesCostsTheUserNothing) {
    constexpr qint32 kManager = 3000;
    const struct {
        const char* name;
        double landing; // the field shows the paste this long after the fill
        Filled expected;
    } cases[] = {{"lands at once", 0.3, Filled{Method::paste}},
                 {"lands just before the wait ends", Filler::kFetchCap - 0.3, Filled{Method::paste}},
                 {"lands late", 3, Filled{Method::none, Shortfall::pasteUnconfirmed}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setText(QString());
        script().writes = SimWrites::refuse;
        script().ignoresPaste = true; // it asks the manager for the data, not the program
        clipboard().copyFromOtherApp(userItems());
        LogRecorder log;
        std::optional<Filled> filled;
        Filler::fill(QStringLiteral("hello"), Filler::captureTarget(), nullptr, [&](Filled f) { filled = f; });
        time().advance(0.02);
        clipboard().copyFromOtherApp(asManagerOffersIt(clipboard().fetch(kManager)));
        time().advance(c.landing - 0.02);
        setText(QStringLiteral("hello")); // what the manager served
        time().advance(1);
        ASSERT_TRUE(filled.has_value()) << "no outcome a second after the landing";
        EXPECT_EQ(*filled, c.expected);
        EXPECT_EQ(clipboard().items(), userItems()) << "not back a second after the landing";
        EXPECT_EQ(log.count(QStringLiteral("clipboard_kept_user_copy")), 0);
        time().advance(Filler::kLateFetchCap);
        EXPECT_EQ(clipboard().items(), userItems());
    }
}

// Where the field cannot be read and the manager served the paste, nothing
// tells that it landed: it stays unconfirmed, and the user's items still
// come back by the later cap.
TEST_F(FillerSim, ManagerServingAnUnreadableFieldStillGivesTheUsersItemsBack) {
    script().writes = SimWrites::refuse;
    script().valueUnreadable = true;
    script().ignoresPaste = true;
    clipboard().copyFromOtherApp(userItems());
    std::optional<Filled> filled;
    Filler::fill(QStringLiteral("hello"), Filler::captureTarget(), nullptr, [&](Filled f) { filled = f; });
    time().advance(0.02);
    clipboard().copyFromOtherApp(asManagerOffersIt(clipboard().fetch(3000)));
    time().advance(Filler::kFetchCap);
    ASSERT_TRUE(filled.has_value());
    EXPECT_EQ(*filled, (Filled{Method::none, Shortfall::pasteUnconfirmed}));
    time().advance(Filler::kLateFetchCap);
    EXPECT_EQ(clipboard().items(), userItems());
}

// A field too slow to read at fill time is spaced by what it showed before
// the caret when last read; never glued to the word before the caret.
TEST_F(FillerSim, AFieldTooSlowToReadAtFillTimeIsSpacedByWhatItLastShowed) {
    const struct {
        const char* name;
        QString value;
        qint64 caret;
        bool readableAtCapture;
        QString fieldAfter;
    } cases[] = {
        {"after a word", QStringLiteral("hello world"), 5, true, QStringLiteral("hello buenos días world")},
        {"after a space", QStringLiteral("hello world"), 6, true, QStringLiteral("hello buenos díasworld")},
        {"at the start", QStringLiteral("hello"), 0, true, QStringLiteral("buenos díashello")},
        {"never read: as typed", QStringLiteral("hello"), 5, false, QStringLiteral("hellobuenos días")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Filler::forgetCharacterBefore();
        setText(c.value, c.caret);
        script().writes = SimWrites::refuse;
        script().valueUnreadable = !c.readableAtCapture;
        const Filler::Target target = Filler::captureTarget();
        script().valueUnreadable = true; // the field no longer answers in time
        fillNow(QStringLiteral("buenos días"), nullptr, target);
        EXPECT_EQ(script().value, c.fieldAfter);
    }
}
