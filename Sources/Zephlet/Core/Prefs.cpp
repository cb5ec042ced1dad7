#include "Zephlet/Core/Prefs.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QMultiHash>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <vector>

#include "Platform/Platform.h"
#include "Zephlet/Core/DefaultHotKeys.h"
#include "Zephlet/Core/Defaults.h"
#include "Zephlet/Core/Log.h"
#include "Zephlet/Core/UILanguage.h"

namespace {

Prefs::OptOutHandler gOptOut = nullptr;

const QString kNativeLanguage = QStringLiteral("nativeLanguage");
const QString kForeignLanguage = QStringLiteral("foreignLanguage");
const QString kTypingSource = QStringLiteral("typingSourceLanguage");
const QString kBackTranslation = QStringLiteral("backTranslation");
const QString kWatchEnabled = QStringLiteral("watchEnabled");
const QString kVoiceEnabled = QStringLiteral("voiceEnabled");
const QString kToneHotKeyEnabled = QStringLiteral("toneHotKeyEnabled");
const QString kUserGlossary = QStringLiteral("userGlossary");
const QString kFillLinger = QStringLiteral("fillLingerSeconds");
const QString kAnalyticsEnabled = QStringLiteral("analyticsEnabled");
const QString kOnboardingCompleted = QStringLiteral("onboardingCompleted");
const QString kOnlineTranslation = QStringLiteral("onlineTranslation");
const QString kUILanguage = QStringLiteral("uiLanguage");
const QString kInstallMonth = QStringLiteral("installMonth");
const QString kBarSpots = QStringLiteral("barSpots");
const QString kDownloadAskedDays = QStringLiteral("downloadAskedDays");
const QString kToneByApp = QStringLiteral("toneByApp");
const QString kJustUpdatedVersion = QStringLiteral("justUpdatedVersion");
const QString kJustUpdatedNotes = QStringLiteral("justUpdatedNotes");

// Serialises the fresh-install decision with the recording of the install
// month, which may happen on another thread (the relay client).
std::recursive_mutex gInstallMutex;

int slot(HotKeyID id) { return static_cast<int>(HotKeyIDs::rawValue(id)) - 1; }

// A fresh install is one that holds none of the keys an earlier run
// leaves behind.
bool isFreshInstall(const Defaults& d) {
    return !d.contains(kInstallMonth) && !d.contains(kOnboardingCompleted) && !d.contains(kNativeLanguage);
}

std::optional<KeyCombo> loadHotKey(const Defaults& d, const QString& key) {
    const auto value = d.value(key);
    if (!value) return std::nullopt;
    return KeyCombo::fromJson(*value);
}

void saveHotKey(Defaults& d, const QString& key, const KeyCombo& combo) { d.set(key, combo.toJson()); }

// Gives every missing or undecodable hot key its default, decided by the
// fresh-install rule. Runs before the install month is first recorded, so
// the month can never make a fresh install look like an update. A default
// an earlier version stored that applications use (Ctrl+T and the like)
// makes way for today's.
void settleHotKeys(Defaults& d) {
    std::lock_guard lock(gInstallMutex);
    const bool fresh = isFreshInstall(d);
    for (HotKeyID id : HotKeyIDs::all()) {
        const QString key = Prefs::settingKey(id);
        const std::optional<KeyCombo> stored = loadHotKey(d, key);
        if (stored && !DefaultHotKeys::isRetiredDefault(id, *stored)) continue;
        const KeyCombo chosen = Prefs::defaultHotKey(id, fresh);
        if (stored) {
            Log::event(QStringLiteral("hotkey_default_retired"),
                       {{QStringLiteral("id"), QString::number(HotKeyIDs::rawValue(id))},
                        {QStringLiteral("from"), stored->menuHint()},
                        {QStringLiteral("to"), chosen.menuHint()}});
            DefaultHotKeys::noteRetired(d, {id, *stored, chosen});
        }
        saveHotKey(d, key, chosen);
    }
}

// The user defaults' loose Boolean reading: numbers are true when non-zero,
// texts when they say yes, true or a non-zero number.
bool looseBool(const Defaults& d, const QString& key) {
    const auto v = d.value(key);
    if (!v) return false;
    if (v->isBool()) return v->toBool();
    if (v->isDouble()) return v->toDouble() != 0;
    if (v->isString()) {
        const QString s = v->toString().trimmed().toLower();
        if (s == QLatin1String("yes") || s == QLatin1String("true")) return true;
        bool ok = false;
        const long long n = s.toLongLong(&ok);
        return ok && n != 0;
    }
    return false;
}

// Keeps every entry that decodes: one damaged entry must not cost the
// user the rest of the glossary. What does not decode is kept aside, in
// its place after the entry it followed, to be written back as it was: the
// user's data is never dropped by a change to another entry. The stored
// copy is left as it is until the user changes the glossary. Texts lose
// what must not reach the screen or a translation (controls, direction
// overrides), and the entries that did are listed in `cleaned`; one left
// without a source cannot be shown and is kept aside as well.
QList<GlossaryEntry> loadGlossary(const Defaults& d, QList<Prefs::UnreadGlossaryEntry>& unread,
                                  QList<QUuid>& cleaned) {
    unread.clear();
    cleaned.clear();
    const auto value = d.value(kUserGlossary);
    if (!value) return {};
    if (!value->isArray()) {
        Log::event(QStringLiteral("glossary_unreadable"), {});
        return {};
    }
    QList<GlossaryEntry> entries;
    for (const QJsonValue& element : value->toArray()) {
        std::optional<GlossaryEntry> entry;
        if (element.isObject()) entry = GlossaryEntry::fromJson(element.toObject());
        int changed = 0;
        if (entry) entry = entry->cleaned(&changed);
        if (entry && entry->source.trimmed().isEmpty()) entry.reset();
        if (entry && changed > 0) cleaned.append(entry->id);
        if (entry)
            entries.append(*entry);
        else
            unread.append({entries.isEmpty() ? std::nullopt : std::optional<QUuid>(entries.last().id), element});
    }
    if (!cleaned.isEmpty())
        Log::event(QStringLiteral("glossary_entries_cleaned"), {{QStringLiteral("count"), QString::number(cleaned.size())}});
    if (!unread.isEmpty()) {
        Log::event(QStringLiteral("glossary_entries_skipped"),
                   {{QStringLiteral("skipped"), QString::number(unread.size())},
                    {QStringLiteral("kept"), QString::number(entries.size())}});
    }
    return entries;
}

// The stored form of a list, with the unread elements back in their places:
// after the entry they followed, or at the end once that entry is gone.
// Their anchors follow what was written, so the next write keeps them put.
// `encoded` holds each entry's stored form as last written, so a change to
// one entry of thousands encodes that one. It is updated in place (a form
// is only ever used for the very entry it was made from, so one left for an
// entry gone is never wrong) and emptied of those when they are many.
QJsonArray storedGlossary(const QList<GlossaryEntry>& entries, QList<Prefs::UnreadGlossaryEntry>& unread,
                          Prefs::EncodedGlossary& encoded) {
    QMultiHash<QUuid, qsizetype> byAnchor;
    QList<qsizetype> leading;
    QList<qsizetype> orphans;
    QSet<QUuid> ids;
    for (const GlossaryEntry& e : entries)
        ids.insert(e.id);
    for (qsizetype i = 0; i < unread.size(); ++i) {
        if (!unread[i].after)
            leading.append(i);
        else if (ids.contains(*unread[i].after))
            byAnchor.insert(*unread[i].after, i);
        else
            orphans.append(i);
    }
    QJsonArray array;
    QList<Prefs::UnreadGlossaryEntry> placed;
    std::optional<QUuid> last;
    auto put = [&](qsizetype i) {
        array.append(unread[i].stored);
        placed.append({last, unread[i].stored});
    };
    for (qsizetype i : leading)
        put(i);
    if (encoded.size() > 2 * entries.size() + 64) {
        Prefs::EncodedGlossary kept;
        for (const GlossaryEntry& e : entries)
            if (const auto known = encoded.constFind(e.id); known != encoded.constEnd() && known->first == e)
                kept.insert(e.id, *known);
        encoded = std::move(kept);
    }
    for (const GlossaryEntry& e : entries) {
        auto known = encoded.find(e.id);
        if (known == encoded.end())
            known = encoded.insert(e.id, {e, e.toJson()});
        else if (!(known->first == e))
            *known = {e, e.toJson()};
        array.append(known->second);
        last = e.id;
        // QMultiHash gives the latest insertion first.
        QList<qsizetype> after = byAnchor.values(e.id);
        std::sort(after.begin(), after.end());
        for (qsizetype i : after)
            put(i);
        byAnchor.remove(e.id);
    }
    for (qsizetype i : orphans)
        put(i);
    unread = placed;
    return array;
}

// A dictionary whose every value passes `valid`; nothing otherwise.
template <typename Valid>
std::optional<QJsonObject> dictionaryOf(const Defaults& d, const QString& key, Valid valid) {
    auto dict = d.dictionary(key);
    if (!dict) return std::nullopt;
    for (auto it = dict->constBegin(); it != dict->constEnd(); ++it) {
        if (!valid(it.value())) return std::nullopt;
    }
    return dict;
}

bool isNumberList(const QJsonValue& v) {
    if (!v.isArray()) return false;
    for (const QJsonValue& e : v.toArray()) {
        if (!e.isDouble()) return false;
    }
    return true;
}

bool isString(const QJsonValue& v) { return v.isString(); }

} // namespace

