#include "Zephlet/Core/Prefs.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTimeZone>

#include <functional>
#include <thread>

#include "Support/CapturedLog.h"
#include "Support/SimTest.h"
#include "Zephlet/Core/Defaults.h"
#include "Zephlet/Core/UILanguage.h"

namespace {

constexpr quint32 kControl = 4096;
constexpr quint32 kControlOption = 6144;
constexpr quint32 kControlShift = 4608;

QJsonValue json(const char* text) {
    const QJsonDocument doc = QJsonDocument::fromJson(text);
    return doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
}

GlossaryEntry entry(const QString& source, std::optional<QString> target = std::nullopt) {
    GlossaryEntry e;
    e.id = QUuid::createUuid();
    e.source = source;
    e.target = std::move(target);
    if (e.target) e.language = QStringLiteral("en");
    e.added = QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5), Qt::UTC);
    return e;
}

// The settings other than languages and hot keys at their defaults.
void expectPlainDefaults(const Prefs& prefs) {
    EXPECT_TRUE(prefs.watchEnabled());
    EXPECT_TRUE(prefs.voiceEnabled());
    EXPECT_TRUE(prefs.toneHotKeyEnabled());
    EXPECT_TRUE(prefs.userGlossary().isEmpty());
    EXPECT_EQ(prefs.fillLinger(), 1.0);
    EXPECT_FALSE(prefs.analyticsEnabled());
    EXPECT_FALSE(prefs.onboardingCompleted());
    EXPECT_EQ(prefs.onlineTranslation(), std::nullopt);
    EXPECT_EQ(prefs.uiLanguage(), QStringLiteral("system"));
}

class PrefsTest : public SimTest {
protected:
    void SetUp() override {
        SimTest::SetUp();
        time().setNow(QDateTime(QDate(2025, 3, 10), QTime(12, 0), Qt::UTC));
    }
    Defaults store;
};

TEST_F(PrefsTest, DefaultsOnAnEmptyStore) {
    Prefs prefs(store);
    const auto follow = Prefs::languagesFollowingSystem(UILanguage::systemLanguages());
    EXPECT_EQ(prefs.nativeLanguage(), follow.native);
    EXPECT_EQ(prefs.foreignLanguage(), follow.foreign);
    EXPECT_EQ(prefs.typingSource(), QStringLiteral("auto"));
    EXPECT_TRUE(prefs.backTranslation());
    // Ctrl with a letter is an application's command on this desktop: the
    // defaults take Ctrl+Alt instead (Ctrl+Alt+T opens a terminal).
    EXPECT_EQ(prefs.inputBarHotKey(), (KeyCombo{49, kControlOption, QStringLiteral("Space")}));
    EXPECT_EQ(prefs.screenHotKey(), (KeyCombo{1, kControlOption, QStringLiteral("S")}));
    EXPECT_EQ(prefs.watchHotKey(), (KeyCombo{3, kControlOption, QStringLiteral("F")}));
    EXPECT_EQ(prefs.voiceHotKey(), (KeyCombo{9, kControlOption, QStringLiteral("V")}));
    EXPECT_EQ(prefs.toneHotKey(), (KeyCombo{45, kControlOption, QStringLiteral("N")}));
    expectPlainDefaults(prefs);

    // Only the install month and the hot keys are written; the languages
    // keep following the system.
    QStringList keys = store.snapshot().keys();
    keys.sort();
    EXPECT_EQ(keys, (QStringList{"inputBarHotKey", "installMonth", "screenHotKey", "toneHotKey", "voiceHotKey",
                                 "watchHotKey"}));
    EXPECT_EQ(store.string("installMonth"), QStringLiteral("2025-03"));
    EXPECT_EQ(KeyCombo::fromJson(*store.value("inputBarHotKey")), prefs.inputBarHotKey());
}

