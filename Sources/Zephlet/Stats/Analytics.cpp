#include "Zephlet/Stats/Analytics.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSysInfo>
#include <QTimeZone>
#include <QUuid>

#include <cmath>
#include <limits>

#include "Foundation/SerialQueue.h"
#include "Platform/Platform.h"
#include "Zephlet/Core/BundleInfo.h"
#include "Zephlet/Core/Defaults.h"
#include "Zephlet/Core/Log.h"
#include "Zephlet/Core/Prefs.h"
#include "Zephlet/Online/ChatCompletions.h"
#include "Zephlet/Online/RelayEndpoint.h"
#include "Zephlet/Online/RelayHttp.h"

namespace {

const QString kDaysKey = QStringLiteral("analyticsDays");
const QString kSwitchKey = QStringLiteral("analyticsEnabled");

using Fields = QMap<QString, QString>;

// "ms" read as a decimal integer: an optional sign and digits, nothing
// else; nothing when missing, malformed or out of range.
std::optional<qint64> msField(const Fields& fields) {
    auto it = fields.constFind(QStringLiteral("ms"));
    if (it == fields.constEnd()) return std::nullopt;
    const QString& s = it.value();
    qsizetype i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == QLatin1Char('+') || s[i] == QLatin1Char('-'))) {
        negative = s[i] == QLatin1Char('-');
        ++i;
    }
    if (i == s.size()) return std::nullopt;
    qint64 value = 0;
    for (; i < s.size(); ++i) {
        const char16_t c = s[i].unicode();
        if (c < u'0' || c > u'9') return std::nullopt;
        if (value > (std::numeric_limits<qint64>::max() - (c - u'0')) / 10) return std::nullopt;
        value = value * 10 + (c - u'0');
    }
    return negative ? -value : value;
}

// Whether a field holds exactly `value` (a missing field never does).
bool is(const Fields& fields, const char* key, const char* value) {
    auto it = fields.constFind(QLatin1String(key));
    return it != fields.constEnd() && it.value() == QLatin1String(value);
}

using Rule = std::optional<Analytics::Hit> (*)(const Fields&);

Analytics::Hit make(const char* feature, bool ok, std::optional<qint64> ms = std::nullopt) {
    return {QString::fromLatin1(feature), ok, ms};
}

