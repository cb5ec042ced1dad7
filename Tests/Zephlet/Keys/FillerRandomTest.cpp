#include <random>

#include "Zephlet/Keys/FillerSim.h"

using Filler::Filled;
using Filler::Method;
using Platform::Sim::SimTextField;
using Platform::Sim::SimWrites;

// A thousand fills into fields that behave well and badly, with the desktop
// changing under them. Each must end with the text in the field and the
// user's clipboard as it was, or with the text on the clipboard and a
// notice; a password field gets nothing and keeps the clipboard as it was.
// Seeded and on virtual time, so a failure repeats exactly.
TEST_F(FillerSim, ThousandFillsNeverLoseTextOrClipboard) {
    std::mt19937 rng(20261216);
    auto chance = [&](double p) { return std::uniform_real_distribution<double>(0, 1)(rng) < p; };
    auto between = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
    const QStringList samples = {QStringLiteral("hello"), QStringLiteral("你好"), QStringLiteral("a\u0007b\r\nc"),
                                 QStringLiteral("(x)"), QStringLiteral("\U0001F600 ok")};
    const QStringList before = {QString(), QStringLiteral("Hi"), QStringLiteral("line\n"), QStringLiteral("中")};
    int byWay[4] = {};

    for (int round = 0; round < 1000; ++round) {
        SCOPED_TRACE(round);
        Filler::pasteOnlyApps().clear();
        Filler::forgetCharacterBefore();
        desktop().setAccessibilityTrusted(chance(0.9));
        desktop().setCanPostEvents(chance(0.9));
        desktop().setFrontmost(kPid);
        const bool timesOut = chance(0.05);
        ax().setTimesOut(kPid, timesOut);
        const bool reportsFetches = chance(0.7);
        clipboard().setReportsFetches(reportsFetches);

        SimTextField f;
        f.value = before[int(rng() % before.size())];
        f.selection = {qint64(rng() % (f.value.size() + 1)), 0};
        switch (rng() % 4) {
        case 0: f.writes = SimWrites::apply; break;
        case 1: f.writes = SimWrites::ignore; break;
        case 2: f.writes = SimWrites::refuse; break;
        default: f.writes = SimWrites::late, f.lateBy = between(0.01, 0.4); break;
        }
        f.valueUnreadable = chance(0.1);
        f.valueHiddenAfterWrite = chance(0.1);
        f.hidden = chance(0.1);
        const bool password = chance(0.05);
        if (password) f.subrole = QStringLiteral("AXSecureTextField");
        // Without word of the fetch, only a prompt application can be
        // served; with it, any.
        f.fetchDelay = reportsFetches ? between(0.001, 1.2) : between(0.001, 0.3);
        f.ignoresPaste = reportsFetches && chance(0.05);
        const auto w = ax().addWindow(kPid, QRectF(0, 0, 500, 500));
        const auto target = ax().addField(w, f);
        ax().focus(kPid, target);

        Platform::PasteboardItems user;
        if (chance(0.8)) user = userItems();
        if (chance(0.3)) user.append({{Platform::kPlainTextType, QByteArray::number(round)}});
        clipboard().copyFromOtherApp(user);

        const QString text = samples[int(rng() % samples.size())] + QString::number(round);
        const bool leaves = chance(0.1);
        const bool refocuses = chance(0.05);
        const double handOver = between(0, 0.3);
        const QString original = f.value;

        std::optional<Platform::AXElement> moved;
        std::optional<Filled> filled;
        int calls = 0;
        Filler::fill(
            text, Filler::captureTarget(),
            [&](Filler::PasteAction paste) {
                if (leaves) desktop().setFrontmost(kOtherPid);
                if (refocuses) {
                    moved = ax().addField(w, SimTextField{});
                    ax().focus(kPid, *moved);
                }
                Platform::scheduler().after(handOver, paste);
            },
            [&](Filled result) {
                filled = result;
                ++calls;
            });
        time().advance(5);

        ASSERT_EQ(calls, 1);
        ++byWay[int(filled->method)];
        const QString cleaned = QString(text).remove(QChar(0x07)).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        // When the target's field could not be seen, the paste goes to
        // whichever field of the application has the focus by then.
        QString landed = ax().field(target).value;
        if (moved) landed += u'|' + ax().field(*moved).value;
        const std::optional<QString> onClipboard = clipboard().string();
        if (filled->shortfall == Filler::Shortfall::passwordField) {
            EXPECT_EQ(landed, original);
            EXPECT_EQ(clipboard().items(), user);
        } else if (filled->notice().isEmpty()) {
            EXPECT_TRUE(filled->method == Method::direct || filled->method == Method::paste);
            EXPECT_TRUE(landed.contains(cleaned))
                << landed.toStdString() << " / " << cleaned.toStdString() << " by "
                << Filler::methodName(filled->method).toStdString() << " writes " << int(f.writes) << " hidden "
                << f.hidden << " unreadable " << f.valueUnreadable << "/" << f.valueHiddenAfterWrite << " fetches "
                << reportsFetches << " delay " << f.fetchDelay << " times out " << timesOut << " refocus " << refocuses;
            EXPECT_EQ(clipboard().items(), user);
        } else {
            ASSERT_TRUE(onClipboard.has_value());
            EXPECT_TRUE(onClipboard->contains(cleaned)) << onClipboard->toStdString();
        }
    }
    // Every way was taken many times.
    for (int way = 0; way < 4; ++way)
        EXPECT_GT(byWay[way], 20) << Filler::methodName(Method(way)).toStdString();
}