Prefs::Prefs(Defaults& defaults, QObject* parent) : QObject(parent), m_defaults(defaults) {
    const bool fresh = isFreshInstall(defaults);
    settleHotKeys(defaults);
    installMonth(defaults, Platform::clock().now());

    const LanguagePair follow = languagesFollowingSystem(UILanguage::systemLanguages());
    m_nativeLanguage = defaults.string(kNativeLanguage).value_or(follow.native);
    m_foreignLanguage = defaults.string(kForeignLanguage).value_or(follow.foreign);
    m_typingSource = defaults.string(kTypingSource).value_or(QStringLiteral("auto"));
    m_backTranslation = defaults.boolValue(kBackTranslation).value_or(true);
    m_watchEnabled = defaults.boolValue(kWatchEnabled).value_or(true);
    m_voiceEnabled = defaults.boolValue(kVoiceEnabled).value_or(true);
    m_toneHotKeyEnabled = defaults.boolValue(kToneHotKeyEnabled).value_or(true);
    m_userGlossary = loadGlossary(defaults, m_glossaryUnread, m_glossaryCleaned);
    // A snapped value is not written back.
    m_fillLinger = fillLingerSteps().at(fillLingerStep(defaults.doubleValue(kFillLinger).value_or(1)));
    m_analyticsEnabled = defaults.boolValue(kAnalyticsEnabled).value_or(false);
    m_onboardingCompleted = looseBool(defaults, kOnboardingCompleted);
    m_onlineTranslation = defaults.boolValue(kOnlineTranslation);
    m_uiLanguage = defaults.string(kUILanguage).value_or(QStringLiteral("system"));

    for (HotKeyID id : HotKeyIDs::all()) {
        // Settled above; the fallback only covers a store that refuses
        // writes.
        m_hotKeys[slot(id)] = loadHotKey(defaults, settingKey(id)).value_or(defaultHotKey(id, fresh));
    }
}