// Every setting with a value of the wrong type reads as its default.
TEST_F(PrefsTest, WrongStoredTypesGiveDefaults) {
    store.setString("installMonth", "2024-01"); // not a fresh install
    const struct {
        const char* key;
        QJsonValue value;
    } stored[] = {
        {"nativeLanguage", 5},
        {"foreignLanguage", true},
        {"typingSourceLanguage", QJsonArray{"ja"}},
        {"backTranslation", "false"},
        {"inputBarHotKey", json(R"({"keyCode":17,"modifiers":4096})")},
        {"screenHotKey", "S"},
        {"watchHotKey", 3},
        {"watchEnabled", 0},
        {"voiceHotKey", json(R"({"keyCode":"9","modifiers":4096,"key":"V"})")},
        {"voiceEnabled", "no"},
        {"toneHotKey", json("[17, 4608]")},
        {"toneHotKeyEnabled", QJsonObject{}},
        {"userGlossary", "[]"},
        {"fillLingerSeconds", "2"},
        {"analyticsEnabled", "true"},
        {"onboardingCompleted", QJsonArray{}},
        {"onlineTranslation", 1},
        {"uiLanguage", false},
    };
    for (const auto& s : stored)
        store.set(QString::fromLatin1(s.key), s.value);

    Prefs prefs(store);
    const auto follow = Prefs::languagesFollowingSystem(UILanguage::systemLanguages());
    EXPECT_EQ(prefs.nativeLanguage(), follow.native);
    EXPECT_EQ(prefs.foreignLanguage(), follow.foreign);
    EXPECT_EQ(prefs.typingSource(), QStringLiteral("auto"));
    EXPECT_TRUE(prefs.backTranslation());
    expectPlainDefaults(prefs);
    // Undecodable hot keys take the default at once, in the stored form.
    for (HotKeyID id : HotKeyIDs::all()) {
        const KeyCombo expected = Prefs::defaultHotKey(id, false);
        EXPECT_EQ(prefs.hotKey(id), expected);
        EXPECT_EQ(KeyCombo::fromJson(*store.value(Prefs::settingKey(id))), expected);
    }
}

// The onboarding flag is read leniently, as the user defaults read
// Booleans.
TEST_F(PrefsTest, OnboardingFlagReading) {
    const struct {
        QJsonValue stored;
        bool expected;
    } cases[] = {{true, true},   {false, false}, {1, true},     {0, false},     {"YES", true},
                 {"true", true}, {"1", true},    {"no", false}, {"abc", false}, {QJsonArray{}, false}};
    for (const auto& c : cases) {
        Defaults d;
        d.set("onboardingCompleted", c.stored);
        EXPECT_EQ(Prefs(d).onboardingCompleted(), c.expected) << QJsonDocument(QJsonArray{c.stored}).toJson().data();
    }
}

TEST_F(PrefsTest, SettingsRoundTripInTheirStoredForms) {
    const QList<GlossaryEntry> glossary = {entry("Zephlet"), entry("cat", "gato")};
    {
        Prefs prefs(store);
        prefs.setNativeLanguage("ja");
        prefs.setForeignLanguage("de");
        prefs.setTypingSource("ko");
        prefs.setBackTranslation(false);
        prefs.setScreenHotKey({1, 256, "S"});
        prefs.setWatchEnabled(false);
        prefs.setVoiceEnabled(false);
        prefs.setToneHotKeyEnabled(false);
        prefs.setUserGlossary(glossary);
        prefs.setFillLinger(1.5);
        prefs.setAnalyticsEnabled(true);
        prefs.setOnboardingCompleted(true);
        prefs.setOnlineTranslation(false);
    }
    EXPECT_EQ(store.string("typingSourceLanguage"), QStringLiteral("ko"));
    EXPECT_EQ(store.doubleValue("fillLingerSeconds"), 1.5);
    EXPECT_EQ(store.boolValue("onlineTranslation"), false);
    EXPECT_EQ(store.value("screenHotKey"), QJsonValue(QJsonObject{{"keyCode", 1}, {"modifiers", 256}, {"key", "S"}}));
    ASSERT_TRUE(store.array("userGlossary"));
    EXPECT_EQ(store.array("userGlossary")->size(), 2);

    Prefs again(store);
    EXPECT_EQ(again.nativeLanguage(), QStringLiteral("ja"));
    EXPECT_EQ(again.foreignLanguage(), QStringLiteral("de"));
    EXPECT_EQ(again.typingSource(), QStringLiteral("ko"));
    EXPECT_FALSE(again.backTranslation());
    EXPECT_EQ(again.screenHotKey(), (KeyCombo{1, 256, "S"}));
    EXPECT_FALSE(again.watchEnabled());
    EXPECT_FALSE(again.voiceEnabled());
    EXPECT_FALSE(again.toneHotKeyEnabled());
    EXPECT_EQ(again.userGlossary(), glossary);
    EXPECT_EQ(again.fillLinger(), 1.5);
    EXPECT_TRUE(again.analyticsEnabled());
    EXPECT_TRUE(again.onboardingCompleted());
    EXPECT_EQ(again.onlineTranslation(), false);

    // No choice removes the key, and a relaunch reads no choice again.
    again.setOnlineTranslation(std::nullopt);
    EXPECT_FALSE(store.contains("onlineTranslation"));
    EXPECT_EQ(Prefs(store).onlineTranslation(), std::nullopt);
}

