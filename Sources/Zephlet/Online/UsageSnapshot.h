#pragma once

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

#include "Zephlet/Online/UsageReply.h"

// What the usage panel shows, made from the relay's usage reply: today's
// characters against today's allowance, the month's figures, and the
// recent days with today's bar showing the live count.
struct UsageSnapshot {
    qint64 today = 0;
    qint64 dailyLimit = 0;
    std::optional<UsageReply::Month> month;
    bool reduced = false;
    QList<UsageDay> history; // oldest first; the last is today
    std::optional<qint64> chartLimit;

    bool operator==(const UsageSnapshot&) const = default;

    // None without a reply or without history.
    static std::optional<UsageSnapshot> make(const std::optional<UsageReply>& reply);

    // The days drawn as over the monthly allowance: on the reduced
    // allowance, the days of the current month on which the month's use
    // had already reached its limit before the day began; at least the
    // last day (the relay says the device is reduced now).
    QSet<QString> reducedDays() const;
    // The dashed limit line shows once the tallest bar reaches half of it.
    bool showsLimitLine() const;
    // The largest day's use (0 without days).
    qint64 largestDay() const;
    // Whether any day of the history has use.
    bool hasUse() const { return largestDay() > 0; }
};
