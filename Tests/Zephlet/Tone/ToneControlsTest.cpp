// The tone controls at the bar: the next-tone hot key following the bar,
// the tone menu under the badge, and how a chosen tone is applied.
#include <QMenu>
#include <QSignalSpy>

#include "Support/LogRecorder.h"
#include "Support/QtPrinters.h"
#include "Support/SimTest.h"
#include "Zephlet/App/AppDelegate.h"
#include "Zephlet/Core/DefaultHotKeys.h"
#include "Zephlet/Core/Defaults.h"
#include "Zephlet/Core/LaunchArguments.h"
#include "Zephlet/Core/Prefs.h"
#include "Support/HotKeyPress.h"
#include "Zephlet/Keys/HotKeyCenter.h"
#include "Zephlet/Online/OnlineTranslation.h"
#include "Zephlet/Tone/ToneHotKey.h"
#include "Zephlet/Tone/ToneMenu.h"

// GoogleTest finds this function through the argument's type, so it has to stay in the namespace
// of Tone, outside the unnamed one below. A failed comparison then prints the tone's raw value.
inline void PrintTo(Tone tone, std::ostream* os) { *os << tone.rawValue().toStdString(); }

namespace {

// The two applications differ in their default tone: with nothing stored, the first gives chat and
// the second gives business.
const QString kChat = QStringLiteral("com.tencent.xinWeChat");
const QString kMail = QStringLiteral("com.apple.mail");

// Drives a whole AppDelegate on a fresh settings store, with its hooks replaced by quiet ones.
// Tones apply from the start, since online translation is on and a provider is set; the bar stays
// hidden until a test calls showBar.
class ToneControlsTest : public SimTest {
protected:
    void SetUp() override {
        SimTest::SetUp();
        // The store has to be swapped before Prefs is made, because Prefs is built on the standard
        // store of that moment. The old one is held for TearDown.
        m_savedDefaults = Defaults::setStandard(std::make_unique<Defaults>());
        prefs = std::make_unique<Prefs>(Defaults::standard());
        prefs->setOnlineTranslation(true);
        OnlineTranslation::shared().setProviderForTesting(QStringLiteral("Cloudflare"));
        // The hot key centre and the failed key are shared by the whole process, so what an
        // earlier test left there is cleared before the delegate starts.
        HotKeyCenter::shared().resetForTesting();
        ToneHotKey::failed() = std::nullopt;
        LaunchArguments::setForTesting(QStringList{});
        delegate = std::make_unique<AppDelegate>(quietHooks(), prefs.get());
        delegate->applicationDidFinishLaunching();
        delegate->model().setTargetApp(kChat, QStringLiteral("WeChat"));
    }
    void TearDown() override {
        // The order matters: the delegate holds a plain pointer to prefs and goes first, then work
        // still queued is run, and prefs goes before the store it was built on is replaced.
        delegate.reset();
        time().runPending();
        OnlineTranslation::shared().setProviderForTesting(std::nullopt);
        HotKeyCenter::shared().resetForTesting();
        LaunchArguments::setForTesting(std::nullopt);
        prefs.reset();
        Defaults::setStandard(std::move(m_savedDefaults));
        SimTest::TearDown();
    }

    // The hooks keep the test away from menus, windows and start-up work. Opening a menu does not
    // wait for a user: the hook notes the place and the widget, runs duringMenu and returns, so
    // what a test does inside duringMenu happens while the delegate regards the menu as open.
    AppDelegate::Hooks quietHooks() {
        AppDelegate::Hooks h;
        auto nothing = [] {};
        h.startupShouldContinue = [](bool) { return true; };
        h.treatSIGTERMAsQuit = h.migrateFromLoginItem = h.installEditMenu = nothing;
        // Hands back a null pointer, so the delegate runs without a status menu.
        h.makeStatusMenu = [](StatusMenu::Actions) { return std::unique_ptr<StatusMenu>(); };
        h.onboardingStartIfNeeded = h.showOnboarding = h.startAnalytics = h.defaultOnForNewUser = nothing;
        h.resumeScreenTranslation = h.beginScreenTranslation = nothing;
        h.translateClipboardImage = [](Platform::Pasteboard&) {};
        h.takeReopenSettingsTab = [] { return std::optional<SettingsTab>(); };
        h.showSettings = [](std::optional<SettingsTab>) {};
        h.showOnlineChoice = nothing;
        h.ocrNeedsWarmUp = [] { return false; };
        h.ocrWarmUp = h.terminate = nothing;
        h.popUpMenu = [this](QMenu& menu, QWidget& view, QPoint at) {
            poppedAt = at;
            poppedIn = &view;
            if (duringMenu) duringMenu(menu);
        };
        return h;
    }