TEST_F(PrefsTest, ChangeSignalsFireOnChangesAndEveryValueIsWritten) {
    Prefs prefs(store);
    QSignalSpy native(&prefs, &Prefs::nativeLanguageChanged);
    QSignalSpy key(&prefs, &Prefs::inputBarHotKeyChanged);
    QSignalSpy online(&prefs, &Prefs::onlineTranslationChanged);

    // Choosing the language the system gives still fixes it.
    prefs.setNativeLanguage(prefs.nativeLanguage());
    EXPECT_EQ(native.count(), 0);
    EXPECT_EQ(store.string("nativeLanguage"), prefs.nativeLanguage());
    prefs.setNativeLanguage("xx");
    EXPECT_EQ(native.count(), 1);

    prefs.setInputBarHotKey({17, 256, "T"});
    prefs.setHotKey(HotKeyID::inputBar, {17, 256, "T"});
    EXPECT_EQ(key.count(), 1);

    prefs.setOnlineTranslation(true);
    prefs.setOnlineTranslation(std::nullopt);
    EXPECT_EQ(online.count(), 2);

    // The properties reach observers through the meta-object too.
    EXPECT_TRUE(prefs.setProperty("backTranslation", false));
    EXPECT_EQ(store.boolValue("backTranslation"), false);
    EXPECT_EQ(prefs.property("uiLanguage").toString(), QStringLiteral("system"));
}

// Fresh install or update, the defaults are Ctrl+Alt ones (Ctrl alone is
// every application's): stored keys stay, except defaults earlier
// versions stored that applications use, which make way.
TEST_F(PrefsTest, FreshInstallAndUpdateModifiers) {
    const struct {
        const char* name;
        std::function<void(Defaults&)> before;
        KeyCombo inputBar;
        KeyCombo tone;
    } cases[] = {
        {"fresh", [](Defaults&) {}, KeyCombo{49, kControlOption, "Space"}, KeyCombo{45, kControlOption, "N"}},
        {"native language stored", [](Defaults& d) { d.setString("nativeLanguage", "fr"); },
         KeyCombo{49, kControlOption, "Space"}, KeyCombo{45, kControlOption, "N"}},
        {"month stored", [](Defaults& d) { d.setString("installMonth", "2024-11"); },
         KeyCombo{49, kControlOption, "Space"}, KeyCombo{45, kControlOption, "N"}},
        {"user's hot key stored", [](Defaults& d) { d.set("inputBarHotKey", KeyCombo{17, 256, "T"}.toJson()); },
         KeyCombo{17, 256, "T"}, KeyCombo{45, kControlOption, "N"}},
        {"old fresh defaults stored",
         [](Defaults& d) {
             d.set("inputBarHotKey", KeyCombo{17, kControl, "T"}.toJson());
             d.set("toneHotKey", KeyCombo{17, kControlShift, "T"}.toJson());
         },
         KeyCombo{49, kControlOption, "Space"}, KeyCombo{45, kControlOption, "N"}},
        {"old update default stored", [](Defaults& d) { d.set("inputBarHotKey", KeyCombo{17, kControlOption, "T"}.toJson()); },
         KeyCombo{49, kControlOption, "Space"}, KeyCombo{45, kControlOption, "N"}},
    };
    for (const auto& c : cases) {
        Defaults d;
        c.before(d);
        Prefs prefs(d);
        EXPECT_EQ(prefs.inputBarHotKey(), c.inputBar) << c.name;
        EXPECT_EQ(prefs.voiceHotKey(), (KeyCombo{9, kControlOption, "V"})) << c.name;
        EXPECT_EQ(prefs.toneHotKey(), c.tone) << c.name;
        // Decided once: the next launch keeps what was stored.
        EXPECT_EQ(Prefs(d).inputBarHotKey(), prefs.inputBarHotKey()) << c.name;
        EXPECT_EQ(KeyCombo::fromJson(*d.value("inputBarHotKey")), c.inputBar) << c.name;
    }
}