Prefs& Prefs::shared() {
    // One bound to a replaced store would read it after it is gone: a test
    // that installs a store of its own and ends puts the previous one back.
    static std::mutex mutex;
    static std::vector<std::unique_ptr<Prefs>> made;
    static quint64 madeFor = 0;
    std::lock_guard lock(mutex);
    const auto [store, generation] = Defaults::standardWithGeneration();
    if (made.empty() || madeFor != generation) {
        made.push_back(std::make_unique<Prefs>(store));
        madeFor = generation;
    }
    return *made.back();
}

const QList<double>& Prefs::fillLingerSteps() {
    static const QList<double> steps = {0, 0.5, 1, 1.5, 2, 3, 4, 5};
    return steps;
}

int Prefs::fillLingerStep(double seconds) {
    const QList<double>& steps = fillLingerSteps();
    int best = 0;
    for (int i = 1; i < steps.size(); ++i) {
        if (std::fabs(steps[i] - seconds) < std::fabs(steps[best] - seconds)) best = i;
    }
    return best;
}

Prefs::LanguagePair Prefs::languagesFollowingSystem(const QStringList& preferred) {
    QStringList codes;
    for (const UILanguage::Language& l : UILanguage::languages())
        codes.append(l.code);
    const QString fit = UILanguage::bestFit(codes, preferred).value_or(QStringLiteral("en"));
    const QString fitLanguage = UILanguage::languageCode(fit);
    bool spoken = false;
    for (const QString& p : preferred) {
        if (UILanguage::languageCode(p) == fitLanguage) {
            spoken = true;
            break;
        }
    }
    LanguagePair pair;
    pair.native = spoken ? fit : QStringLiteral("en");
    pair.foreign = pair.native == QLatin1String("en") ? QStringLiteral("es") : QStringLiteral("en");
    return pair;
}

