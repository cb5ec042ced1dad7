/*
 * Turns one translation request into a POST to the relay, and the answer into translations or a
 * thrown failure. send drives the exchange: urlRequest builds the headers, JSON body and deadline,
 * RelayHttp::perform transfers them, and parse reads the answer, handing a status other than 200
 * to failure. The steps around the transfer are static or const and change no member, so a
 * translator carries no state from one call to the next. The session is a borrowed pointer that
 * must stay valid while a send uses it.
 */
#include "Zephlet/Online/RelayTranslator.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

#include "Zephlet/Online/ChatCompletions.h"
#include "Zephlet/Online/ClientInfo.h"
#include "Zephlet/Online/DeviceID.h"
#include "Zephlet/Online/OnlineLimits.h"
#include "Zephlet/Online/RelayEndpoint.h"
#include "Zephlet/Online/RelayHttp.h"
#include "Zephlet/Online/RelayJson.h"
#include "Zephlet/Online/UsageFigures.h"

namespace {
const QByteArray kDeviceHeader = QByteArrayLiteral("X-Zephlet-Device");
const QByteArray kClientHeader = QByteArrayLiteral("X-Zephlet-Client");
const QByteArray kRequestHeader = QByteArrayLiteral("X-Zephlet-Request");
} // namespace

std::optional<RelayTranslator> RelayTranslator::fromBundle() {
    const auto base = RelayEndpoint::base();
    const auto device = DeviceID::current();
    if (!base || !device) return std::nullopt;
    RelayTranslator translator;
    translator.endpoint = RelayEndpoint::endpoint(*base, RelayEndpoint::kTranslate);
    translator.device = *device;
    translator.client = ClientInfo::current();
    translator.session = &ChatCompletions::session();
    return translator;
}

// An empty device counts as no device. The session is stored as given; it must not be null for a
// send without a fresh attempt, which dereferences it.
std::optional<RelayTranslator> RelayTranslator::make(const std::optional<QString>& baseURL,
                                                     const std::optional<QString>& device, const QString& client,
                                                     QNetworkAccessManager* session) {
    const auto base = RelayEndpoint::baseFrom(baseURL);
    if (!base || !device || device->isEmpty()) return std::nullopt;
    RelayTranslator translator;
    translator.endpoint = RelayEndpoint::endpoint(*base, RelayEndpoint::kTranslate);
    translator.device = *device;
    translator.client = client;
    translator.session = session;
    return translator;
}

double RelayTranslator::timeoutInterval(const OnlineRequest& request) {
    // Tested first, so a screen request gets 12 whatever its other flags or length. Below, the
    // back-translation cap of 9 is reached at e = 3 (3 + 6), the other cap of 30 at e = 12 (6 +
    // 24).
    if (request.isScreen) return 12;
    const double e = OnlineLimits::lengthExtra(request);
    if (request.isBack) return std::min(9.0, 3 + 2 * e);
    return std::min(30.0, 6 + 2 * e);
}

QJsonObject RelayTranslator::body(const OnlineRequest& request) {
    const QString kind = request.kind();
    // The order of the texts matters: the reply has no keys, so a translation belongs to the text
    // at the same index. A missing source goes out as an explicit null, so the key is present
    // either way.
    QJsonObject object{
        {QStringLiteral("texts"), QJsonArray::fromStringList(request.texts)},
        {QStringLiteral("from"), request.from ? QJsonValue(*request.from) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("to"), request.to},
        {QStringLiteral("kind"), kind},
    };
    // The chat tone is expressed by leaving the key out, and kinds other than "bar" carry no tone
    // at all.
    if (kind == QStringLiteral("bar") && request.tone != Tone::chat)
        object.insert(QStringLiteral("tone"), ToneNames::name(request.tone));
    if (kind != QStringLiteral("back") && !request.terms.isEmpty()) {
        QJsonArray terms;
        for (const GlossaryPair& pair : request.terms)
            terms.append(QJsonObject{{QStringLiteral("s"), pair.s}, {QStringLiteral("t"), pair.t}});
        object.insert(QStringLiteral("terms"), terms);
    }
    return object;
}

