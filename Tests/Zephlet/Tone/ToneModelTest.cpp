/*
 * Checks the tones, the memory that picks one for each application, and the registration of the
 * tone hot key. The memory tests run ToneMemory over one Prefs and one Defaults store, and read
 * the raw toneByApp entry to see what was written. A browser pick stays in the memory object and
 * ends when targetChanged() reports another target. The registration tests replace the hot-key
 * service with a list of recorded calls. Interface language and ToneHotKey::failed() outlive a
 * single test, so tests that rely on them set or restore them.
 */
#include <QJsonDocument>
#include <QJsonObject>

#include "Support/LogRecorder.h"
#include "Support/QtPrinters.h"
#include "Support/SimTest.h"
#include "Zephlet/Core/BundleInfo.h"
#include "Zephlet/Core/Defaults.h"
#include "Zephlet/Core/Localized.h"
#include "Zephlet/Core/Prefs.h"
#include "Zephlet/Core/Tone.h"
#include "Zephlet/Core/ToneOff.h"
#include "Zephlet/Core/UILanguage.h"
#include "Zephlet/Tone/ToneHotKey.h"
#include "Zephlet/Tone/ToneHotKeyRegistration.h"
#include "Zephlet/Tone/ToneMemory.h"

// GoogleTest finds this by argument-dependent lookup, so it stands in the global namespace with
// Tone and not in the unnamed one below. Failed comparisons then print the raw value.
inline void PrintTo(Tone tone, std::ostream* os) { *os << tone.rawValue().toStdString(); }

namespace {

const QString kMail = QStringLiteral("com.apple.mail");
const QString kChrome = QStringLiteral("com.google.Chrome");
const QString kSafari = QStringLiteral("com.apple.Safari");
const QString kChat = QStringLiteral("com.tencent.xinWeChat");

class ToneTest : public SimTest {
protected:
    void SetUp() override {
        SimTest::SetUp();
        prefs = std::make_unique<Prefs>(store);
    }
    QJsonObject stored() const { return store.dictionary(QStringLiteral("toneByApp")).value_or(QJsonObject()); }