QString Prefs::installMonth(Defaults& defaults, const QDateTime& now) {
    std::lock_guard lock(gInstallMutex);
    if (auto stored = defaults.string(kInstallMonth); stored && !stored->isEmpty()) return *stored;
    settleHotKeys(defaults);
    const QDate date = now.toUTC().date();
    const QString month = QString::asprintf("%04d-%02d", date.year(), date.month());
    defaults.setString(kInstallMonth, month);
    return month;
}

std::optional<JustUpdated> Prefs::justUpdated(Defaults& defaults) {
    const auto version = defaults.string(kJustUpdatedVersion);
    if (!version || version->isEmpty()) return std::nullopt;
    return JustUpdated{*version, defaults.string(kJustUpdatedNotes).value_or(QString())};
}

KeyCombo Prefs::defaultHotKey(HotKeyID id, bool) {
    // Ctrl with a letter is an application's command here, on a fresh
    // install as on an old one: both start from the first candidate, which
    // the launch moves on when the desktop holds it.
    return DefaultHotKeys::candidates(id).first();
}

QString Prefs::settingKey(HotKeyID id) {
    switch (id) {
    case HotKeyID::inputBar: return QStringLiteral("inputBarHotKey");
    case HotKeyID::screenTranslate: return QStringLiteral("screenHotKey");
    case HotKeyID::watch: return QStringLiteral("watchHotKey");
    case HotKeyID::voice: return QStringLiteral("voiceHotKey");
    case HotKeyID::nextTone: return QStringLiteral("toneHotKey");
    }
    return {};
}

KeyCombo Prefs::hotKey(HotKeyID id) const { return m_hotKeys[slot(id)]; }


namespace {
template <typename T, typename Write, typename Signal>
void assign(T& field, const T& value, Write write, Signal signal) {
    const bool changed = !(field == value);
    field = value;
    write();
    if (changed) signal();
}
} // namespace

void Prefs::setNativeLanguage(const QString& value) {
    assign(
        m_nativeLanguage, value, [&] { m_defaults.setString(kNativeLanguage, value); },
        [&] { Q_EMIT nativeLanguageChanged(); });
}

void Prefs::setForeignLanguage(const QString& value) {
    assign(
        m_foreignLanguage, value, [&] { m_defaults.setString(kForeignLanguage, value); },
        [&] { Q_EMIT foreignLanguageChanged(); });
}

void Prefs::setTypingSource(const QString& value) {
    assign(
        m_typingSource, value, [&] { m_defaults.setString(kTypingSource, value); },
        [&] { Q_EMIT typingSourceChanged(); });
}

void Prefs::setBackTranslation(bool value) {
    assign(
        m_backTranslation, value, [&] { m_defaults.setBool(kBackTranslation, value); },
        [&] { Q_EMIT backTranslationChanged(); });
}

void Prefs::setWatchEnabled(bool value) {
    assign(
        m_watchEnabled, value, [&] { m_defaults.setBool(kWatchEnabled, value); },
        [&] { Q_EMIT watchEnabledChanged(); });
}

void Prefs::setVoiceEnabled(bool value) {
    assign(
        m_voiceEnabled, value, [&] { m_defaults.setBool(kVoiceEnabled, value); },
        [&] { Q_EMIT voiceEnabledChanged(); });
}

void Prefs::setToneHotKeyEnabled(bool value) {
    assign(
        m_toneHotKeyEnabled, value, [&] { m_defaults.setBool(kToneHotKeyEnabled, value); },
        [&] { Q_EMIT toneHotKeyEnabledChanged(); });
}

void Prefs::setUserGlossary(const QList<GlossaryEntry>& value) {
    // An unchanged list is not written, so a stored copy holding entries
    // this version cannot read stays as it is until a real change.
    if (value == m_userGlossary) return;
    m_userGlossary = value;
    m_defaults.set(kUserGlossary, storedGlossary(value, m_glossaryUnread, m_glossaryEncoded));
    Q_EMIT userGlossaryChanged();
}