// Whoever records the install month first, the hot keys are settled once.
TEST_F(PrefsTest, InstallMonthRecordedBeforeTheStoreKeepsAFreshInstallFresh) {
    EXPECT_EQ(Prefs::installMonth(store, time().now()), QStringLiteral("2025-03"));
    EXPECT_EQ(Prefs(store).inputBarHotKey().modifiers, kControlOption);

    // The same from another thread, racing the store.
    for (int round = 0; round < 20; ++round) {
        Defaults d;
        std::thread relay([&d] { Prefs::installMonth(d, QDateTime::currentDateTimeUtc()); });
        Prefs prefs(d);
        relay.join();
        EXPECT_EQ(prefs.inputBarHotKey().modifiers, kControlOption);
        EXPECT_EQ(Prefs(d).screenHotKey(), prefs.screenHotKey());
    }
}

TEST_F(PrefsTest, InstallMonthIsTheUTCMonthOfTheFirstRecord) {
    // 00:30 on 1 February at UTC+2 is still January in UTC.
    const QDateTime first(QDate(2025, 2, 1), QTime(0, 30), QTimeZone(7200));
    EXPECT_EQ(Prefs::installMonth(store, first), QStringLiteral("2025-01"));
    EXPECT_EQ(Prefs::installMonth(store, first.addYears(1)), QStringLiteral("2025-01"));
    store.setString("installMonth", "");
    EXPECT_EQ(Prefs::installMonth(store, first.addYears(1)), QStringLiteral("2026-01"));
    EXPECT_EQ(Prefs::installMonth(store, QDateTime(QDate(987, 12, 5), QTime(0, 0), Qt::UTC)),
              QStringLiteral("2026-01"));
    Defaults early;
    EXPECT_EQ(Prefs::installMonth(early, QDateTime(QDate(987, 12, 5), QTime(0, 0), Qt::UTC)),
              QStringLiteral("0987-12"));
}

TEST_F(PrefsTest, FillLingerSnapping) {
    const struct {
        double seconds;
        int step;
    } cases[] = {{2.4, 4}, {2.5, 4},  {7, 7},   {0.75, 1}, {-1, 0}, {-0.2, 0}, {0.25, 0},
                 {0, 0},   {1.25, 2}, {3.5, 5}, {4.6, 7},  {1, 2},  {1e9, 7}};
    for (const auto& c : cases)
        EXPECT_EQ(Prefs::fillLingerStep(c.seconds), c.step) << c.seconds;
    EXPECT_EQ(Prefs::fillLingerSteps(), (QList<double>{0, 0.5, 1, 1.5, 2, 3, 4, 5}));

    // A stored value is read snapped and not written back.
    store.setDouble("fillLingerSeconds", 2.4);
    EXPECT_EQ(Prefs(store).fillLinger(), 2.0);
    EXPECT_EQ(store.doubleValue("fillLingerSeconds"), 2.4);
    store.setDouble("fillLingerSeconds", 0.75);
    EXPECT_EQ(Prefs(store).fillLinger(), 0.5);
}

