#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

#include "Zephlet/Online/OnlineRequest.h"

class Defaults;

// The local meter of today's online characters (all places together, and
// of those the watch's), kept in the settings store per local day, with the
// latest usage figures the relay reported. The relay is the authority: its
// count replaces the local one, and its figures count only for the day and
// the allowance under which they were taken. Main thread.
class OnlineUsage : public QObject {
    Q_OBJECT
public:
    // The relay's figures as last taken over.
    struct Server {
        QString day;      // local "yyyy-MM-dd" when taken
        qint64 tier = 0;  // the daily allowance in force then
        qint64 limit = 0; // the relay's daily limit
        bool reduced = false;
        std::optional<qint64> monthLeft;
        bool usedUp = false; // the month is known to be used up
        QString month;       // UTC "yyyy-MM" when taken
        QString utcDay;      // UTC "yyyy-MM-dd" when taken
        bool operator==(const Server&) const = default;
    };

    static constexpr qint64 kDefaultDaily = 300'000;

    // `now` defaults to the platform clock, `daily` to 300,000 characters.
    explicit OnlineUsage(Defaults& defaults, std::function<QDateTime()> now = {}, std::function<qint64()> daily = {},
                         QObject* parent = nullptr);

    qint64 usedToday() const { return m_usedToday; }
    qint64 watchToday() const { return m_watchToday; }
    const std::optional<Server>& server() const { return m_server; }

    // Reloads today's counts (zero on a new local day).
    void refresh();
    // The server record when it belongs to today and today's allowance.
    std::optional<Server> current() const;
    // The daily allowance when the relay has reported none.
    qint64 daily() const { return m_daily(); }
    // Characters left today / this month by the relay's figures.
    std::optional<qint64> todayLeft() const;
    std::optional<qint64> monthLeft() const;

    // Whether n more characters may be sent today; a watch batch may use at
    // most two thirds of the day's limit. Once the relay said the month and
    // today's reduced allowance are used up, nothing may be sent until the
    // day ends (the local day or the relay's UTC day, whichever ends first)
    // or a reply brings new figures: no request could succeed before.
    bool canSpend(qint64 n, bool forWatch);
    // Whether the relay said the month is used up, for the day at hand.
    bool usedUpToday() const;
    // Counts n characters sent; a usable reply quota replaces the count.
    void spend(qint64 n, bool forWatch, const std::optional<OnlineQuota>& quota);
    // The relay said the month's allowance is used up.
    void monthUsedUp();

    // A date's month in UTC, "yyyy-MM".
    static QString utcMonth(const QDateTime& date);
    // A date's local day, "yyyy-MM-dd".
    static QString localDay(const QDateTime& date);
    // A date's day in UTC, "yyyy-MM-dd".
    static QString utcDay(const QDateTime& date);

Q_SIGNALS:
    void usedTodayChanged(qint64 used);
    void serverChanged();

private:
    QString today() const { return localDay(m_now()); }
    void setUsedToday(qint64 used);
    void setServer(Server server);

    Defaults& m_defaults;
    std::function<QDateTime()> m_now;
    std::function<qint64()> m_daily;
    qint64 m_usedToday = 0;
    qint64 m_watchToday = 0;
    std::optional<Server> m_server;
};