    // Resident mode on and the bar on screen.
    void showBar() {
        // Toggling is skipped when resident mode is already on, as a second toggle would turn it
        // off. The helper can therefore be called again to bring the bar back.
        if (!delegate->resident()) {
            delegate->toggle();
            // Nothing is in front on the simulated desktop: the bar serves
            // the chat application all the same.
            delegate->model().setTargetApp(kChat, QStringLiteral("WeChat"));
        }
        delegate->panel()->show();
        delegate->syncKeyState();
    }
    bool toneKeyRegistered() const { return HotKeyCenter::shared().isRegistered(HotKeyID::nextTone); }
    // An item's text is the tone's name, possibly followed by a tab and the key hint, so just the
    // part before the tab is compared. The result is null when the tone is not in the menu.
    static QAction* item(QMenu& menu, Tone tone) {
        for (QAction* a : menu.actions())
            if (a->text().section(QLatin1Char('\t'), 0, 0) == tone.name()) return a;
        return nullptr;
    }

    std::unique_ptr<Prefs> prefs;
    std::unique_ptr<AppDelegate> delegate;
    // May stay empty; the menu then opens and closes with nothing done in between.
    std::function<void(QMenu&)> duringMenu;
    QPoint poppedAt;
    QWidget* poppedIn = nullptr;

private:
    std::unique_ptr<Defaults> m_savedDefaults;
};

TEST_F(ToneControlsTest, NextToneKeyIsRegisteredOnlyWhileTheBarShowsAndTonesApply) {
    EXPECT_FALSE(toneKeyRegistered()); // the bar is hidden: the key reaches the application
    showBar();
    EXPECT_TRUE(toneKeyRegistered());
    EXPECT_EQ(HotKeyCenter::shared().combo(HotKeyID::nextTone), prefs->toneHotKey());

    // A row takes away one condition and gives it back. The key must come back each time, so the
    // next row starts from a registered key and a loss is due to that row's change alone.
    struct Case {
        const char* what;
        std::function<void()> change, undo;
    };
    // Copied before the loop, because the clashing row overwrites the stored key and has to put
    // this one back.
    const KeyCombo toneKey = prefs->toneHotKey();
    const QList<Case> cases = {
        {"single-line layer", [&] { delegate->model().singleLayer = true; },
         [&] { delegate->model().singleLayer = false; }},
        {"key switched off", [&] { prefs->setToneHotKeyEnabled(false); }, [&] { prefs->setToneHotKeyEnabled(true); }},
        {"online undecided", [&] { prefs->setOnlineTranslation(std::nullopt); },
         [&] { prefs->setOnlineTranslation(true); }},
        {"online off", [&] { prefs->setOnlineTranslation(false); }, [&] { prefs->setOnlineTranslation(true); }},
        {"no provider", [&] { OnlineTranslation::shared().setProviderForTesting(std::nullopt); },
         [&] { OnlineTranslation::shared().setProviderForTesting(QStringLiteral("Cloudflare")); }},
        {"clashes with the input-bar key",
         [&] {
             // The label differs from that of the input-bar key, so a clash is decided by key code
             // and modifiers.
             prefs->setToneHotKey(KeyCombo{prefs->inputBarHotKey().keyCode, prefs->inputBarHotKey().modifiers, "x"});
         },
         [&] { prefs->setToneHotKey(toneKey); }},
        {"bar hidden", [&] { delegate->panel()->hide(); }, [&] { delegate->panel()->show(); }},
        {"resident off", [&] { delegate->hide(); }, [&] { showBar(); }},
    };
    for (const Case& c : cases) {
        c.change();
        // Brings the registration up to date at once; a change of settings alone would reach it on
        // the next turn.
        delegate->syncKeyState();
        EXPECT_FALSE(toneKeyRegistered()) << c.what;
        c.undo();
        delegate->syncKeyState();
        EXPECT_TRUE(toneKeyRegistered()) << c.what;
    }
}

TEST_F(ToneControlsTest, SettingsChangesReachTheRegistrationOnTheNextTurn) {
    showBar();
    const KeyCombo y{16, 4096 | 2048, QStringLiteral("y")};
    prefs->setToneHotKey(y);
    EXPECT_NE(HotKeyCenter::shared().combo(HotKeyID::nextTone), y); // not inside the settings store's update
    time().runPending();
    EXPECT_EQ(HotKeyCenter::shared().combo(HotKeyID::nextTone), y);
    // Losing the key is deferred in the same way as changing it, so the queue has to run before
    // the check.
    prefs->setOnlineTranslation(false);
    time().runPending();
    EXPECT_FALSE(toneKeyRegistered());
}

// A default next-tone key another program holds moves to the next free
// candidate, as the other hot keys do; the user's own key stays as it is.
TEST_F(ToneControlsTest, DefaultKeyHeldElsewhereMovesToTheNextFree) {
    const QList<KeyCombo>& candidates = DefaultHotKeys::candidates(HotKeyID::nextTone);
    ASSERT_GE(candidates.size(), 2);
    // The move applies to a key still at its default, so the test first makes sure that the stored
    // key is the first candidate.
    ASSERT_EQ(prefs->toneHotKey(), candidates[0]);
    // Has to come before the bar is shown, so that the first attempt to register already finds the
    // key taken.
    sim().hotKeys().holdElsewhere(candidates[0].keyCode, candidates[0].modifiers);
    showBar();
    time().runPending();
    EXPECT_TRUE(toneKeyRegistered());
    // The replacement is stored in the settings as well as registered, so the settings and the hot
    // key centre name the same key. As the move succeeded, no key is reported as failed.
    EXPECT_EQ(prefs->toneHotKey(), candidates[1]);
    EXPECT_EQ(HotKeyCenter::shared().combo(HotKeyID::nextTone), candidates[1]);
    EXPECT_TRUE(sim().hotKeys().isRegistered(candidates[1].keyCode, candidates[1].modifiers));
    EXPECT_FALSE(ToneHotKey::failed());
}

TEST_F(ToneControlsTest, HintNeedsTonesAndAKeyThatDoesNotClash) {
    EXPECT_EQ(delegate->toneKeyHint(), prefs->toneHotKey()); // shown even with the bar hidden
    prefs->setToneHotKey(KeyCombo{prefs->screenHotKey().keyCode, prefs->screenHotKey().modifiers, "?"});
    EXPECT_EQ(delegate->toneKeyHint(), std::nullopt);
    prefs->setToneHotKey(KeyCombo{17, 4096 | 2048, "t"});
    EXPECT_TRUE(delegate->toneKeyHint());
    // The key set just above is free of clashes, so the missing hint comes from the undecided
    // online setting.
    prefs->setOnlineTranslation(std::nullopt);
    EXPECT_EQ(delegate->toneKeyHint(), std::nullopt);
}

TEST_F(ToneControlsTest, ThreeQuickPressesComeBackToChatAndCoalesce) {
    LogRecorder log;
    QSignalSpy chosen(&delegate->model(), &InputModel::toneChosen);
    showBar();
    // There are three tones, so the third press completes the circle and ends on the tone it began
    // with.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(pressHotKey(HotKeyID::nextTone));
    EXPECT_EQ(delegate->model().tone, Tone::chat);
    ASSERT_EQ(chosen.size(), 3);
    for (const QList<QVariant>& call : chosen)
        EXPECT_TRUE(call.at(1).toBool()); // coalesce
    // Coalescing does not merge the choices here: three presses give three signals and three log
    // entries, and the flag is just passed along with the signal.
    EXPECT_EQ(log.count("tone_chosen"), 3);
    EXPECT_EQ(log.last("tone_chosen"), (Log::Fields{{"tone", "chat"}, {"by", "hotkey"}}));
    // The last choice is remembered for the bar's application.
    EXPECT_EQ(prefs->tone(kChat), Tone::chat);
}

TEST_F(ToneControlsTest, HotKeyDoesNothingWithoutTheBar) {
    LogRecorder log;
    // Called directly, since the key is not registered in either state. The first call finds the
    // bar hidden, the second finds it shown but with online translation off.
    delegate->nextToneByHotKey();
    showBar();
    prefs->setOnlineTranslation(false);
    delegate->nextToneByHotKey();
    EXPECT_EQ(delegate->model().tone, Tone::chat);
    EXPECT_EQ(log.count("tone_chosen"), 0);
}

TEST_F(ToneControlsTest, BadgeMenuPicksForTheBarAndGivesTheKeyboardBack) {
    showBar();
    LogRecorder log;
    // The badge's lower edge is at 8 + 18 = 26, and the menu is expected at 28, two below it and
    // level with the left edge at 300.
    delegate->model().toneBadgeFrame = QRectF(300, 8, 60, 18);
    int opened = 0;
    duringMenu = [&](QMenu& menu) {
        ++opened;
        EXPECT_TRUE(delegate->toneMenuOpen());
        EXPECT_EQ(delegate->toneMenu(), &menu);
        EXPECT_FALSE(toneKeyRegistered()); // no next-tone key while the menu is open
        delegate->showToneMenu();          // a second click does nothing
        // Header, three tones, footnote for the bar's application.
        const QList<QAction*> actions = menu.actions();
        ASSERT_EQ(actions.size(), 6);
        EXPECT_TRUE(actions.at(0)->isSeparator());
        EXPECT_EQ(actions.at(0)->text(), ToneMenu::title());
        EXPECT_TRUE(item(menu, Tone::chat)->isChecked());
        // The hint is shown although the key is unregistered while the menu is open: it depends on
        // the settings, not on the registration.
        EXPECT_TRUE(item(menu, Tone::business)->text().contains(QLatin1Char('\t'))); // the next-tone hint
        EXPECT_EQ(actions.at(5)->text(), ToneMenu::footnote(kChat, QStringLiteral("WeChat")));
        EXPECT_FALSE(actions.at(5)->isEnabled());
        // The items exist just while the menu is open, so the pick has to be made inside this
        // function.
        item(menu, Tone::romance)->trigger();
    };
    delegate->showToneMenu();
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(poppedIn, delegate->panel()->contentView());
    EXPECT_EQ(poppedAt, QPoint(300, 28)); // under the badge's lower left corner
    EXPECT_FALSE(delegate->toneMenuOpen());
    EXPECT_EQ(delegate->toneMenu(), nullptr);
    EXPECT_TRUE(toneKeyRegistered());
    EXPECT_EQ(delegate->model().tone, Tone::romance);
    EXPECT_EQ(prefs->tone(kChat), Tone::romance);
    // The pick is applied before the closing is logged, which is how the last event can name the
    // picked tone.
    EXPECT_EQ(log.names(), (QStringList{"tone_menu", "tone_chosen", "tone_menu_closed"}));
    EXPECT_EQ(log.last("tone_menu"), (Log::Fields{{"key", "false"}}));
    EXPECT_EQ(log.last("tone_chosen"), (Log::Fields{{"tone", "romance"}, {"by", "badge"}}));
    EXPECT_EQ(log.last("tone_menu_closed"),
              (Log::Fields{{"picked", "romance"}, {"was_key", "false"}, {"key", "false"}, {"ime", "none"}}));
}

TEST_F(ToneControlsTest, PickAfterTheTargetChangedGoesToTheApplicationOfTheOpening) {
    LogRecorder log;
    showBar();
    duringMenu = [&](QMenu& menu) {
        // The bar moves to another application between opening and pick. The choice belongs to the
        // application the menu was opened for, so it is stored there, while the bar shows the new
        // application's tone.
        delegate->model().setTargetApp(kMail, QStringLiteral("Mail"));
        item(menu, Tone::romance)->trigger();
    };
    delegate->showToneMenu();
    EXPECT_EQ(prefs->tone(kChat), Tone::romance);
    EXPECT_EQ(delegate->model().tone, Tone::business); // Mail's default, untouched
    // Nothing is stored for the new application: its business tone comes from the default and not
    // from the pick.
    EXPECT_EQ(prefs->tone(kMail), std::nullopt);
    EXPECT_EQ(log.last("tone_chosen"), (Log::Fields{{"tone", "romance"}, {"by", "badge"}}));
}

TEST_F(ToneControlsTest, ClosingWithoutAPickChoosesNothing) {
    LogRecorder log;
    showBar();
    QSignalSpy chosen(&delegate->model(), &InputModel::toneChosen);
    // The menu closes without an item being triggered, which is logged as the pick "none" and
    // changes no tone.
    duringMenu = [](QMenu& menu) { menu.close(); };
    delegate->showToneMenu();
    EXPECT_EQ(chosen.size(), 0);
    EXPECT_EQ(log.count("tone_chosen"), 0);
    EXPECT_EQ(log.last("tone_menu_closed").value("picked"), QStringLiteral("none"));
    // Opening the menu counts as activity even without a pick; a default QDateTime would mean that
    // no time had been noted.
    EXPECT_NE(delegate->lastActivity(), QDateTime());
}

TEST_F(ToneControlsTest, UnplacedBadgeOpensTheMenuAtTheMouse) {
    showBar();
    QWidget* view = delegate->panel()->contentView();
    // The simulated pointer takes platform coordinates, so the point goes from the view to Qt's
    // global coordinates and from there to the platform's. The menu's place is given relative to
    // the view again, so the trip must end at the starting point (40, 12).
    const QPointF mouse =
        Platform::Coordinates::fromQt(view->mapToGlobal(QPointF(40, 12)), Platform::screens().mainQtGeometry());
    sim().desktop().setPointerLocation(mouse);
    // An empty frame stands for a badge that has not been laid out, which leaves no corner to open
    // under.
    delegate->model().toneBadgeFrame = QRectF();
    delegate->showToneMenu();
    EXPECT_EQ(poppedAt, QPoint(40, 12));
}

TEST_F(ToneControlsTest, MenuOnlyOpensAtAShownBar) {
    LogRecorder log;
    int opened = 0;
    duringMenu = [&](QMenu&) { ++opened; };
    delegate->showToneMenu(); // resident off, bar hidden
    // Resident mode alone is not enough: this second attempt fails because the panel has not been
    // shown.
    delegate->toggle();
    delegate->showToneMenu(); // resident on, bar still hidden
    EXPECT_EQ(opened, 0);
    EXPECT_EQ(log.count("tone_menu"), 0);
}

TEST_F(ToneControlsTest, ChoiceForAnotherApplicationLeavesTheBarAlone) {
    QSignalSpy chosen(&delegate->model(), &InputModel::toneChosen);
    // The bar serves the chat application, so a tone for another identifier is written to the
    // settings and neither changes the model nor emits the signal.
    delegate->applyTone(Tone::business, QStringLiteral("com.other"), false, QStringLiteral("status_menu"));
    EXPECT_EQ(delegate->model().tone, Tone::chat);
    EXPECT_EQ(chosen.size(), 0);
    EXPECT_EQ(prefs->tone(QStringLiteral("com.other")), Tone::business);
    // No application at all on either side counts as the same one.
    delegate->model().setTargetApp(std::nullopt, std::nullopt);
    // Both sides are empty here, and two empty optionals compare equal, so the choice reaches the
    // bar.
    delegate->applyTone(Tone::romance, std::nullopt, false, QStringLiteral("status_menu"));
    EXPECT_EQ(delegate->model().tone, Tone::romance);
}

} // namespace