TEST_F(PrefsTest, LanguagesFollowingSystem) {
    const struct {
        QStringList system;
        const char* native;
        const char* foreign;
    } cases[] = {
        {{"fr-CA", "en-US"}, "fr", "en"},  {{"en-GB"}, "en", "es"},
        {{"xx-YY", "tlh"}, "en", "es"},    {{}, "en", "es"},
        {{"zh-Hant-TW"}, "zh-Hant", "en"}, {{"zh-CN"}, "zh-Hans", "en"},
        {{"pt-PT"}, "pt-BR", "en"},        {{"de-AT", "ja"}, "de", "en"},
    };
    for (const auto& c : cases) {
        const auto pair = Prefs::languagesFollowingSystem(c.system);
        EXPECT_EQ(pair.native, QString::fromLatin1(c.native)) << c.system.join(',').toStdString();
        EXPECT_EQ(pair.foreign, QString::fromLatin1(c.foreign)) << c.system.join(',').toStdString();
    }
}

TEST_F(PrefsTest, FixedTypingSource) {
    Prefs prefs(store);
    const struct {
        const char* source;
        std::optional<QString> fixed;
    } cases[] = {{"auto", std::nullopt}, {"", std::nullopt}, {"ja", QStringLiteral("ja")}};
    for (const auto& c : cases) {
        prefs.setTypingSource(QString::fromLatin1(c.source));
        EXPECT_EQ(prefs.fixedTypingSource(), c.fixed) << c.source;
    }
}

TEST_F(PrefsTest, BarSpotShapes) {
    Prefs prefs(store);
    const QString app = QStringLiteral("com.example.chat");
    const struct {
        const char* name;
        QJsonValue stored;
        std::optional<BarSpot> spot;
    } cases[] = {
        {"two numbers", json(R"({"com.example.chat":[1.5,-2]})"), BarSpot{1.5, -2}},
        {"three numbers", json(R"({"com.example.chat":[1,2,3]})"), std::nullopt},
        {"one number", json(R"({"com.example.chat":[1]})"), std::nullopt},
        {"other app only", json(R"({"com.other":[1,2]})"), std::nullopt},
        {"a text inside", json(R"({"com.example.chat":[1,"2"]})"), std::nullopt},
        {"another entry malformed", json(R"({"com.example.chat":[1,2],"com.other":"x"})"), std::nullopt},
        {"not a dictionary", QJsonArray{1, 2}, std::nullopt},
    };
    for (const auto& c : cases) {
        store.set("barSpots", c.stored);
        EXPECT_EQ(prefs.barSpot(app), c.spot) << c.name;
    }
    EXPECT_EQ(prefs.barSpot(std::nullopt), std::nullopt);

    // No bundle identifier changes nothing.
    const QJsonObject before = store.snapshot();
    prefs.setBarSpot(BarSpot{1, 2}, std::nullopt);
    EXPECT_EQ(store.snapshot(), before);

    // An unreadable dictionary counts as empty when writing.
    prefs.setBarSpot(BarSpot{3, 4}, app);
    EXPECT_EQ(store.value("barSpots"), json(R"({"com.example.chat":[3,4]})"));
    prefs.setBarSpot(BarSpot{5, 6}, QStringLiteral("com.other"));
    prefs.setBarSpot(std::nullopt, app);
    EXPECT_EQ(store.value("barSpots"), json(R"({"com.other":[5,6]})"));
}

TEST_F(PrefsTest, SmallKeyedStores) {
    Prefs prefs(store);
    EXPECT_EQ(prefs.downloadAskedDay("en>ja"), std::nullopt);
    prefs.setDownloadAskedDay("2025-03-10", "en>ja");
    EXPECT_EQ(prefs.downloadAskedDay("en>ja"), QStringLiteral("2025-03-10"));
    store.set("downloadAskedDays", json(R"({"en>ja":"2025-03-10","en>de":4})"));
    EXPECT_EQ(prefs.downloadAskedDay("en>ja"), std::nullopt);
    prefs.setDownloadAskedDay("2025-03-11", "en>fr");
    EXPECT_EQ(store.value("downloadAskedDays"), json(R"({"en>fr":"2025-03-11"})"));

    store.set("toneByApp", json(R"({"com.a":"business","com.b":"romance","com.d":"formal"})"));
    EXPECT_EQ(prefs.tone("com.a"), Tone::business);
    EXPECT_EQ(prefs.tone("com.c"), std::nullopt);
    EXPECT_EQ(prefs.tone("com.d"), std::nullopt); // names no tone
    store.set("toneByApp", json(R"({"com.a":"business","com.b":1})"));
    EXPECT_EQ(prefs.tone("com.a"), std::nullopt);

    EXPECT_EQ(Prefs::justUpdated(store), std::nullopt);
    store.setString("justUpdatedVersion", "");
    EXPECT_EQ(Prefs::justUpdated(store), std::nullopt);
    store.setString("justUpdatedVersion", "1.2");
    EXPECT_EQ(Prefs::justUpdated(store), (JustUpdated{"1.2", ""}));
    store.setString("justUpdatedNotes", "Faster.");
    EXPECT_EQ(Prefs::justUpdated(store), (JustUpdated{"1.2", "Faster."}));
}

