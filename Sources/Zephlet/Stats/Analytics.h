#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QNetworkRequest>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>
#include <utility>
#include <variant>

#include "Foundation/Async.h"
#include "Foundation/Errors.h"
#include "Foundation/Scheduler.h"

class Defaults;
class SerialQueue;

// Opt-in daily usage counters, fed by every Log::event call, sent to the
// relay's "v1/stats" endpoint one request per past day. Only feature names,
// outcomes, duration buckets and counts leave the machine.
//
// Counting, choosing days, removing sent days and discarding all run on the
// serial queue "zephlet.analytics"; note() only maps the event on the
// caller's thread. start() and the upload passes run on the main thread.
class Analytics {
public:
    // One counted use of a feature.
    struct Hit {
        QString feature;
        bool ok = true;
        std::optional<qint64> ms;
        bool operator==(const Hit&) const = default;
    };

    // One day's report: a random identifier made with the day's first
    // count, and the counts by counter key ("bar_fill|1|0.3-1s").
    struct Day {
        QString rid;
        QMap<QString, qint64> counts;
        bool operator==(const Day&) const = default;
        // {"rid": string, "counts": {key: integer}}; both required.
        QJsonObject toJson() const;
        static std::optional<Day> fromJson(const QJsonValue& value);
    };
    // By day text ("2025-01-31"), which sorts in date order.
    using Days = QMap<QString, Day>;

    // What came back: the HTTP status, 0 when the reply was not HTTP.
    struct Reply {
        int status = 0;
    };
    using SendResult = std::variant<Reply, DomainError>;
    // Performs one POST on the main thread. The request's transfer time-out
    // is enforced on the platform scheduler.
    using Send = std::function<Task<SendResult>(QNetworkRequest request, QByteArray body)>;

    static constexpr qint64 kMaxCount = 10'000;
    static constexpr double kFirstUploadDelay = 60;
    static constexpr double kUploadInterval = 3600;
    static constexpr qint64 kKeepSeconds = 2'592'000; // 30 days
    static constexpr int kRequestTimeoutMs = 15'000;

    Analytics(Defaults& defaults, std::optional<QUrl> endpoint, bool active, bool uploadsToday, QString edition,
              QString version, int os, Send send);
    // Waits for this instance's queued work and stops its timers.
    ~Analytics();
    Analytics(const Analytics&) = delete;
    Analytics& operator=(const Analytics&) = delete;

    // Over the standard store, the packaged relay URL, edition "website"
    // and the running program's version; sends with the network.
    static Analytics& shared();

    // Counts the log's events and drops the gathered days when the user
    // opts out: hooks the statistics into the log and the settings store,
    // which know nothing of them. Call once at start-up, before the first
    // event.
    static void connectToCore();

    // The statistics URL for a relay base URL: base + "v1/stats". Nothing
    // when the base is missing, empty or not a URL, and when it is not
    // HTTPS (plain HTTP is accepted for loopback hosts only); `refusal`
    // then says why, when the base was given but refused.
    static std::optional<QUrl> endpoint(const std::optional<QString>& relayURL, QString* refusal = nullptr);

    bool isAvailable() const { return m_endpoint.has_value(); }
    const std::optional<QUrl>& endpointURL() const { return m_endpoint; }

    // Starts counting, an upload pass 60 s later and one every hour.
    void start();
    // Counts one event; returns at once.
    void note(const QString& name, const QMap<QString, QString>& fields, const QDateTime& at);
    // One upload pass at `now`.
    Task<void> upload(QDateTime now);

    // The use an event counts as, or nothing.
    static std::optional<Hit> hit(const QString& name, const QMap<QString, QString>& fields);
    static QString msBucket(std::optional<qint64> ms);
    // The local calendar day, "yyyy-MM-dd".
    static QString dayString(const QDateTime& at);
    static QString counterKey(const Hit& hit);
    // Removes the stored counters, on the statistics queue, and waits.
    static void discard(Defaults& defaults);

    // The stored days; an undecodable store reads as empty. Queue only.
    Days load() const;
    // Saves the days; an empty map removes the key. Queue only.
    void save(const Days& days);

    // The request body for a day: sorted keys at every level.
    QByteArray requestBody(const QString& dayText, const Day& day) const;
    // The POST request for the endpoint.
    QNetworkRequest request() const;

    // Sends with a network access manager of the main thread.
    static Send networkSend();
    static SerialQueue& queue();

private:
    bool switchOn() const;
    void count(const Hit& hit, const QDateTime& at);
    void startUpload();

    Defaults& m_defaults;
    const std::optional<QUrl> m_endpoint;
    const QString m_edition;
    const QString m_version;
    const int m_os;
    const Send m_send;
    const bool m_uploadsToday;
    bool m_active; // queue only
    QString m_refusal;
    Platform::TimerHandle m_firstUpload;
    Platform::TimerHandle m_hourly;
};