void Prefs::setFillLinger(double value) {
    assign(
        m_fillLinger, value, [&] { m_defaults.setDouble(kFillLinger, value); }, [&] { Q_EMIT fillLingerChanged(); });
}

void Prefs::setOptOutHandler(OptOutHandler handler) { gOptOut = handler; }

void Prefs::setAnalyticsEnabled(bool value) {
    assign(
        m_analyticsEnabled, value, [&] { m_defaults.setBool(kAnalyticsEnabled, value); },
        [&] { Q_EMIT analyticsEnabledChanged(); });
    if (!value && gOptOut) gOptOut(m_defaults);
}

void Prefs::setOnboardingCompleted(bool value) {
    assign(
        m_onboardingCompleted, value, [&] { m_defaults.setBool(kOnboardingCompleted, value); },
        [&] { Q_EMIT onboardingCompletedChanged(); });
}

void Prefs::setOnlineTranslation(std::optional<bool> value) {
    assign(
        m_onlineTranslation, value,
        [&] {
            if (value)
                m_defaults.setBool(kOnlineTranslation, *value);
            else
                m_defaults.remove(kOnlineTranslation);
        },
        [&] { Q_EMIT onlineTranslationChanged(); });
}

void Prefs::setUILanguage(const QString& value) {
    assign(
        m_uiLanguage, value, [&] { m_defaults.setString(kUILanguage, value); }, [&] { Q_EMIT uiLanguageChanged(); });
    UILanguage::apply(value, m_defaults, UILanguage::systemLanguages());
}

void Prefs::setHotKey(HotKeyID id, const KeyCombo& value) {
    assign(
        m_hotKeys[slot(id)], value, [&] { saveHotKey(m_defaults, settingKey(id), value); },
        [&] { emitHotKeyChanged(id); });
}

void Prefs::emitHotKeyChanged(HotKeyID id) {
    switch (id) {
    case HotKeyID::inputBar: Q_EMIT inputBarHotKeyChanged(); break;
    case HotKeyID::screenTranslate: Q_EMIT screenHotKeyChanged(); break;
    case HotKeyID::watch: Q_EMIT watchHotKeyChanged(); break;
    case HotKeyID::voice: Q_EMIT voiceHotKeyChanged(); break;
    case HotKeyID::nextTone: Q_EMIT toneHotKeyChanged(); break;
    }
}

std::optional<QString> Prefs::fixedTypingSource() const {
    if (m_typingSource.isEmpty() || m_typingSource == QLatin1String("auto")) return std::nullopt;
    return m_typingSource;
}

std::optional<BarSpot> Prefs::barSpot(const std::optional<QString>& bundleID) const {
    if (!bundleID) return std::nullopt;
    const auto spots = dictionaryOf(m_defaults, kBarSpots, isNumberList);
    if (!spots) return std::nullopt;
    const QJsonArray entry = spots->value(*bundleID).toArray();
    if (entry.size() != 2) return std::nullopt;
    return BarSpot{entry.at(0).toDouble(), entry.at(1).toDouble()};
}

void Prefs::setBarSpot(const std::optional<BarSpot>& spot, const std::optional<QString>& bundleID) {
    if (!bundleID) return;
    QJsonObject spots = dictionaryOf(m_defaults, kBarSpots, isNumberList).value_or(QJsonObject());
    if (spot)
        spots.insert(*bundleID, QJsonArray{spot->dx, spot->dy});
    else
        spots.remove(*bundleID);
    m_defaults.set(kBarSpots, spots);
}

std::optional<QString> Prefs::downloadAskedDay(const QString& pairKey) const {
    const auto days = dictionaryOf(m_defaults, kDownloadAskedDays, isString);
    if (!days || !days->contains(pairKey)) return std::nullopt;
    return days->value(pairKey).toString();
}

void Prefs::setDownloadAskedDay(const QString& day, const QString& pairKey) {
    QJsonObject days = dictionaryOf(m_defaults, kDownloadAskedDays, isString).value_or(QJsonObject());
    days.insert(pairKey, day);
    m_defaults.set(kDownloadAskedDays, days);
}

std::optional<Tone> Prefs::tone(const QString& bundleID) const {
    const auto tones = dictionaryOf(m_defaults, kToneByApp, isString);
    if (!tones || !tones->contains(bundleID)) return std::nullopt;
    return Tone::fromRawValue(tones->value(bundleID).toString());
}