TEST_F(PrefsTest, SideEffects) {
    Prefs prefs(store);
    store.set("analyticsDays", json(R"({"2025-03-09":{"rid":"a","counts":{}}})"));
    prefs.setAnalyticsEnabled(true);
    EXPECT_TRUE(store.contains("analyticsDays"));
    prefs.setAnalyticsEnabled(false);
    EXPECT_FALSE(store.contains("analyticsDays")); // before the setter returned
    EXPECT_EQ(store.boolValue("analyticsEnabled"), false);

    prefs.setUILanguage("ja");
    EXPECT_EQ(store.stringList("AppleLanguages"), QStringList{"ja"});
    prefs.setUILanguage("system");
    EXPECT_EQ(store.string("uiLanguage"), QStringLiteral("system"));
    const auto forced = UILanguage::followSystem(UILanguage::systemLanguages());
    if (forced)
        EXPECT_EQ(store.stringList("AppleLanguages"), QStringList{*forced});
    else
        EXPECT_FALSE(store.contains("AppleLanguages"));
}

// One damaged glossary entry costs only itself: the rest loads, the stored
// copy stays as it was until the user changes the glossary, and the skip
// is logged. What does not decode survives every later change, as it was.
TEST_F(PrefsTest, GlossaryKeepsEveryEntryThatDecodes) {
    const GlossaryEntry a = entry("Zephlet");
    const GlossaryEntry b = entry("cat", "gato");
    const QJsonObject noId{{"source", "no id"}, {"added", 1}};
    const QJsonObject badId{{"id", "not-a-uuid"}, {"source", "x"}, {"added", 1}};
    const QJsonObject numberSource{{"id", QUuid::createUuid().toString(QUuid::WithoutBraces)}, {"source", 5}, {"added", 1}};
    const QJsonObject textDate{
        {"id", QUuid::createUuid().toString(QUuid::WithoutBraces)}, {"source", "y"}, {"added", "yesterday"}};
    QJsonArray stored{noId, a.toJson(), badId, b.toJson(), 42, numberSource, textDate};
    store.set("userGlossary", stored);

    CapturedLog log;
    Prefs prefs(store);
    EXPECT_EQ(prefs.userGlossary(), (QList<GlossaryEntry>{a, b}));
    EXPECT_EQ(prefs.unreadableGlossaryEntries(), 5);
    EXPECT_EQ(store.array("userGlossary"), stored);
    EXPECT_TRUE(log.events().contains(QStringLiteral("glossary_entries_skipped kept=2 skipped=5")))
        << log.events().join('\n').toStdString();

    // Setting the list it already holds is no change.
    prefs.setUserGlossary({a, b});
    EXPECT_EQ(store.array("userGlossary"), stored);

    // Each unread element stays after the entry it followed; once that
    // entry is gone, at the end.
    const GlossaryEntry c = entry("dog", "perro");
    prefs.setUserGlossary({a, b, c});
    EXPECT_EQ(store.array("userGlossary"),
              (QJsonArray{noId, a.toJson(), badId, b.toJson(), 42, numberSource, textDate, c.toJson()}));
    prefs.setUserGlossary({c, a});
    EXPECT_EQ(store.array("userGlossary"),
              (QJsonArray{noId, c.toJson(), a.toJson(), badId, 42, numberSource, textDate}));
    prefs.setUserGlossary({});
    EXPECT_EQ(store.array("userGlossary"), (QJsonArray{noId, badId, 42, numberSource, textDate}));
    EXPECT_EQ(prefs.unreadableGlossaryEntries(), 5);
    Prefs again(store);
    EXPECT_TRUE(again.userGlossary().isEmpty());
    EXPECT_EQ(again.unreadableGlossaryEntries(), 5);

    // A value that is no list at all reads as empty and stays stored.
    store.setString("userGlossary", "garbage");
    EXPECT_TRUE(Prefs(store).userGlossary().isEmpty());
    EXPECT_EQ(store.string("userGlossary"), QStringLiteral("garbage"));
    EXPECT_TRUE(log.events().contains(QStringLiteral("glossary_unreadable")));
}