// The event table: which events count, as what.
const QHash<QString, Rule>& table() {
    static const QHash<QString, Rule> rules = [] {
        QHash<QString, Rule> r;
        auto add = [&r](std::initializer_list<const char*> names, Rule rule) {
            for (const char* n : names)
                r.insert(QString::fromLatin1(n), rule);
        };
        add({"filled"}, [](const Fields& f) -> std::optional<Analytics::Hit> {
            if (is(f, "method", "copyOnly")) return make("bar_fill", false, msField(f));
            return make("bar_fill", !is(f, "verified", "false"), msField(f));
        });
        add({"single_replaced"},
            [](const Fields& f) -> std::optional<Analytics::Hit> { return make("bar_fill", true, msField(f)); });
        add({"single_replace_failed"},
            [](const Fields&) -> std::optional<Analytics::Hit> { return make("bar_fill", false); });
        add({"pastebox_replaced"},
            [](const Fields&) -> std::optional<Analytics::Hit> { return make("bar_fill", true); });
        add({"online_translated"},
            [](const Fields& f) -> std::optional<Analytics::Hit> { return make("online", true, msField(f)); });
        add({"online_failed"},
            [](const Fields& f) -> std::optional<Analytics::Hit> { return make("online", false, msField(f)); });
        add({"online_commit_timeout"},
            [](const Fields&) -> std::optional<Analytics::Hit> { return make("online_late", false); });
        add({"online_back"},
            [](const Fields& f) -> std::optional<Analytics::Hit> { return make("online_back", true, msField(f)); });
        add({"online_back_failed"},
            [](const Fields& f) -> std::optional<Analytics::Hit> { return make("online_back", false, msField(f)); });
        add({"online_hedge"}, [](const Fields& f) -> std::optional<Analytics::Hit> {
            return make("online_hedge", is(f, "won", "true"));
        });
        add({"screen_captured"},
            [](const Fields& f) -> std::optional<Analytics::Hit> { return make("screen_capture", true, msField(f)); });
        add({"screen_capture_error"},
            [](const Fields&) -> std::optional<Analytics::Hit> { return make("screen_capture", false); });
        add({"screen_action"}, [](const Fields& f) -> std::optional<Analytics::Hit> {
            if (is(f, "item", "translate")) return make("screen_translate", true);
            if (is(f, "item", "text")) return make("screen_text", true);
            return std::nullopt;
        });
        add({"screen_phase"}, [](const Fields& f) -> std::optional<Analytics::Hit> {
            if (is(f, "phase", "done")) return make("screen_result", true);
            if (is(f, "phase", "failed") || is(f, "phase", "noText")) return make("screen_result", false);
            return std::nullopt;
        });
        add({"screen_copied"},
            [](const Fields&) -> std::optional<Analytics::Hit> { return make("screen_copy", true); });
        add({"screen_copy_failed"},
            [](const Fields&) -> std::optional<Analytics::Hit> { return make("screen_copy", false); });
        add({"screen_save"}, [](const Fields& f) -> std::optional<Analytics::Hit> {
            if (is(f, "result", "saved")) return make("screen_save", true);
            if (is(f, "result", "failed")) return make("screen_save", false);
            return std::nullopt;
        });
        add({"screen_pinned"}, [](const Fields&) -> std::optional<Analytics::Hit> { return make("screen_pin", true); });
        add({"screen_annotate_tool"}, [](const Fields& f) -> std::optional<Analytics::Hit> {
            if (!f.contains(QStringLiteral("tool")) || is(f, "tool", "none")) return std::nullopt;
            return make("screen_annotate", true);
        });
        add({"watch_start"}, [](const Fields&) -> std::optional<Analytics::Hit> { return make("watch_start", true); });
        add({"watch_no_permission", "watch_pick_unreadable", "watch_pick_rejected"},
            [](const Fields&) -> std::optional<Analytics::Hit> { return make("watch_start", false); });
        add({"watch_painted"},
            [](const Fields& f) -> std::optional<Analytics::Hit> { return make("watch_paint", true, msField(f)); });
        add({"watch_ocr_error"},
            [](const Fields&) -> std::optional<Analytics::Hit> { return make("watch_paint", false); });
        add({"voice_done"}, [](const Fields& f) -> std::optional<Analytics::Hit> {
            return make("voice", !is(f, "chars", "0"), msField(f));
        });
        add({"voice_mic_error", "voice_engine_error", "voice_start_timeout", "voice_unsupported",
             "voice_model_download_failed"},
            [](const Fields&) -> std::optional<Analytics::Hit> { return make("voice", false); });
        add({"onboarding_done"},
            [](const Fields&) -> std::optional<Analytics::Hit> { return make("onboard_done", true); });
        add({"tone_filled"}, [](const Fields& f) -> std::optional<Analytics::Hit> {
            if (is(f, "tone", "business")) return make("tone_business", true);
            if (is(f, "tone", "romance")) return make("tone_romance", true);
            return std::nullopt;
        });
        add({"glossary_filled"}, [](const Fields& f) -> std::optional<Analytics::Hit> {
            if (is(f, "result", "hit")) return make("glossary_hit", true);
            if (is(f, "result", "miss")) return make("glossary_miss", true);
            return std::nullopt;
        });
        return r;
    }();
    return rules;
}

QString newRid() { return QUuid::createUuid().toString(QUuid::Id128).toLower(); }

// The first whole number of a version text ("12", "24.04", "6.1.0-13").
int leadingNumber(const QString& text) {
    int n = 0;
    bool any = false;
    for (QChar c : text) {
        if (!c.isDigit()) break;
        n = n * 10 + c.digitValue();
        any = true;
        if (n > 100000) break;
    }
    return any ? n : 0;
}

int osMajorVersion() {
    if (const int n = leadingNumber(QSysInfo::productVersion())) return n;
    return leadingNumber(QSysInfo::kernelVersion());
}

} // namespace

// MARK: - Values

QJsonObject Analytics::Day::toJson() const {
    QJsonObject c;
    for (auto it = counts.constBegin(); it != counts.constEnd(); ++it)
        c.insert(it.key(), double(it.value()));
    return {{QStringLiteral("rid"), rid}, {QStringLiteral("counts"), c}};
}

std::optional<Analytics::Day> Analytics::Day::fromJson(const QJsonValue& value) {
    if (!value.isObject()) return std::nullopt;
    const QJsonObject o = value.toObject();
    const QJsonValue rid = o.value(QStringLiteral("rid"));
    const QJsonValue counts = o.value(QStringLiteral("counts"));
    if (!rid.isString() || !counts.isObject()) return std::nullopt;
    Day day;
    day.rid = rid.toString();
    const QJsonObject c = counts.toObject();
    for (auto it = c.constBegin(); it != c.constEnd(); ++it) {
        const QJsonValue n = it.value();
        if (!n.isDouble()) return std::nullopt;
        const double d = n.toDouble();
        if (!std::isfinite(d) || std::trunc(d) != d || std::fabs(d) > 9.0e15) return std::nullopt;
        day.counts.insert(it.key(), static_cast<qint64>(d));
    }
    return day;
}

// MARK: - Instance

