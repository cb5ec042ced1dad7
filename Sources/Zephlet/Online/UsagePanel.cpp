/*
 * Shows online usage as a row of statistics above a bar chart of daily use, with a colour legend
 * when there are reduced days and a footnote when one is given. Panel and chart work from a
 * snapshot taken at construction. UsagePanel's static functions hold the arithmetic for scale,
 * ticks and labels, and the chart calls them again on each paint. There axisTop sets the scale
 * first, axisValues divides it, and grid, bars and limit line share one mapping from value to
 * height. Right-to-left layouts mirror the statistics and the chart.
 */
#include "Zephlet/Online/UsagePanel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QTimeZone>
#include <QVBoxLayout>

#include <cmath>
#include <limits>
#include <memory>
#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/numberformatter.h>
#include <unicode/timezone.h>

#include "Zephlet/Core/Localized.h"
#include "Zephlet/Core/UILanguage.h"
#include "Zephlet/Online/OnlineLimits.h"
#include "Zephlet/Online/UsageFigures.h"
#include "Zephlet/Views/Appearance.h"

namespace {

constexpr int kChartHeight = 84;
constexpr int kLabelGap = 3; // plot to day labels
constexpr int kAxisGap = 6;  // plot to value labels
constexpr double kBarFill = 0.62;

icu::Locale icuLocale(const QLocale& locale) {
    // ICU calls do nothing when handed a failed status, so it must start at U_ZERO_ERROR. A tag
    // that ICU rejects falls back to the root locale, and formatting still works.
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale out = icu::Locale::forLanguageTag(locale.bcp47Name().toStdString(), status);
    return U_SUCCESS(status) ? out : icu::Locale::getRoot();
}

QString fromIcu(const icu::UnicodeString& text) {
    // Both sides are UTF-16, so the code units need no conversion. The QString makes its own copy
    // and may outlive the ICU string.
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

QLabel* plainLabel(const QString& text, Appearance::TextStyle style, bool secondary, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    // Without this, QLabel guesses the format and would render text that looks like markup as rich
    // text.
    label->setTextFormat(Qt::PlainText);
    label->setFont(Appearance::font(style, label->font()));
    if (secondary) label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

// The statistics side by side, top-aligned, 28 apart; stacked when they do
// not fit the width side by side (long figures in a narrow window).
class StatsRow final : public QWidget {
public:
    explicit StatsRow(QWidget* parent) : QWidget(parent) {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        // Makes a parent layout ask heightForWidth, without which the row would not be given the
        // extra height it needs when stacked.
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    void add(QWidget* stat) {
        // The row takes over the widget as its child. Nothing is placed here but in resizeEvent,
        // so statistics are to be added before the row gets its size.
        stat->setParent(this);
        m_stats.append(stat);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override {
        int height = 0;
        if (fits(width)) {
            for (QWidget* w : m_stats)
                height = std::max(height, w->sizeHint().height());
            return height;
        }
        for (QWidget* w : m_stats)
            height += w->sizeHint().height();
        // Two statistics 40 high take 40 side by side and 40 + 40 + 8 = 88 stacked. The max keeps
        // an empty row from counting a negative gap.
        return height + kStack * int(std::max<qsizetype>(0, m_stats.size() - 1));
    }
    QSize sizeHint() const override { return QSize(rowWidth(), heightForWidth(rowWidth())); }
    QSize minimumSizeHint() const override {
        // The minimum is the widest single statistic, not the whole row, so that the window can
        // shrink far enough for stacking to happen.
        int width = 0;
        for (QWidget* w : m_stats)
            width = std::max(width, w->sizeHint().width());
        return QSize(width, heightForWidth(width));
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        const bool row = fits(width());
        int x = 0, y = 0;
        for (QWidget* w : m_stats) {
            const QSize hint = w->sizeHint();
            // Placed as if left to right; visualRect then mirrors the rectangle within the row for
            // a right-to-left layout. A stacked statistic gets the full width.
            const QRect logical(x, y, row ? hint.width() : width(), hint.height());
            w->setGeometry(QStyle::visualRect(layoutDirection(), rect(), logical));
            if (row)
                x += hint.width() + kSpacing;
            else
                y += hint.height() + kStack;
        }
    }

private:
    static constexpr int kSpacing = 28;
    static constexpr int kStack = 8;
    int rowWidth() const {
        int width = 0;
        for (QWidget* w : m_stats)
            width += w->sizeHint().width();
        // Widths of 100 and 120 need 100 + 120 + 28 = 248: at 248 they stand side by side, at 247
        // they are stacked.
        return width + kSpacing * int(std::max<qsizetype>(0, m_stats.size() - 1));
    }
    bool fits(int width) const { return rowWidth() <= width; }
    QList<QWidget*> m_stats;
};

// An 8 × 8 swatch and its caption.
QWidget* legend(const QColor& color, const QString& text, QWidget* parent) {
    class Swatch final : public QWidget {
    public:
        Swatch(QColor c, QWidget* p) : QWidget(p), m_color(c) { setFixedSize(8, 8); }

    protected:
        void paintEvent(QPaintEvent*) override {
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            QPainterPath path;
            path.addRoundedRect(QRectF(0, 0, 8, 8), 2, 2);
            p.fillPath(path, m_color);
        }

    private:
        QColor m_color;
    };
    auto* entry = new QWidget(parent);
    auto* row = new QHBoxLayout(entry);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(5);
    row->addWidget(new Swatch(color, entry), 0, Qt::AlignVCenter);
    row->addWidget(plainLabel(text, Appearance::TextStyle::caption, true, entry), 0, Qt::AlignVCenter);
    return entry;
}

} // namespace

// Texts

QString UsagePanel::todayText() { return tr_("Online", "usage.today", "今天"); }

QString UsagePanel::emptyText() { return tr_("Online", "usage.empty", "最近 30 天还没用过联网翻译"); }

// Pure parts

QList<int> UsagePanel::tickDays(int historyCount) {
    QList<int> ticks;
    // Counts back from the newest day in weeks, so the last tick falls on today: 30 days give 1,
    // 8, 15, 22 and 29. No history gives no ticks.
    for (int i = historyCount - 1; i >= 0; i -= 7)
        ticks.prepend(i);
    return ticks;
}

UsagePanel::Anchor UsagePanel::labelAnchor(int index, const QList<int>& ticks) {
    // The last tick is tested before the first, so a lone tick, which is both, is anchored at its
    // trailing side.
    if (!ticks.isEmpty() && index == ticks.last()) return Anchor::topTrailing;
    if (!ticks.isEmpty() && index == ticks.first()) return Anchor::topLeading;
    return Anchor::topCenter;
}

std::optional<QDate> UsagePanel::dayParser(const QString& text) {
    if (text.size() != 10) return std::nullopt;
    const QDate date = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
    // Ten characters of the right shape can still name no day: 2023-02-30 is refused here.
    if (!date.isValid()) return std::nullopt;
    return date;
}

QString UsagePanel::dayLabel(const QList<UsageDay>& history, int index, const QLocale& locale) {
    if (index < 0 || index >= history.size()) return {};
    // Today is recognised by its place at the end of the history, not by the clock. A day that
    // cannot be parsed or formatted is shown as its raw text.
    if (index == history.size() - 1) return todayText();
    const QString& text = history.at(index).day;
    const std::optional<QDate> date = dayParser(text);
    if (!date) return text;
    UErrorCode status = U_ZERO_ERROR;
    // A skeleton names the wanted fields and leaves their order to the locale, such as "Mar 1" or
    // "1 Mar".
    std::unique_ptr<icu::DateFormat> format(
        icu::DateFormat::createInstanceForSkeleton(icu::UnicodeString(u"MMMd"), icuLocale(locale), status));
    if (U_FAILURE(status) || !format) return text;
    // The formatter must use the same zone as the midnight below. In a zone five hours behind UTC,
    // midnight on 1 March would print as the last day of February. The format takes ownership of
    // the zone.
    format->adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString(u"UTC")));
    const QDateTime midnight(*date, QTime(0, 0), QTimeZone::utc());
    icu::UnicodeString out;
    format->format(UDate(midnight.toMSecsSinceEpoch()), out);
    return fromIcu(out);
}

QString UsagePanel::amount(qint64 count, const QLocale& locale) {
    return tr_("Online", "usage.chars", "%1字").arg(OnlineLimits::charCount(count, locale.bcp47Name()));
}

QString UsagePanel::compact(qint64 value, const QLocale& locale) {
    UErrorCode status = U_ZERO_ERROR;
    const auto formatted = icu::number::NumberFormatter::withLocale(icuLocale(locale))
                               .notation(icu::number::Notation::compactShort())
                               .formatInt(value, status);
    // One check after both calls is enough, since ICU passes an earlier failure along in status.
    // The fallback writes the number in full instead of a short form such as "12K".
    const icu::UnicodeString text = formatted.toString(status);
    if (U_FAILURE(status)) return locale.toString(value);
    return fromIcu(text);
}

namespace {
// A round step (1, 2 or 5 times a power of ten) that splits `range` into
// about `parts`.
qint64 niceStep(qint64 range, int parts) {
    // The range must be positive for the logarithm. For 1000 in 3 parts, raw is 333.3, magnitude
    // 100 and fraction 3.33, so the step is 500. A range of 1 gives 0.5, which rounds to 1. The
    // result is at least 1, so axisTop can divide by it and the loop in axisValues advances.
    const double raw = double(range) / parts;
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    const double fraction = raw / magnitude;
    const double nice = fraction <= 1 ? 1 : fraction <= 2 ? 2 : fraction <= 5 ? 5 : 10;
    return std::max<qint64>(1, qint64(std::llround(nice * magnitude)));
}
} // namespace

qint64 UsagePanel::axisTop(const UsageSnapshot& snapshot) {
    const qint64 largest = snapshot.largestDay();
    // With a limit line the top is exact, not rounded: a limit of 20000 and a largest day of 5000
    // give 20000. This relies on showsLimitLine being true only when chartLimit is set.
    if (snapshot.showsLimitLine()) return std::max(*snapshot.chartLimit, largest);
    if (largest <= 0) return 0;
    // A largest day of 1200 gives a step of 500, then 2 whole steps plus 1 for the remainder, and
    // so a top of 1500.
    const qint64 step = niceStep(largest, 3);
    // Rounded up to a whole step; held at the largest day when that would
    // pass the 64-bit range.
    const qint64 steps = largest / step + (largest % step != 0 ? 1 : 0);
    qint64 top = 0;
    if (__builtin_mul_overflow(steps, step, &top)) return largest;
    return top;
}

QList<qint64> UsagePanel::axisValues(qint64 top) {
    if (top <= 0) return {};
    const qint64 step = niceStep(top, 3);
    QList<qint64> values;
    // A top of 1500 gives 0, 500, 1000 and 1500. A top that is no multiple of its step, such as
    // 1200, ends below it, at 1000.
    for (qint64 v = 0; v <= top; v = UsageFigures::add(v, step)) {
        values.append(v);
        // add saturates, so at the largest value v would stop growing while still passing the
        // loop's test; the break ends the loop.
        if (v == std::numeric_limits<qint64>::max()) break;
    }
    return values;
}

// The view

UsagePanel::UsagePanel(const UsageSnapshot& snapshot, const std::optional<QString>& footnote, QWidget* parent)
    : QWidget(parent), m_snapshot(snapshot), m_chart(new UsageChart(snapshot, this)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    auto* stats = new StatsRow(this);
    // The daily remainder is worked out here and held at 0, so 1200 used of 1000 shows 0 left
    // rather than -200. The month brings its own remainder.
    stats->add(stat(todayText(), snapshot.today, snapshot.dailyLimit,
                    std::max<qint64>(0, snapshot.dailyLimit - snapshot.today)));
    if (snapshot.month)
        stats->add(stat(tr_("Online", "usage.month", "本月"), snapshot.month->used, snapshot.month->limit,
                        snapshot.month->left));
    column->addWidget(stats);
    column->addWidget(m_chart);

    // The legend explains the second bar colour, so it is left out when no day could be drawn in
    // it. The stretches on both sides centre it.
    if (!snapshot.reducedDays().isEmpty()) {
        auto* legends = new QHBoxLayout;
        legends->setSpacing(14);
        legends->addStretch(1);
        legends->addWidget(
            legend(Appearance::accent(palette()), tr_("Online", "usage.legend.quota", "额度用量"), this));
        legends->addWidget(legend(Appearance::orange(palette()), tr_("Online", "usage.legend.over", "超额用量"), this));
        legends->addStretch(1);
        column->addLayout(legends);
    }
    if (footnote) {
        QLabel* note = plainLabel(*footnote, Appearance::TextStyle::caption, true, this);
        note->setWordWrap(true);
        column->addWidget(note);
    }
}

QWidget* UsagePanel::stat(const QString& title, qint64 used, qint64 limit, qint64 left) {
    const QLocale& locale = UILanguage::locale();
    auto* box = new QWidget(this);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(1);
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    QLabel* name = plainLabel(title, Appearance::TextStyle::callout, true, box);
    QLabel* figure = plainLabel(amount(used, locale), Appearance::TextStyle::title3, false, box);
    QFont semibold = figure->font();
    semibold.setWeight(QFont::DemiBold);
    figure->setFont(semibold);
    // Baseline alignment lets the small title and the larger figure stand on one line of text.
    row->addWidget(name, 0, Qt::AlignBaseline);
    row->addWidget(figure, 0, Qt::AlignBaseline);
    row->addStretch(1);
    column->addLayout(row);
    // Passing both amounts to one arg call fills the two places in a single pass, so nothing
    // inside the first amount can be taken for a place marker.
    column->addWidget(
        plainLabel(tr_("Online", "usage.ofLimit", "共 %1，还剩 %2").arg(amount(limit, locale), amount(left, locale)),
                   Appearance::TextStyle::caption, true, box));
    return box;
}

// The chart

UsageChart::UsageChart(const UsageSnapshot& snapshot, QWidget* parent)
    : QWidget(parent), m_snapshot(snapshot), m_reduced(snapshot.reducedDays()) {
    setFixedHeight(kChartHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize UsageChart::sizeHint() const { return QSize(360, kChartHeight); }

QSize UsageChart::minimumSizeHint() const { return QSize(160, kChartHeight); }

void UsageChart::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QLocale& locale = UILanguage::locale();
    const QPalette& pal = palette();
    const QList<UsageDay>& days = m_snapshot.history;
    const bool rtl = layoutDirection() == Qt::RightToLeft;

    const QFont small = Appearance::font(Appearance::TextStyle::caption, font());
    const QFontMetricsF metrics(small);
    p.setFont(small);

    // The scale comes before the geometry, because the widest value label decides how much width
    // is left for the plot.
    const qint64 top = UsagePanel::axisTop(m_snapshot);
    const QList<qint64> values = UsagePanel::axisValues(top);
    double axisWidth = 0;
    for (qint64 v : values)
        axisWidth = std::max(axisWidth, metrics.horizontalAdvance(UsagePanel::compact(v, locale)));
    const double axisSpace = values.isEmpty() ? 0 : axisWidth + kAxisGap;
    // Day labels take their height below the plot. Half a text height is also kept free above it,
    // because the topmost value label is centred on its grid line and would otherwise be cut off.
    const double labelSpace = metrics.height() + kLabelGap;
    // The plot, with the value axis on the trailing side.
    QRectF plot(rtl ? axisSpace : 0, metrics.height() / 2, width() - axisSpace,
                height() - labelSpace - metrics.height() / 2);
    auto yOf = [&](qint64 v) {
        // With a top of 1500 and a plot 60 high, 500 lies 20 above the bottom. A top of 0 maps
        // everything to the bottom instead of dividing by zero.
        return top > 0 ? plot.bottom() - plot.height() * double(v) / double(top) : plot.bottom();
    };

    // Grid lines and value labels.
    const QColor faint = Appearance::primary(pal, 0.1);
    const QColor secondary = Appearance::secondary(pal);
    for (qint64 v : values) {
        // The half pixel centres a line of width 1 on a pixel row; on a whole coordinate,
        // antialiasing would spread it over two rows.
        const double y = std::round(yOf(v)) + 0.5;
        p.setPen(QPen(faint, 1));
        p.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        p.setPen(secondary);
        const QString text = UsagePanel::compact(v, locale);
        const QRectF box(rtl ? 0 : plot.right() + kAxisGap, y - metrics.height() / 2, axisWidth, metrics.height());
        p.drawText(box, int(rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter, text);
    }

    // Bars, oldest first (from the leading side).
    const int n = int(days.size());
    const double band = n > 0 ? plot.width() / n : 0;
    auto centreOf = [&](int i) {
        const double logical = plot.left() + band * (i + 0.5);
        // Mirrors the centre within the plot: with 30 days between 0 and 300, day 0 is centred at
        // 5, or at 295 from right to left.
        return rtl ? plot.left() + plot.right() - logical : logical;
    };
    for (int i = 0; i < n; ++i) {
        if (days.at(i).used <= 0 || top <= 0) continue;
        const double barWidth = std::max(1.0, band * kBarFill);
        // Held at the top so that a bar cannot rise out of the plot.
        const double y = yOf(std::min(days.at(i).used, top));
        const QRectF bar(centreOf(i) - barWidth / 2, y, barWidth, plot.bottom() - y);
        QPainterPath path;
        // At most half the shorter side, so a bar 1 high gets a radius of 0.5 instead of 2.
        const double radius = std::min(2.0, std::min(bar.width(), bar.height()) / 2);
        path.addRoundedRect(bar, radius, radius);
        p.fillPath(path, m_reduced.contains(days.at(i).day) ? Appearance::orange(pal) : Appearance::accent(pal));
    }

    // The daily allowance.
    if (m_snapshot.showsLimitLine()) {
        // Drawn after the bars so that the line stays visible across them. Dash lengths count in
        // pen widths, here 3 on and 3 off.
        QPen dashed(secondary, 1);
        dashed.setDashPattern({3, 3});
        p.setPen(dashed);
        const double y = std::round(yOf(*m_snapshot.chartLimit)) + 0.5;
        p.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
    }

    // Day labels at the ticks.
    const QList<int> ticks = UsagePanel::tickDays(n);
    p.setPen(secondary);
    for (int i : ticks) {
        const QString text = UsagePanel::dayLabel(days, i, locale);
        const double w = metrics.horizontalAdvance(text) + 1;
        const double x = centreOf(i);
        double left = x - w / 2;
        // Labels at the ends grow inwards from the centre of their bar. With the centre at 295 and
        // a width of 40, the trailing label covers 255 to 295; centred, it would reach 315, past a
        // plot that ends at 300. Right to left swaps the two sides.
        switch (UsagePanel::labelAnchor(i, ticks)) {
        case UsagePanel::Anchor::topLeading: left = rtl ? x - w : x; break;
        case UsagePanel::Anchor::topTrailing: left = rtl ? x : x - w; break;
        case UsagePanel::Anchor::topCenter: break;
        }
        p.drawText(QRectF(left, plot.bottom() + kLabelGap, w, metrics.height()), Qt::AlignCenter | Qt::TextSingleLine,
                   text);
    }

    // Painted last, over any grid and limit line, which can still appear when no day has use.
    if (!m_snapshot.hasUse()) {
        p.setPen(secondary);
        p.drawText(plot, Qt::AlignCenter | Qt::TextWordWrap, UsagePanel::emptyText());
    }
}