// Tests install stores of their own and put the previous one back when they
// end: the shared settings follow the standard store, never one that is gone
// (one process runs many tests one after another).
TEST_F(PrefsTest, SharedSettingsFollowTheStandardStore) {
    for (const char* language : {"fr", "de"}) {
        SCOPED_TRACE(language);
        auto previous = Defaults::setStandard(std::make_unique<Defaults>());
        Defaults::standard().setString("uiLanguage", language);
        EXPECT_EQ(&Prefs::shared().defaults(), &Defaults::standard());
        EXPECT_EQ(Prefs::shared().uiLanguage(), QString::fromLatin1(language));
        Defaults::setStandard(std::move(previous)).reset();
        EXPECT_EQ(&Prefs::shared().defaults(), &Defaults::standard()) << "the test's store is gone";
        EXPECT_EQ(Prefs::shared().uiLanguage(), Defaults::standard().string("uiLanguage").value_or("system"));
    }
}

// Entries keep their stored form between changes, so a change to one of
// thousands encodes only that one: every kind of change to an entry under
// the same id must still reach the store, beside an element this version
// cannot read.
TEST_F(PrefsTest, GlossaryChangesUnderTheSameIdAreAllWritten) {
    const GlossaryEntry a = entry("cat", "gato");
    const GlossaryEntry b = entry("dog", "perro");
    const QJsonValue unread = json(R"({"source": "no id", "added": 1})");
    store.set("userGlossary", QJsonArray{a.toJson(), unread, b.toJson()});
    Prefs prefs(store);
    prefs.setUserGlossary({a, b, entry("bird")}); // every entry's form now kept

    const struct {
        const char* what;
        std::function<void(GlossaryEntry&)> change;
    } cases[] = {
        {"source", [](GlossaryEntry& e) { e.source = QStringLiteral("kitten"); }},
        {"target", [](GlossaryEntry& e) { e.target = QStringLiteral("gatito"); }},
        {"kept as written", [](GlossaryEntry& e) { e.target.reset(); }},
        {"language", [](GlossaryEntry& e) { e.language = QStringLiteral("es"); }},
        {"no language", [](GlossaryEntry& e) { e.language.reset(); }},
        {"added", [](GlossaryEntry& e) { e.added = e.added.addSecs(1); }},
        {"source's case", [](GlossaryEntry& e) { e.source = e.source.toUpper(); }},
    };
    GlossaryEntry changed = a;
    for (const auto& c : cases) {
        c.change(changed);
        const QList<GlossaryEntry> list{changed, prefs.userGlossary().at(1), prefs.userGlossary().at(2)};
        prefs.setUserGlossary(list);
        EXPECT_EQ(store.array("userGlossary"),
                  (QJsonArray{changed.toJson(), unread, list.at(1).toJson(), list.at(2).toJson()}))
            << c.what;
        EXPECT_EQ(Prefs(store).userGlossary(), list) << c.what;
    }
    // The same id twice (a hand-edited file): each keeps its own form.
    GlossaryEntry twin = b;
    twin.source = QStringLiteral("puppy");
    prefs.setUserGlossary({b, twin, changed});
    EXPECT_EQ(store.array("userGlossary"), (QJsonArray{b.toJson(), twin.toJson(), changed.toJson(), unread}));
    prefs.setUserGlossary({twin, b});
    EXPECT_EQ(store.array("userGlossary"), (QJsonArray{twin.toJson(), b.toJson(), unread}));
}