Analytics::Analytics(Defaults& defaults, std::optional<QUrl> endpoint, bool active, bool uploadsToday, QString edition,
                     QString version, int os, Send send)
    : m_defaults(defaults), m_endpoint(std::move(endpoint)), m_edition(std::move(edition)),
      m_version(std::move(version)), m_os(os), m_send(std::move(send)), m_uploadsToday(uploadsToday), m_active(active) {
}

Analytics::~Analytics() {
    m_firstUpload.cancel();
    m_hourly.cancel();
    // Counting work queued by this instance must not outlive it.
    queue().sync([] {});
}

Analytics& Analytics::shared() {
    // Made once and kept for the whole process: timers and queued counts
    // refer to it until the very end.
    static Analytics* instance = [] {
        QString refusal;
        auto url = endpoint(BundleInfo::value(BundleInfo::kRelayURL), &refusal);
        // Without an endpoint the store is never touched, so do not open
        // the user's settings for nothing.
        static Defaults unused;
        Defaults& store = url ? Defaults::standard() : unused;
        auto* a =
            new Analytics(store, std::move(url), false, false, QStringLiteral("website"),
                          BundleInfo::shortVersion().value_or(QStringLiteral("0")), osMajorVersion(), networkSend());
        a->m_refusal = refusal;
        return a;
    }();
    return *instance;
}

SerialQueue& Analytics::queue() {
    static SerialQueue q(QStringLiteral("zephlet.analytics"));
    return q;
}

std::optional<QUrl> Analytics::endpoint(const std::optional<QString>& relayURL, QString* refusal) {
    if (!relayURL || relayURL->trimmed().isEmpty()) return std::nullopt;
    auto refuse = [&](const char* why) -> std::optional<QUrl> {
        if (refusal) *refusal = QString::fromLatin1(why);
        return std::nullopt;
    };
    QUrl url(*relayURL, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) return refuse("invalid_url");
    const QString scheme = url.scheme().toLower();
    // Counters must not travel in the clear, except to this machine.
    if (scheme != QLatin1String("https") && !(scheme == QLatin1String("http") && RelayEndpoint::isLoopback(url)))
        return refuse("insecure_url");
    QString path = url.path();
    if (!path.endsWith(QLatin1Char('/'))) path += QLatin1Char('/');
    url.setPath(path + QStringLiteral("v1/stats"));
    return url;
}

bool Analytics::switchOn() const { return m_defaults.boolValue(kSwitchKey).value_or(false); }

void Analytics::start() {
    if (!m_endpoint) {
        if (!m_refusal.isEmpty())
            Log::event(QStringLiteral("analytics_unavailable"), {{QStringLiteral("reason"), m_refusal}});
        return;
    }
    queue().sync([this] { m_active = true; });
    m_firstUpload = Platform::scheduler().after(kFirstUploadDelay, [this] { startUpload(); });
    m_hourly = Platform::scheduler().every(kUploadInterval, [this] { startUpload(); });
}

void Analytics::startUpload() { detach(upload(Platform::clock().now())); }

// MARK: - Counting

void Analytics::note(const QString& name, const QMap<QString, QString>& fields, const QDateTime& at) {
    if (!m_endpoint) return;
    auto h = hit(name, fields);
    if (!h) return;
    queue().async([this, h = std::move(*h), at] { count(h, at); });
}

void Analytics::count(const Hit& hit, const QDateTime& at) {
    if (!m_active || !switchOn()) return;
    Days days = load();
    const QString key = counterKey(hit);
    Day& day = days[dayString(at)];
    if (day.rid.isEmpty()) day.rid = newRid();
    qint64& n = day.counts[key];
    n = std::min(n + 1, kMaxCount);
    // The whole store is written back each time; the settings file
    // coalesces these into one disk write per main-loop turn.
    save(days);
}

std::optional<Analytics::Hit> Analytics::hit(const QString& name, const QMap<QString, QString>& fields) {
    const auto& rules = table();
    auto it = rules.constFind(name);
    if (it == rules.constEnd()) return std::nullopt;
    return (*it)(fields);
}

QString Analytics::msBucket(std::optional<qint64> ms) {
    if (!ms || *ms < 0) return QStringLiteral("-");
    if (*ms < 300) return QStringLiteral("0-0.3s");
    if (*ms < 1000) return QStringLiteral("0.3-1s");
    if (*ms < 3000) return QStringLiteral("1-3s");
    if (*ms < 10000) return QStringLiteral("3-10s");
    return QStringLiteral("10s+");
}

QString Analytics::dayString(const QDateTime& at) {
    const QDate date = at.toTimeZone(QTimeZone::systemTimeZone()).date();
    return QString::asprintf("%04d-%02d-%02d", date.year(), date.month(), date.day());
}

QString Analytics::counterKey(const Hit& hit) {
    return hit.feature + (hit.ok ? QStringLiteral("|1|") : QStringLiteral("|0|")) + msBucket(hit.ms);
}

