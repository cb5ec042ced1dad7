/*
 * Derives what the usage panel draws from a decoded reply. make() copies the figures and puts the
 * live count in the last bar; the other methods compute from that copy alone. They rely on the
 * history being oldest first.
 */
#include "Zephlet/Online/UsageSnapshot.h"

#include <algorithm>

#include "Zephlet/Online/UsageFigures.h"

std::optional<UsageSnapshot> UsageSnapshot::make(const std::optional<UsageReply>& reply) {
    if (!reply || !reply->history || reply->history->isEmpty()) return std::nullopt;
    UsageSnapshot s;
    s.history = *reply->history;
    s.history.last().used = reply->day.used; // today's bar shows the live count
    s.today = reply->day.used;
    s.dailyLimit = reply->day.limit;
    s.month = reply->month;
    // An absent flag counts as not reduced.
    s.reduced = reply->reduced == true;
    s.chartLimit = reply->day.limit;
    return s;
}

QSet<QString> UsageSnapshot::reducedDays() const {
    if (!reduced || !month || history.isEmpty()) return {};
    // The first seven characters are the year and month, "yyyy-MM".
    const QString current = history.last().day.left(7);
    QList<UsageDay> days;
    qint64 sum = 0;
    for (const UsageDay& d : history) {
        if (!d.day.startsWith(current)) continue;
        days.append(d);
        sum = UsageFigures::add(sum, d.used);
    }
    // The month's use before the first day shown.
    qint64 running = std::max<qint64>(0, UsageFigures::subtract(month->used, sum));
    QSet<QString> over;
    for (const UsageDay& d : days) {
        // With 120 used, a limit of 90 and days of 30, 40 and 20, running starts at 30, then 60,
        // then 100: only the third day is over.
        if (running >= month->limit) over.insert(d.day);
        running = UsageFigures::add(running, d.used);
    }
    if (over.isEmpty()) over.insert(history.last().day);
    return over;
}

qint64 UsageSnapshot::largestDay() const {
    qint64 largest = 0;
    for (const UsageDay& d : history)
        largest = std::max(largest, d.used);
    return largest;
}

bool UsageSnapshot::showsLimitLine() const {
    if (!chartLimit) return false;
    return UsageFigures::twice(largestDay()) >= *chartLimit;
}
