#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// One day of the relay's usage history: a UTC date "yyyy-MM-dd" and the
// characters used that day.
struct UsageDay {
    QString day;
    qint64 used = 0;
    bool operator==(const UsageDay&) const = default;

    QJsonObject toJson() const;
    static std::optional<UsageDay> fromJson(const QJsonValue& value);
};

// The relay's answer to the usage call.
struct UsageReply {
    struct Day {
        qint64 used = 0;
        qint64 limit = 0;
        bool operator==(const Day&) const = default;
    };
    struct Month {
        qint64 used = 0;
        qint64 limit = 0;
        qint64 left = 0;
        bool operator==(const Month&) const = default;
    };

    Day day;
    std::optional<Month> month;
    std::optional<bool> reduced;
    std::optional<QList<UsageDay>> history; // oldest first; the last is today

    bool operator==(const UsageReply&) const = default;

    // Strict decoding: "day" with "used" and "limit" is required; "month"
    // needs all of "used", "limit" and "left"; a value of the wrong type
    // anywhere gives nothing, and so does a count that is negative or
    // absurdly large (UsageFigures::plausible). A key holding null counts as
    // absent.
    static std::optional<UsageReply> fromJson(const QByteArray& body);
    QJsonObject toJson() const;
};
