// Feeds arbitrary settings files to the settings store and every reader of
// a stored value (the settings, the tone memory, the keep-alive notes, the
// usage counts, the statistics, the interface language). A file that is a
// JSON object is never rewritten by reading it; any other file is kept
// aside byte for byte and the store starts empty. Crashes, sanitizer
// reports and broken invariants abort.
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "Zephlet/Core/Defaults.h"
#include "Zephlet/Core/Prefs.h"
#include "Zephlet/Core/UILanguage.h"
#include "Zephlet/Online/OnlineUsage.h"
#include "Zephlet/Settings/KeepAlive.h"
#include "Zephlet/Stats/Analytics.h"
#include "Zephlet/Tone/ToneMemory.h"

namespace {

QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every typed reading of every key, as any caller might make it.
void readEveryKey(const Defaults& store) {
    for (const QString& key : store.snapshot().keys()) {
        (void)store.boolValue(key);
        (void)store.integer(key);
        (void)store.doubleValue(key);
        (void)store.string(key);
        (void)store.data(key);
        (void)store.array(key);
        (void)store.dictionary(key);
        (void)store.stringList(key);
    }
}

// The program's own readers, over a copy in memory (some of them write
// their defaults back, as they do at start-up).
void readAsTheProgram(const QJsonObject& values) {
    Defaults copy;
    for (auto it = values.begin(); it != values.end(); ++it)
        copy.set(it.key(), it.value());
    const QDateTime now = Platform::clock().now();

    Prefs prefs(copy);
    for (HotKeyID id : {HotKeyID::inputBar, HotKeyID::screenTranslate, HotKeyID::watch, HotKeyID::voice,
                        HotKeyID::nextTone})
        (void)prefs.hotKey(id).menuHint();
    (void)prefs.nativeLanguage();
    (void)prefs.userGlossary();
    (void)prefs.fixedTypingSource();
    (void)prefs.onlineTranslation();
    for (const QString& app : {u"com.tinyspeck.slackmacgap"_qs, u"com.apple.Safari"_qs, QString()}) {
        (void)prefs.barSpot(app);
        (void)prefs.tone(app);
    }
    (void)prefs.downloadAskedDay(u"zh-Hans|en"_qs);
    (void)Prefs::justUpdated(copy);
    (void)Prefs::installMonth(copy, now);

    ToneMemory tones(prefs);
    (void)tones.tone(u"com.tinyspeck.slackmacgap"_qs);

    (void)KeepAlive::parseRelaunchNote(copy.dictionary(KeepAlive::kRelaunchedFrom), now);
    (void)KeepAlive::takeReopenSettingsTab(copy, now);

    OnlineUsage usage(copy);
    usage.refresh();
    (void)usage.current();

    UILanguage::activate(copy, {u"fr-CA"_qs, u"en-US"_qs});
}

Analytics& statistics(Defaults& copy) {
    static Analytics analytics(copy, std::nullopt, false, false, u"fuzz"_qs, u"1.0"_qs, 14, {});
    return analytics;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = (FuzzSupport::start(), true);
    (void)ready;
    static QTemporaryDir dir;
    static Defaults statsCopy;
    const QString path = dir.filePath(QStringLiteral("settings.json"));
    for (const QString& name : QDir(dir.path()).entryList(QDir::Files | QDir::Hidden))
        QFile::remove(dir.filePath(name));

    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) std::abort();
    }
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    const bool intact = error.error == QJsonParseError::NoError && document.isObject();

    {
        Defaults store(path);
        readEveryKey(store);
        if (intact) {
            if (!store.setAsidePath().isEmpty()) FuzzSupport::fail("an intact file was set aside", QString::fromUtf8(bytes));
            if (store.snapshot() != document.object()) FuzzSupport::fail("the store lost values", QString::fromUtf8(bytes));
        } else {
            if (store.setAsidePath().isEmpty() || QFile::exists(path))
                FuzzSupport::fail("a damaged file was not set aside", QString::fromUtf8(bytes));
            if (contents(store.setAsidePath()) != bytes)
                FuzzSupport::fail("the file set aside differs from the damaged one", QString::fromUtf8(bytes));
            if (!store.snapshot().isEmpty()) FuzzSupport::fail("a damaged file left values", QString::fromUtf8(bytes));
        }
        readAsTheProgram(store.snapshot());

        for (const QString& key : statsCopy.snapshot().keys())
            statsCopy.remove(key);
        const QJsonObject values = store.snapshot();
        for (auto it = values.begin(); it != values.end(); ++it)
            statsCopy.set(it.key(), it.value());
        (void)statistics(statsCopy).load();

        if (!store.flush()) FuzzSupport::fail("flushing an unchanged store failed", QString::fromUtf8(bytes));
        FuzzSupport::settle();
    }
    if (intact && contents(path) != bytes) FuzzSupport::fail("reading an intact file rewrote it", QString::fromUtf8(bytes));
    FuzzSupport::settle();
    return 0;
}