// Terms read from the file lose what must never be drawn or matched
// (controls, direction overrides: "pelican" + RLO + "drowssap" would draw as
// another word), on one line; the entries so changed are named, and an entry
// left with no source is kept aside like one that does not decode. The
// file itself is left as it is until the user changes the glossary.
TEST_F(PrefsTest, GlossaryTermsLoseControlsAndDirectionOverridesOnLoad) {
    const struct {
        QString source;
        std::optional<QString> target;
        QString shownSource;
        std::optional<QString> shownTarget;
    } cases[] = {
        {u"pelican\u202Edrowssap"_qs, std::nullopt, "pelicandrowssap", std::nullopt},
        {QString::fromUtf16(u"ca\0t", 4), u"ga\u0085to"_qs, "cat", "gato"},
        {u"New\nYork\tCity"_qs, u"\u202ANueva York\u202C"_qs, "New York City", "Nueva York"},
        {u"\u00ADsoft\u200Dhyphen"_qs, u"同じ"_qs, u"\u00ADsoft\u200Dhyphen"_qs, u"同じ"_qs},
    };
    QJsonArray stored;
    QList<QUuid> ids;
    for (const auto& c : cases) {
        GlossaryEntry e = entry("x", c.target);
        e.source = c.source;
        ids.append(e.id);
        stored.append(e.toJson());
    }
    const QJsonObject onlyControls{{"id", QUuid::createUuid().toString(QUuid::WithoutBraces)},
                                   {"source", u"\u202E\u0007"_qs},
                                   {"added", 1}};
    stored.append(onlyControls);
    store.set("userGlossary", stored);

    CapturedLog log;
    Prefs prefs(store);
    const QList<GlossaryEntry> shown = prefs.userGlossary();
    ASSERT_EQ(shown.size(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(shown[i].source, cases[i].shownSource) << i;
        EXPECT_EQ(shown[i].target, cases[i].shownTarget) << i;
        EXPECT_EQ(shown[i].id, ids[i]);
    }
    EXPECT_EQ(prefs.glossaryCleanedAtLoad(), (QList<QUuid>{ids[0], ids[1], ids[2]}));
    EXPECT_EQ(prefs.unreadableGlossaryEntries(), 1);
    EXPECT_EQ(store.array("userGlossary"), stored);
    EXPECT_TRUE(log.events().contains(QStringLiteral("glossary_entries_cleaned count=3")))
        << log.events().join('\n').toStdString();

    // A real change writes the terms as shown, and the empty one as it was.
    prefs.setUserGlossary(shown.mid(1));
    Prefs again(store);
    EXPECT_EQ(again.userGlossary(), shown.mid(1));
    EXPECT_TRUE(again.glossaryCleanedAtLoad().isEmpty());
    EXPECT_TRUE(store.array("userGlossary")->contains(onlyControls));
}

// Dates of any size are held to the years 1 to 9999: the entry reads, and
// what is written back is the date it holds, never a wrapped number.
TEST_F(PrefsTest, GlossaryDatesOutOfRangeAreHeldNotWrapped) {
    const double earliest = GlossaryDates::secondsSinceReference(QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC));
    const double latest =
        GlossaryDates::secondsSinceReference(QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59, 999), Qt::UTC));
    const struct {
        double stored;
        double written;
    } cases[] = {
        {1e300, latest},   {-1e300, earliest},  {9.3e18, latest},        {-9.3e18, earliest},
        {1e15, latest},    {-1e15, earliest},   {757'000'000.25, 757'000'000.25}, {0, 0},
        {latest, latest},  {earliest, earliest},
    };
    for (const auto& c : cases) {
        const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        store.set("userGlossary", QJsonArray{QJsonObject{{"id", id}, {"source", "term"}, {"added", c.stored}}});
        Prefs prefs(store);
        ASSERT_EQ(prefs.userGlossary().size(), 1) << c.stored;
        const GlossaryEntry read = prefs.userGlossary().first();
        EXPECT_TRUE(read.added.isValid()) << c.stored;
        EXPECT_EQ(read.toJson().value("added").toDouble(), c.written) << c.stored;
        prefs.setUserGlossary({read, entry("other")});
        EXPECT_EQ(store.array("userGlossary")->at(0).toObject().value("added").toDouble(), c.written) << c.stored;
    }
}

} // namespace