void Analytics::connectToCore() {
    Log::setObserver(
        [](const QString& name, const Log::Fields& fields, const QDateTime& at) { shared().note(name, fields, at); });
    Prefs::setOptOutHandler(&Analytics::discard);
}

void Analytics::discard(Defaults& defaults) {
    queue().sync([&defaults] { defaults.remove(kDaysKey); });
}

Analytics::Days Analytics::load() const {
    const auto stored = m_defaults.dictionary(kDaysKey);
    if (!stored) return {};
    Days days;
    for (auto it = stored->constBegin(); it != stored->constEnd(); ++it) {
        auto day = Day::fromJson(it.value());
        if (!day) return {}; // an undecodable store reads as empty
        days.insert(it.key(), *day);
    }
    return days;
}

void Analytics::save(const Days& days) {
    if (days.isEmpty()) {
        m_defaults.remove(kDaysKey);
        return;
    }
    QJsonObject o;
    for (auto it = days.constBegin(); it != days.constEnd(); ++it)
        o.insert(it.key(), it.value().toJson());
    m_defaults.set(kDaysKey, o);
}

// MARK: - Sending

QByteArray Analytics::requestBody(const QString& dayText, const Day& day) const {
    QJsonArray counts;
    // QMap keeps the counter keys in ascending order.
    for (auto it = day.counts.constBegin(); it != day.counts.constEnd(); ++it) {
        const QStringList parts = it.key().split(QLatin1Char('|'));
        if (parts.size() != 3) continue;
        counts.append(QJsonObject{{QStringLiteral("f"), parts[0]},
                                  {QStringLiteral("ms"), parts[2]},
                                  {QStringLiteral("n"), double(it.value())},
                                  {QStringLiteral("ok"), parts[1] == QLatin1String("1")}});
    }
    // A JSON object serialises its members in sorted order.
    const QJsonObject body{{QStringLiteral("counts"), counts},     {QStringLiteral("day"), dayText},
                           {QStringLiteral("edition"), m_edition}, {QStringLiteral("os"), m_os},
                           {QStringLiteral("rid"), day.rid},       {QStringLiteral("version"), m_version}};
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

QNetworkRequest Analytics::request() const {
    QNetworkRequest r(m_endpoint.value_or(QUrl()));
    r.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    r.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferNetwork);
    r.setTransferTimeout(kRequestTimeoutMs);
    return r;
}

Task<void> Analytics::upload(QDateTime now) {
    if (!m_endpoint) co_return;

    QList<std::pair<QString, Day>> due;
    queue().sync([&] {
        if (!m_active) return;
        if (!switchOn()) {
            m_defaults.remove(kDaysKey);
            return;
        }
        Days days = load();
        const QString oldest = dayString(now.addSecs(-kKeepSeconds));
        bool purged = false;
        for (auto it = days.begin(); it != days.end();) {
            if (it.key() < oldest) {
                it = days.erase(it);
                purged = true;
            } else {
                ++it;
            }
        }
        if (purged) save(days);
        const QString today = dayString(now);
        for (auto it = days.constBegin(); it != days.constEnd(); ++it) {
            if (m_uploadsToday || it.key() < today) due.append({it.key(), it.value()});
        }
    });

    for (const auto& [dayText, day] : due) {
        bool go = false;
        queue().sync([&] { go = m_active && switchOn(); });
        if (!go) co_return;

        const SendResult result = co_await m_send(request(), requestBody(dayText, day));
        if (const auto* error = std::get_if<DomainError>(&result)) {
            Log::event(QStringLiteral("analytics_send_failed"), {{QStringLiteral("error"), Log::error(*error)}});
            co_return;
        }
        const int status = std::get<Reply>(result).status;
        Log::event(QStringLiteral("analytics_sent"), {{QStringLiteral("status"), QString::number(status)}});
        if (status != 200 && status != 400) co_return;

        const QString sentDay = dayText;
        const QString sentRid = day.rid;
        queue().sync([&] {
            Days days = load();
            auto it = days.find(sentDay);
            // A record replaced while the request was in flight stays.
            if (it == days.end() || it->rid != sentRid) return;
            days.erase(it);
            save(days);
        });
    }
}

Analytics::Send Analytics::networkSend() {
    return [](QNetworkRequest request, QByteArray body) -> Task<SendResult> {
        // The relay's shared session; the time-out runs on the platform
        // scheduler, like every timer.
        const int timeoutMs = request.transferTimeout() > 0 ? request.transferTimeout() : kRequestTimeoutMs;
        request.setTransferTimeout(0);
        const RelayHttp::Reply reply = co_await RelayHttp::perform(
            ChatCompletions::session(), request, QByteArrayLiteral("POST"), body, timeoutMs / 1000.0, CancelToken());
        if (reply.error) co_return *reply.error;
        co_return Reply{reply.status};
    };
}
