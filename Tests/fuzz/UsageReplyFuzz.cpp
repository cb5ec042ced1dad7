// Feeds arbitrary usage replies of the relay through decoding, the
// snapshot the usage panel is made from, and the panel's drawing (chart,
// axis, day labels, compact numbers) into an image. Crashes, sanitizer
// reports and broken invariants abort.
#include <QImage>
#include <QJsonDocument>
#include <QLocale>
#include <QPainter>

#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "Zephlet/Online/UsagePanel.h"
#include "Zephlet/Online/UsageReply.h"
#include "Zephlet/Online/UsageSnapshot.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = (FuzzSupport::start(), true);
    (void)ready;
    const QByteArray body(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::optional<UsageReply> reply = UsageReply::fromJson(body);
    if (!reply) return 0;
    // What is stored comes back as itself.
    if (UsageReply::fromJson(QJsonDocument(reply->toJson()).toJson()) != reply)
        FuzzSupport::fail("a decoded reply does not survive its own encoding", QString::fromUtf8(body));

    const std::optional<UsageSnapshot> snapshot = UsageSnapshot::make(reply);
    if (!snapshot) return 0;
    (void)snapshot->reducedDays();
    (void)snapshot->showsLimitLine();
    const qint64 largest = snapshot->largestDay();
    if (largest < 0) FuzzSupport::fail("a day's use is negative", QString::fromUtf8(body));
    const qint64 top = UsagePanel::axisTop(*snapshot);
    if (top < largest) FuzzSupport::fail("the axis ends below the tallest bar", QString::fromUtf8(body));

    static const QLocale locales[] = {QLocale(QStringLiteral("zh_CN")), QLocale(QStringLiteral("en_US")),
                                      QLocale(QStringLiteral("ar_EG"))};
    const QLocale& locale = locales[size % std::size(locales)];
    (void)UsagePanel::amount(snapshot->today, locale);
    (void)UsagePanel::compact(top, locale);
    for (int i = 0; i < snapshot->history.size(); ++i)
        (void)UsagePanel::dayLabel(snapshot->history, i, locale);

    UsagePanel panel(*snapshot, size % 2 ? std::optional<QString>(u"脚注"_qs) : std::nullopt);
    panel.resize(panel.sizeHint().expandedTo(QSize(320, 240)));
    QImage image(panel.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    panel.render(&image);
    return 0;
}