RelayTranslator::HttpRequest RelayTranslator::urlRequest(const OnlineRequest& request) const {
    HttpRequest http;
    http.request.setUrl(endpoint);
    http.request.setRawHeader(QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json"));
    http.request.setRawHeader(kDeviceHeader, device.toUtf8());
    http.request.setRawHeader(kClientHeader, client.toUtf8());
    http.body = QJsonDocument(body(request)).toJson(QJsonDocument::Compact);
    // The deadline travels beside the request rather than inside it, because send passes it to
    // RelayHttp::perform as an argument of its own.
    http.timeout = timeoutInterval(request);
    return http;
}

OnlineFailure RelayTranslator::failure(int status, const std::optional<QJsonObject>& reply) {
    std::optional<QString> code;
    if (reply) {
        const QJsonValue error = reply->value(QStringLiteral("error"));
        if (error.isString()) code = error.toString();
    }
    // True only when the reply was an object with a string "error". That is why the 429 branch may
    // dereference reply once a code has matched.
    auto is = [&](const char* text) { return code && *code == QLatin1String(text); };
    switch (status) {
    case 429:
        if (is("device_daily_limit")) {
            const QJsonValue reduced = reply->value(QStringLiteral("reduced"));
            // Only a JSON true selects the month limit; a missing field, a number or the string
            // "true" gives the daily limit.
            return reduced.isBool() && reduced.toBool() ? OnlineFailure::monthLimit : OnlineFailure::dailyLimit;
        }
        return OnlineFailure::busy;
    case 413: return OnlineFailure::tooLong;
    case 502: return is("bad_output") ? OnlineFailure::badOutput : OnlineFailure::busy;
    case 503: return is("service_paused") ? OnlineFailure::serviceQuota : OnlineFailure::busy;
    // The remaining 5xx statuses, such as 500 or 504, count as busy; anything else, such as 404 or
    // a status of 0, becomes other.
    default: return status >= 500 && status <= 599 ? OnlineFailure::busy : OnlineFailure::other;
    }
}

OnlineResult RelayTranslator::parse(const QByteArray& data, int status, const OnlineRequest& request) {
    const std::optional<QJsonObject> reply = RelayJson::object(data);
    // The status is judged before the body, since an error reply may hold no JSON and is then
    // classified by its status alone.
    if (status != 200) throw OnlineError(failure(status, reply));
    if (!reply) throw OnlineError(OnlineFailure::badOutput);

    const QJsonValue t = reply->value(QStringLiteral("t"));
    if (!t.isArray()) throw OnlineError(OnlineFailure::badOutput);
    const QJsonArray array = t.toArray();
    // Position is the only link between texts and translations, so two translations for three
    // texts cannot be assigned and the whole reply is refused.
    if (array.size() != request.texts.size()) throw OnlineError(OnlineFailure::badOutput);
    OnlineResult result;
    result.translations.reserve(array.size());
    for (const QJsonValue& value : array) {
        if (!value.isString()) throw OnlineError(OnlineFailure::badOutput);
        result.translations.append(value.toString());
    }

    const QJsonValue quota = reply->value(QStringLiteral("quota"));
    if (quota.isObject()) {
        const QJsonObject q = quota.toObject();
        // integer is used rather than count because negative figures are accepted here, down to
        // -kMost.
        const auto used = RelayJson::integer(q.value(QStringLiteral("used")));
        const auto limit = RelayJson::integer(q.value(QStringLiteral("limit")));
        // Figures past any real allowance are no figures: the translation
        // stands, its quota does not.
        const auto sane = [](qint64 v) { return v >= -UsageFigures::kMost && v <= UsageFigures::kMost; };
        if (used && limit && sane(*used) && sane(*limit)) {
            OnlineQuota figures{*used, *limit, false, std::nullopt};
            const QJsonValue reduced = q.value(QStringLiteral("reduced"));
            figures.reduced = reduced.isBool() && reduced.toBool();
            // The month's remainder is optional: when it is missing or out of range, used and
            // limit still stand. A negative one is stored as 0, so -5 becomes 0.
            if (const auto left = RelayJson::integer(q.value(QStringLiteral("month_left"))); left && sane(*left))
                figures.monthLeft = std::max<qint64>(0, *left);
            result.quota = figures;
        }
    }
    return result;
}

Task<OnlineResult> RelayTranslator::send(OnlineRequest request, std::optional<OnlineAttempt> attempt,
                                         CancelToken token) const {
    HttpRequest http = urlRequest(request);
    if (attempt) http.request.setRawHeader(kRequestHeader, attempt->id.toUtf8());
    // A fresh attempt gets a connection pool of its own, so that a stalled
    // connection of the first attempt cannot hold it up; the pool goes with
    // the exchange, whatever its end.
    ChatCompletions::OwnedSession own;
    // own is declared outside the branch so that the coroutine keeps a fresh manager alive across
    // the co_await; declared inside, it would be destroyed before the transfer began.
    QNetworkAccessManager* manager = session;
    if (attempt && attempt->fresh) {
        own = ChatCompletions::makeSession();
        manager = own.get();
    }
    const RelayHttp::Reply reply =
        co_await RelayHttp::perform(*manager, http.request, QByteArrayLiteral("POST"), http.body, http.timeout, token);
    // The transfer error comes before parse, because a reply without a response has status 0 and
    // would be reported as other instead of its real cause.
    if (reply.error) {
        // A transfer cancelled from outside (the session closing at exit)
        // is a plain cancellation, like one through the token.
        if (reply.error->domain == kURLErrorDomain && reply.error->code == URLErrorCode::cancelled) throw Cancelled();
        throw OnlineError(ChatCompletions::failure(*reply.error));
    }
    // An oversized body is not read at all: a 200 reply is then unusable,
    // and an error reply is judged by its status alone.
    co_return parse(reply.oversized ? QByteArray() : reply.body, reply.status, request);
}
