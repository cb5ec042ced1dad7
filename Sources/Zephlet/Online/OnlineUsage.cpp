/*
 * Keeps today's character counts in memory, mirrors them to the settings store and decides whether
 * more may be sent. canSpend(), spend() and monthUsedUp() call refresh() first, so counts stored
 * under another local day are dropped before use. The relay's figures are held in memory only, and
 * the limit checks read them through current(), which hides a stale record; without one, the daily
 * allowance applies.
 */
#include "Zephlet/Online/OnlineUsage.h"

#include "Platform/Platform.h"
#include "Zephlet/Core/Defaults.h"
#include "Zephlet/Online/UsageFigures.h"

namespace {
const QString kDayKey = QStringLiteral("onlineUsageDay");
const QString kCharsKey = QStringLiteral("onlineUsageChars");
const QString kWatchKey = QStringLiteral("onlineUsageWatchChars");
} // namespace

OnlineUsage::OnlineUsage(Defaults& defaults, std::function<QDateTime()> now, std::function<qint64()> daily,
                         QObject* parent)
    : QObject(parent), m_defaults(defaults), m_now(std::move(now)), m_daily(std::move(daily)) {
    // Must come before refresh(), which asks m_now for the day: calling an empty std::function
    // throws.
    if (!m_now) m_now = [] { return Platform::clock().now(); };
    if (!m_daily) m_daily = [] { return kDefaultDaily; };
    refresh();
}

QString OnlineUsage::utcMonth(const QDateTime& date) {
    const QDate d = date.toUTC().date();
    return QString::asprintf("%04d-%02d", d.year(), d.month());
}

QString OnlineUsage::utcDay(const QDateTime& date) {
    const QDate d = date.toUTC().date();
    return QString::asprintf("%04d-%02d-%02d", d.year(), d.month(), d.day());
}

QString OnlineUsage::localDay(const QDateTime& date) {
    const QDate d = date.toLocalTime().date();
    return QString::asprintf("%04d-%02d-%02d", d.year(), d.month(), d.day());
}

void OnlineUsage::setUsedToday(qint64 used) {
    if (used == m_usedToday) return;
    m_usedToday = used;
    Q_EMIT usedTodayChanged(used);
}

void OnlineUsage::setServer(Server server) {
    m_server = std::move(server);
    Q_EMIT serverChanged();
}

void OnlineUsage::refresh() {
    // A missing or different day counts as zero; the stored values stay as they are until spend()
    // writes.
    if (m_defaults.string(kDayKey) == today()) {
        setUsedToday(m_defaults.integer(kCharsKey).value_or(0));
        m_watchToday = m_defaults.integer(kWatchKey).value_or(0);
    } else {
        setUsedToday(0);
        m_watchToday = 0;
    }
}

std::optional<OnlineUsage::Server> OnlineUsage::current() const {
    // A change of the daily allowance also retires the record, even within the same day.
    if (!m_server || m_server->day != today() || m_server->tier != m_daily()) return std::nullopt;
    return m_server;
}

std::optional<qint64> OnlineUsage::todayLeft() const {
    const auto record = current();
    if (!record) return std::nullopt;
    if (record->usedUp) return 0;
    return std::max<qint64>(0, UsageFigures::subtract(record->limit, m_usedToday));
}

std::optional<qint64> OnlineUsage::monthLeft() const {
    const auto record = current();
    // A local day can span two UTC months: at UTC+8, a record taken at 07:00 on 1 May belongs to
    // April and stops counting here at 08:00.
    if (!record || record->month != utcMonth(m_now())) return std::nullopt;
    if (record->usedUp) return 0;
    return record->monthLeft;
}

bool OnlineUsage::usedUpToday() const {
    const auto record = current();
    return record && record->usedUp && record->utcDay == utcDay(m_now());
}

bool OnlineUsage::canSpend(qint64 n, bool forWatch) {
    refresh();
    if (usedUpToday()) return false;
    const auto record = current();
    const qint64 limit = record ? record->limit : m_daily();
    // The stored counts come from the settings file: sums saturate.
    if (UsageFigures::add(m_usedToday, n) > limit) return false;
    // With a limit of 300,000 the watch may reach 200,000: at 199,000, a batch of 1,500 is refused
    // even if the day's total has room.
    return !forWatch || UsageFigures::add(m_watchToday, n) <= UsageFigures::twice(limit) / 3;
}

void OnlineUsage::spend(qint64 n, bool forWatch, const std::optional<OnlineQuota>& quota) {
    refresh();
    qint64 used = UsageFigures::add(m_usedToday, n);
    // The relay's count wins even when it is lower than the local sum. The watch's share is always
    // added up locally.
    if (quota && quota->limit > 0 && quota->used >= 0) used = quota->used;
    setUsedToday(used);
    if (forWatch) m_watchToday = UsageFigures::add(m_watchToday, n);
    // The day is stored with the counts, since refresh() ignores counts under any other day.
    m_defaults.setString(kDayKey, today());
    m_defaults.setInteger(kCharsKey, m_usedToday);
    m_defaults.setInteger(kWatchKey, m_watchToday);
    // The new record has usedUp false, so a reply with a positive limit lifts the block set by
    // monthUsedUp().
    if (quota && quota->limit > 0)
        setServer(Server{today(), m_daily(), quota->limit, quota->reduced, quota->monthLeft, false, utcMonth(m_now()),
                         utcDay(m_now())});
}

void OnlineUsage::monthUsedUp() {
    refresh();
    const auto record = current();
    // Keeps the last known limit, but usedUp makes canSpend() refuse even zero characters while
    // the record is current and its UTC day lasts.
    setServer(Server{today(), m_daily(), record ? record->limit : m_daily(), record ? record->reduced : false, 0, true,
                     utcMonth(m_now()), utcDay(m_now())});
}
