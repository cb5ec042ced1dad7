/*
 * Types first keys into a Warmup over a fake text view on simulated time and checks what becomes
 * of them. intercept() either lets a key go, which finishes the warm-up, or holds it; a held
 * letter is typed into the view as a probe, and a check 0.03 s later sees whether it composes. The
 * outcome goes to the done hook and the keys held behind the probe go to route(), while cancel()
 * ends the wait early and inserts their text. The view and the records of the hooks live in the
 * fixture, where the tests read them.
 */
#include "Zephlet/PasteBox/PasteBoxWarmup.h"

#include <gtest/gtest.h>

#include "Support/SimTest.h"

using namespace PasteBox;
using Platform::KeyEvent;
namespace KeyFlags = Platform::KeyFlags;

namespace {

// A text view with an input method that composes only once it is awake
// (from `wakesAt` on); before that a letter comes out plain.
class FakeView final : public WarmupView {
public:
    // With 0 the view composes from the start; a time beyond the end of a test gives a view that
    // stays plain throughout.
    double wakesAt = 0;
    QString body;
    QString marked;
    QList<double> probes;
    QStringList routed;

    bool hasMarkedText() const override { return !marked.isEmpty(); }
    QString text() const override { return body + marked; }
    int caret() const override { return int(text().size()); }
    bool selectionEmpty() const override { return true; }
    // The time is logged before the letter lands, so probes counts attempts whether they composed
    // or not.
    void typeDirect(const KeyEvent& key) override {
        probes << Platform::clock().monotonic();
        if (Platform::clock().monotonic() >= wakesAt) marked += key.characters.toString();
        else body += key.characters.toString();
    }
    void route(const KeyEvent& key) override { routed << key.characters.toString(); }
    void unmark() override {
        body += marked;
        marked.clear();
    }
    void insert(const QString& text) override { body += text; }
    // Takes from body alone, which is where a plain probe letter sits.
    void deleteBackward() override { body.chop(1); }
};

// The key code is the same whatever c is, so only the characters tell one letter from another.
KeyEvent letter(QChar c, std::uint64_t flags = 0) {
    KeyEvent key;
    key.keyCode = 0; // A
    key.flags = flags;
    key.characters = Platform::KeyText::from(QString(c));
    key.charactersIgnoringModifiers = Platform::KeyText::from(QString(c).toLower());
    return key;
}

KeyEvent special(std::uint16_t code, const QString& chars) {
    KeyEvent key;
    key.keyCode = code;
    key.characters = Platform::KeyText::from(chars);
    key.charactersIgnoringModifiers = key.characters;
    return key;
}

class PasteBoxWarmupTest : public SimTest {
protected:
    // takenAt is a time on the simulated clock; the default 0 means the keyboard was taken as the
    // test began.
    std::shared_ptr<Warmup> start(bool composes = true, bool slow = true, double takenAt = 0) {
        Warmup::Hooks hooks;
        hooks.cover = [this](bool on) { covers << on; };
        // Joins the three values for one comparison: ready on the first try after 280 ms becomes
        // "ready 1 280".
        hooks.done = [this](const QString& result, int tries, int ms) {
            done << QStringLiteral("%1 %2 %3").arg(result).arg(tries).arg(ms);
        };
        hooks.composes = [composes] { return composes; };
        hooks.slowToWake = [slow] { return slow; };
        return Warmup::make(view, takenAt, hooks);
    }
    std::shared_ptr<FakeView> view = std::make_shared<FakeView>();
    QList<bool> covers;
    QStringList done;
};

TEST_F(PasteBoxWarmupTest, WhichFirstKeysAreHeld) {
    const struct {
        const char* name;
        double at;
        KeyEvent key;
        bool composes;
        bool held;
    } cases[] = {
        {"a letter at 0.1 s", 0.1, letter('a'), true, true},
        {"shift and a letter", 0.1, letter('A', KeyFlags::shift), true, true},
        {"a keyboard layout composes nothing", 0.1, letter('a'), false, false},
        {"at 0.45 s the moment is over", 0.45, letter('a'), true, false},
        {"a digit", 0.1, special(18, QStringLiteral("1")), true, false},
        {"punctuation", 0.1, special(43, QStringLiteral(",")), true, false},
        {"control", 0.1, letter('a', KeyFlags::control), true, false},
        {"option", 0.1, letter('a', KeyFlags::option), true, false},
        {"command", 0.1, letter('a', KeyFlags::command), true, false},
    };
    for (const auto& c : cases) {
        // A negative takenAt ages the takeover without moving the clock: -0.45 against time 0 is
        // 0.45 s.
        SCOPED_TRACE(c.name);
        // The box took the keyboard `at` seconds ago.
        auto warmup = start(c.composes, true, -c.at);
        EXPECT_EQ(warmup->intercept(c.key), c.held);
        EXPECT_EQ(warmup->finished(), !c.held);
        // A warm-up that let its first key go holds nothing later.
        if (!c.held) {
            EXPECT_FALSE(warmup->intercept(letter('b')));
        }
        warmup->cancel();
        time().runPending();
    }
}

TEST_F(PasteBoxWarmupTest, ProbeTimesAndAReadyInputMethod) {
    auto warmup = start();
    time().advance(0.1);
    ASSERT_TRUE(warmup->intercept(letter('n')));
    EXPECT_EQ(covers, QList<bool>{true});
    // Held while the probe is pending: replayed in order, Return routed
    // like a Return typed later.
    EXPECT_TRUE(warmup->intercept(letter('i')));
    EXPECT_TRUE(warmup->intercept(special(36, QStringLiteral("\r"))));
    time().advance(0.25); // probed at 0.35 s
    EXPECT_EQ(view->probes, QList<double>{0.35});
    // Typing the probe does not release the other keys: they wait for its check 0.03 s later.
    EXPECT_TRUE(view->routed.isEmpty());
    time().advance(0.03);
    EXPECT_EQ(done, QStringList{"ready 1 280"}); // held at 0.1 s, ready at 0.38 s
    EXPECT_EQ(covers, (QList<bool>{true, false}));
    EXPECT_EQ(view->routed, (QStringList{"i", "\r"}));
    EXPECT_FALSE(warmup->intercept(letter('x')));
}

TEST_F(PasteBoxWarmupTest, LateLetterIsProbedAtOnceAndAnInputMethodWithoutWaitToo) {
    auto warmup = start();
    time().advance(0.4);
    ASSERT_TRUE(warmup->intercept(letter('n')));
    // The probe time of a slow input method, 0.35 s, is already past at 0.4 s, so the clock need
    // not move.
    time().runPending();
    EXPECT_EQ(view->probes, QList<double>{0.4});
    view = std::make_shared<FakeView>();
    // Taken at 0.3 s and typed at 0.4 s: a slow input method would be probed at 0.65 s, this one
    // at once.
    auto quick = start(true, false, 0.3);
    ASSERT_TRUE(quick->intercept(letter('n')));
    time().runPending();
    EXPECT_EQ(view->probes, QList<double>{0.4}); // this view's first probe, at once
}

TEST_F(PasteBoxWarmupTest, PlainProbesAreUndoneAndRepeatedUntilTheMomentEnds) {
    view->wakesAt = 0.3;
    auto warmup = start(true, false);
    time().advance(0.1);
    ASSERT_TRUE(warmup->intercept(letter('n')));
    time().advance(0.5);
    // 0.1 plain, undone at 0.13; 0.17 plain, undone at 0.2; 0.24 plain,
    // undone at 0.27; 0.31 composes.
    EXPECT_EQ(view->probes.size(), 4);
    // The fourth check, at 0.34 s, comes 240 ms after the key was held. A round takes 0.07 s: 0.03
    // to the check, 0.04 to the next probe.
    EXPECT_EQ(done, QStringList{"ready 4 240"});
    EXPECT_EQ(view->text(), QStringLiteral("n"));
    EXPECT_TRUE(view->hasMarkedText());
}

TEST_F(PasteBoxWarmupTest, APlainLetterAfterTheMomentStays) {
    view->wakesAt = 10;
    auto warmup = start(true, false);
    // The check falls at 0.46 s, past the 0.45 s limit, so the plain letter is kept instead of
    // being undone and tried again.
    time().advance(0.43);
    ASSERT_TRUE(warmup->intercept(letter('n')));
    EXPECT_TRUE(warmup->intercept(letter('o')));
    time().advance(0.1);
    EXPECT_EQ(done, QStringList{"english 1 30"});
    EXPECT_EQ(view->body, QStringLiteral("n"));
    EXPECT_EQ(view->routed, QStringList{"o"});
}

TEST_F(PasteBoxWarmupTest, ACheckThatFindsNothingTypedIsTaken) {
    auto warmup = start(true, false);
    time().advance(0.1);
    ASSERT_TRUE(warmup->intercept(letter('n')));
    // Types the probe, so that the view can be emptied between it and its check.
    time().runPending();
    view->body.clear(); // the method swallowed the key
    view->marked.clear();
    time().advance(0.03);
    EXPECT_EQ(done, QStringList{"taken 1 30"});
}

TEST_F(PasteBoxWarmupTest, CancelTypesTheHeldKeysPlainly) {
    auto warmup = start();
    time().advance(0.1);
    ASSERT_TRUE(warmup->intercept(letter('n')));
    // This key and the next two yield no typed text, so cancel() leaves them out and body gets
    // only n and i.
    warmup->intercept(special(36, QStringLiteral("\r")));
    warmup->intercept(special(123, QString(QChar(0xF702)))); // left arrow
    warmup->intercept(letter('a', KeyFlags::command));
    warmup->intercept(letter('i'));
    warmup->cancel();
    EXPECT_EQ(view->body, QStringLiteral("ni"));
    EXPECT_EQ(covers, (QList<bool>{true, false}));
    time().advance(1);
    EXPECT_TRUE(done.isEmpty()); // no report, and the pending probe does nothing
    EXPECT_TRUE(view->probes.isEmpty());

    // After the probe: the composition stays as text, the probe key is not
    // typed twice.
    view = std::make_shared<FakeView>();
    covers.clear();
    auto again = start(true, false, Platform::clock().monotonic());
    ASSERT_TRUE(again->intercept(letter('n')));
    // n is marked now. cancel() has to unmark it before inserting i, or i would land ahead of it.
    time().runPending();
    again->intercept(letter('i'));
    again->cancel();
    EXPECT_EQ(view->body, QStringLiteral("ni"));
    EXPECT_FALSE(view->hasMarkedText());
}

TEST_F(PasteBoxWarmupTest, AViewThatWentAwayStopsEverything) {
    auto warmup = start(true, false);
    time().advance(0.1);
    ASSERT_TRUE(warmup->intercept(letter('n')));
    // No report may follow, so the warm-up must not keep the view alive itself; cancel() then has
    // to cope without one.
    view.reset();
    time().advance(1);
    EXPECT_TRUE(done.isEmpty());
    warmup->cancel();
}

// Option does not stop a letter from counting as text here, though intercept() lets such a key go.
// Tab, 0x7F and the Private Use Area code 0xF704 are characters but not typed text.
TEST(PasteBoxWarmupTextTest, TypedText) {
    EXPECT_EQ(Warmup::typedText(letter('a')), QStringLiteral("a"));
    EXPECT_EQ(Warmup::typedText(letter('A', KeyFlags::shift | KeyFlags::option)), QStringLiteral("A"));
    EXPECT_EQ(Warmup::typedText(letter('a', KeyFlags::control)), std::nullopt);
    EXPECT_EQ(Warmup::typedText(letter('a', KeyFlags::command)), std::nullopt);
    EXPECT_EQ(Warmup::typedText(special(48, QStringLiteral("\t"))), std::nullopt);
    EXPECT_EQ(Warmup::typedText(special(117, QString(QChar(0x7F)))), std::nullopt);
    EXPECT_EQ(Warmup::typedText(special(122, QString(QChar(0xF704)))), std::nullopt);
    EXPECT_EQ(Warmup::typedText(special(0, QString())), std::nullopt);
}

} // namespace