    // Declared ahead of prefs, which is built over it, so it is destroyed after prefs. Tests that
    // write to it directly change what a ToneMemory reads next.
    Defaults store;
    std::unique_ptr<Prefs> prefs;
};

TEST(Tone, RawValuesOrderAndCycle) {
    EXPECT_EQ(Tone::allCases(), (QList<Tone>{Tone::chat, Tone::business, Tone::romance}));
    for (Tone tone : Tone::allCases())
        EXPECT_EQ(Tone::fromRawValue(tone.rawValue()), tone);
    EXPECT_EQ(Tone(Tone::business).rawValue(), QStringLiteral("business"));
    EXPECT_EQ(Tone::fromRawValue(QStringLiteral("Chat")), std::nullopt);
    EXPECT_EQ(Tone::fromRawValue(QString()), std::nullopt);
    EXPECT_EQ(Tone(Tone::chat).next(), Tone::business);
    EXPECT_EQ(Tone(Tone::business).next(), Tone::romance);
    EXPECT_EQ(Tone(Tone::romance).next(), Tone::chat);
    // Equal tones must hash alike, or a QHash lookup with a parsed tone would miss.
    EXPECT_EQ(qHash(Tone(Tone::romance)), qHash(*Tone::fromRawValue(QStringLiteral("romance"))));
}

TEST(Tone, EveryTextHasItsEnglishForm) {
    const QString saved = UILanguage::interfaceCode();
    // Each tone adds its name and then its detail, in the order chat, business, romance, and the
    // ToneOff messages follow. Index 2 is therefore the name of business and index 5 the detail of
    // romance.
    auto texts = [] {
        QStringList all;
        for (Tone tone : Tone::allCases())
            all << tone.name() << tone.detail();
        for (ToneOff off : ToneOff::allCases())
            all << off.message();
        return all;
    };
    UILanguage::setInterfaceCode(QStringLiteral("zh-Hans"));
    L10n::reset();
    const QStringList chinese = texts();
    EXPECT_EQ(chinese.at(2), QStringLiteral("商务"));
    EXPECT_EQ(chinese.at(5), QStringLiteral("恋人：体贴、有温度"));
    EXPECT_EQ(chinese.last(), QStringLiteral("直连模式不支持语气"));
    UILanguage::setInterfaceCode(QStringLiteral("en"));
    L10n::reset();
    const QStringList english = texts();
    // Both lists are built in the same order, so each text meets its own translation; one that
    // does not change with the language fails with its index.
    for (qsizetype i = 0; i < chinese.size(); ++i)
        EXPECT_NE(english.at(i), chinese.at(i)) << i;
    EXPECT_EQ(english.first(), QStringLiteral("Chat"));
    UILanguage::setInterfaceCode(saved);
    L10n::reset();
}

TEST_F(ToneTest, NewApplicationsStartByKind) {
    ToneMemory memory(*prefs);
    EXPECT_EQ(memory.tone(std::nullopt), Tone::chat);
    EXPECT_EQ(memory.tone(kMail), Tone::business);
    EXPECT_EQ(memory.tone(QStringLiteral("com.microsoft.Outlook")), Tone::business);
    EXPECT_EQ(memory.tone(kChat), Tone::chat);
    EXPECT_EQ(memory.tone(kChrome), Tone::chat);
}

TEST_F(ToneTest, ChoicesAreRememberedPerApplication) {
    ToneMemory memory(*prefs);
    memory.set(Tone::romance, kChat);
    memory.set(Tone::chat, kMail);
    EXPECT_EQ(memory.tone(kChat), Tone::romance);
    EXPECT_EQ(memory.tone(kMail), Tone::chat); // the choice beats the mail default
    // Chat is written out for the mail program too: without an entry it would fall back to its
    // starting tone, business.
    EXPECT_EQ(stored(), (QJsonObject{{kChat, QStringLiteral("romance")}, {kMail, QStringLiteral("chat")}}));
    // Another memory over the same settings sees them (they persist).
    EXPECT_EQ(ToneMemory(*prefs).tone(kChat), Tone::romance);

    // No application, or this program itself: nothing stored.
    memory.set(Tone::business, std::nullopt);
    memory.set(Tone::business, BundleInfo::identifier());
    EXPECT_EQ(stored().size(), 2);
}

TEST_F(ToneTest, DamagedStoreIsReadAsDefaultAndReplacedOnNextChoice) {
    ToneMemory memory(*prefs);
    store.set(QStringLiteral("toneByApp"), QJsonObject{{kMail, QStringLiteral("polite")}});
    EXPECT_EQ(memory.tone(kMail), Tone::business); // names no tone: the default rule
    // One value that is not a string spoils the whole entry, so the valid romance for kChat is not
    // used either. The next set() starts from an empty dictionary, which is why only com.other is
    // left afterwards.
    store.set(QStringLiteral("toneByApp"), QJsonObject{{kChat, QStringLiteral("romance")}, {kMail, 3}});
    EXPECT_EQ(memory.tone(kChat), Tone::chat);
    memory.set(Tone::business, QStringLiteral("com.other"));
    EXPECT_EQ(stored(), (QJsonObject{{QStringLiteral("com.other"), QStringLiteral("business")}}));
    store.set(QStringLiteral("toneByApp"), QStringLiteral("not a dictionary"));
    memory.set(Tone::romance, kChat);
    EXPECT_EQ(stored(), (QJsonObject{{kChat, QStringLiteral("romance")}}));
}

TEST_F(ToneTest, BrowserPickLastsWhileTheUserStaysInThatBrowser) {
    ToneMemory memory(*prefs);
    memory.set(Tone::romance, kChrome);
    EXPECT_TRUE(stored().isEmpty()); // browsers never get an entry
    EXPECT_EQ(memory.tone(kChrome), Tone::romance);
    EXPECT_EQ(memory.tone(kSafari), Tone::chat); // another browser
    memory.targetChanged(kChrome);               // another window of the same browser
    EXPECT_EQ(memory.tone(kChrome), Tone::romance);
    // Moving to another application drops the pick, so coming back to the browser starts from chat
    // again. A target of std::nullopt counts as leaving too, as the end of the test shows.
    memory.targetChanged(kChat);
    memory.targetChanged(kChrome);
    EXPECT_EQ(memory.tone(kChrome), Tone::chat);
    EXPECT_EQ(memory.browserPick(), std::nullopt);

    memory.set(Tone::business, kSafari);
    memory.targetChanged(std::nullopt);
    EXPECT_EQ(memory.tone(kSafari), Tone::chat);
}

TEST_F(ToneTest, ClashesCompareKeyCodeAndModifiersOnly) {
    const KeyCombo input = prefs->inputBarHotKey();
    // The label differs but key code and modifiers are the same, which is enough for a clash. In
    // the next line ^ 512 flips one modifier bit, so the combination differs whatever the default
    // is.
    EXPECT_TRUE(ToneHotKey::clashes(KeyCombo{input.keyCode, input.modifiers, QStringLiteral("?")}, *prefs));
    EXPECT_FALSE(ToneHotKey::clashes(KeyCombo{input.keyCode, input.modifiers ^ 512, input.key}, *prefs));
    // A disabled hot key still holds its combination.
    prefs->setWatchEnabled(false);
    prefs->setWatchHotKey(KeyCombo{40, 4096 | 2048, QStringLiteral("k")});
    EXPECT_TRUE(ToneHotKey::clashes(KeyCombo{40, 4096 | 2048, QStringLiteral("k")}, *prefs));
    prefs->setVoiceHotKey(KeyCombo{41, 256, QStringLiteral(";")});
    EXPECT_TRUE(ToneHotKey::clashes(KeyCombo{41, 256, QString()}, *prefs));
    // The tone key itself is no clash.
    EXPECT_FALSE(ToneHotKey::clashes(prefs->toneHotKey(), *prefs));
}

// Counts what the registration asks of the hot-key service.
struct FakeHotKeys {
    bool accepts = true;
    QList<QString> calls;
    // Both lambdas hold this, so the fake must outlive the registration; the tests declare it
    // first. accepts is read at each call, so a test can change the answer later.
    ToneHotKeyRegistration make() {
        return ToneHotKeyRegistration(
            [this](const KeyCombo& combo) {
                calls.append(QStringLiteral("register ") + combo.key);
                return accepts;
            },
            [this] { calls.append(QStringLiteral("unregister")); });
    }
};

TEST_F(ToneTest, RegistrationChangesOnlyWhatChanged) {
    // failed() refers to a state that outlives any one registration, so an earlier report has to
    // be cleared before the check at the end.
    ToneHotKey::failed() = std::nullopt;
    LogRecorder log;
    FakeHotKeys keys;
    ToneHotKeyRegistration reg = keys.make();
    const KeyCombo t{17, 4096 | 2048, QStringLiteral("t")};
    const KeyCombo y{16, 4096 | 2048, QStringLiteral("y")};

    reg.sync(std::nullopt);
    reg.sync(t);
    reg.sync(t);
    EXPECT_EQ(keys.calls, (QList<QString>{QStringLiteral("register t")}));
    ASSERT_TRUE(reg.current());
    EXPECT_TRUE(reg.current()->ok);

    // A changed key means unregister first, then register, so the old combination is given up
    // before the new one is asked for. The second std::nullopt finds nothing registered and makes
    // no call.
    reg.sync(y);
    reg.sync(std::nullopt);
    reg.sync(std::nullopt);
    EXPECT_EQ(keys.calls, (QList<QString>{QStringLiteral("register t"), QStringLiteral("unregister"),
                                          QStringLiteral("register y"), QStringLiteral("unregister")}));
    EXPECT_EQ(reg.current(), std::nullopt);
    EXPECT_EQ(log.count(QStringLiteral("tone_hotkey_failed")), 0);
    EXPECT_EQ(ToneHotKey::failed(), std::nullopt);
}

TEST_F(ToneTest, FailedRegistrationIsReportedAndLeavesNothingBehind) {
    LogRecorder log;
    FakeHotKeys keys;
    keys.accepts = false;
    ToneHotKeyRegistration reg = keys.make();
    const KeyCombo t{17, 4096 | 2048, QStringLiteral("t")};

    reg.sync(t);
    // A refused key is still followed by an unregister, so nothing of the attempt stays behind.
    EXPECT_EQ(keys.calls, (QList<QString>{QStringLiteral("register t"), QStringLiteral("unregister")}));
    EXPECT_EQ(log.count(QStringLiteral("tone_hotkey_failed")), 1);
    EXPECT_TRUE(log.last(QStringLiteral("tone_hotkey_failed")).isEmpty());
    EXPECT_EQ(ToneHotKey::failed(), t);
    reg.sync(t); // the same request again: no new attempt
    EXPECT_EQ(keys.calls.size(), 2);

    // Switching off after a failure removes nothing and keeps the report.
    reg.sync(std::nullopt);
    EXPECT_EQ(keys.calls.size(), 2);
    EXPECT_EQ(ToneHotKey::failed(), t);

    keys.accepts = true;
    // The sync with std::nullopt ended the earlier request, so t counts as new and is tried again.
    // Success clears the report, while the log count stays at 1.
    reg.sync(t);
    EXPECT_EQ(ToneHotKey::failed(), std::nullopt);
    EXPECT_EQ(log.count(QStringLiteral("tone_hotkey_failed")), 1);
}

} // namespace
