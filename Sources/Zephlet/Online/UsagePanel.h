#pragma once

#include <QDate>
#include <QLocale>
#include <QString>
#include <QWidget>

#include <optional>

#include "Zephlet/Online/UsageSnapshot.h"

class UsageChart;

// The usage figures: today's characters against today's allowance, the
// month's against the month's, the recent days as a bar chart with the
// daily allowance as a dashed line, and a legend when some days went over
// the monthly allowance. Built from a snapshot; the window that shows it
// supplies the footnote.
class UsagePanel final : public QWidget {
public:
    UsagePanel(const UsageSnapshot& snapshot, const std::optional<QString>& footnote, QWidget* parent = nullptr);

    const UsageSnapshot& snapshot() const { return m_snapshot; }
    UsageChart* chart() const { return m_chart; }

    // Where a day's label hangs from its tick.
    enum class Anchor { topLeading, topCenter, topTrailing };

    // The history indices that carry a label: from today backwards in steps
    // of 7 days, oldest first. Today always has one.
    static QList<int> tickDays(int historyCount);
    // The last tick hangs to the leading side of its bar, the first to the
    // trailing side, the others centred; a single tick counts as the last.
    static Anchor labelAnchor(int index, const QList<int>& ticks);
    // The label of a history day: "今天" for the last; else the abbreviated
    // month and day in the locale (UTC), or the text unchanged when it is
    // no "yyyy-MM-dd" date.
    static QString dayLabel(const QList<UsageDay>& history, int index, const QLocale& locale);
    // The day texts' parser: Gregorian "yyyy-MM-dd", UTC.
    static std::optional<QDate> dayParser(const QString& text);

    // A count of characters as shown: "1.2万字", "12,000 characters".
    static QString amount(qint64 count, const QLocale& locale);
    // An axis value in compact notation ("12K", "1.2万").
    static QString compact(qint64 value, const QLocale& locale);
    // The top of the y scale: with the limit line, the larger of the limit
    // and the largest day; else a round value just above the largest day.
    static qint64 axisTop(const UsageSnapshot& snapshot);
    // About three round values from 0 up to `top` (none when top is 0).
    static QList<qint64> axisValues(qint64 top);

    // The panel's texts.
    static QString todayText();
    static QString emptyText();

private:
    QWidget* stat(const QString& title, qint64 used, qint64 limit, qint64 left);

    UsageSnapshot m_snapshot;
    UsageChart* m_chart;
};

// The bar chart of the recent days, 84 points high.
class UsageChart final : public QWidget {
public:
    explicit UsageChart(const UsageSnapshot& snapshot, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    UsageSnapshot m_snapshot;
    QSet<QString> m_reduced;
};
