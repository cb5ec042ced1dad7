#include "Zephlet/Views/NoticeHUD.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFontMetricsF>

#include "Support/LogRecorder.h"
#include "Support/SimTest.h"
#include "Support/TempDir.h"
#include "Zephlet/Core/LaunchArguments.h"

using Platform::Screen;

namespace {

class NoticeTest : public SimTest {};

TEST_F(NoticeTest, PlacedOnTheScreenUnderThePointer) {
    const Screen main{QRectF(0, 0, 1440, 900), QRectF(0, 0, 1440, 875), 2};
    const Screen second{QRectF(1440, 200, 1920, 1080), QRectF(1440, 240, 1920, 1000), 1};
    sim().desktop().setScreens({main, second});
    const QSizeF size(300, 40);

    sim().desktop().setPointerLocation({2000, 700});
    EXPECT_EQ(NoticeHUD::placement(size, Platform::screens()), QPointF(1440 + 960 - 150, 240 + 160));
    sim().desktop().setPointerLocation({100, 100});
    EXPECT_EQ(NoticeHUD::placement(size, Platform::screens()), QPointF(720 - 150, 160));
    // Off every screen: the main screen.
    sim().desktop().setPointerLocation({-500, -500});
    EXPECT_EQ(NoticeHUD::placement(size, Platform::screens()), QPointF(720 - 150, 160));
    // Wider than the screen: still centred, reaching past both edges.
    EXPECT_EQ(NoticeHUD::placement(QSizeF(2000, 40), Platform::screens())->x(), 720 - 1000);
    sim().desktop().setScreens({});
    EXPECT_EQ(NoticeHUD::placement(size, Platform::screens()), std::nullopt);
}

TEST_F(NoticeTest, ShownWindowSitsWhereThePlacementSays) {
    NoticeHUD notice;
    notice.show(QStringLiteral("密码框里不弹出输入条"));
    QWidget* panel = notice.panel();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_TRUE(panel->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_TRUE(panel->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
    // Main screen 1440 × 900 in Qt's coordinates; visible area from y = 0 up to 875.
    const QRect g = panel->geometry();
    EXPECT_NEAR(g.x() + g.width() / 2.0, 720, 0.5);
    EXPECT_EQ(g.bottom() + 1, 900 - 160);
}

// The launch's notice about moved hot keys runs long (several keys, a
// wordy language): on a 1280-pixel screen it wraps into lines that stay
// within the screen, all of its text inside the panel.
TEST_F(NoticeTest, ALongNoticeWrapsWithinTheScreen) {
    sim().desktop().setScreens({Screen{QRectF(0, 0, 1280, 800), QRectF(0, 0, 1280, 776), 1}});
    sim().desktop().setPointerLocation({640, 400});
    const QString moved = QStringLiteral(
        "Strg+Alt+Leertaste ist vom Desktop oder einem anderen Programm belegt; Zephlet nimmt stattdessen "
        "Strg+Alt+Umschalt+T; Strg+Alt+S ist vom Desktop oder einem anderen Programm belegt; Zephlet nimmt "
        "stattdessen Strg+Alt+Umschalt+S; Strg+Alt+F ist vom Desktop oder einem anderen Programm belegt");
    const struct {
        const char* what;
        QString text;
    } cases[] = {
        {"words", moved},
        {"right to left", QStringLiteral("‏%1 مستخدَم من سطح المكتب أو من برنامج آخر؛ لذا يستخدم Zephlet ‏%2 بدلًا منه؛ ")
                              .repeated(4)},
        {"no spaces", QStringLiteral("已被桌面或其他程序占用，改用另一个快捷键").repeated(12)},
        {"one long word", QStringLiteral("x").repeated(400)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        NoticeHUD notice;
        notice.show(c.text);
        QWidget* panel = notice.panel();
        ASSERT_NE(panel, nullptr);
        const QRect g = panel->geometry();
        EXPECT_GE(g.left(), 0);
        EXPECT_LE(g.right(), 1279);
        EXPECT_NEAR(g.x() + g.width() / 2.0, 640, 0.5);
        EXPECT_EQ(g.bottom() + 1, 800 - 160);
        const QFontMetricsF metrics(panel->font());
        EXPECT_GT(g.height(), 2 * metrics.height()) << "the text wraps";
        // Laid out in the panel's own width, the text needs no more room
        // than the panel has.
        const QRectF laid = metrics.boundingRect(QRectF(0, 0, g.width() - 32, 1e6),
                                                 Qt::AlignCenter | Qt::TextWordWrap | Qt::TextWrapAnywhere, c.text);
        EXPECT_LE(laid.width(), g.width() - 32 + 0.5);
        EXPECT_LE(laid.height(), g.height() - 20 + 0.5);
    }
    // A short notice keeps to one line, as wide as its text.
    NoticeHUD notice;
    notice.show(QStringLiteral("密码框里不弹出输入条"));
    EXPECT_LT(notice.panel()->height(), 2 * QFontMetricsF(notice.panel()->font()).height() + 20);
    EXPECT_LT(notice.panel()->width(), 400);
}

TEST_F(NoticeTest, ASecondNoticeReplacesTheFirstAndKeepsItsFullTime) {
    NoticeHUD notice;
    notice.show(QStringLiteral("first"));
    QPointer<QWidget> first = notice.panel();
    time().advance(1.0);
    notice.show(QStringLiteral("second"));
    QWidget* second = notice.panel();
    EXPECT_TRUE(!first || !first->isVisible());
    EXPECT_TRUE(second->isVisible());
    time().advance(0.7); // the first notice's 1.6 s have passed
    EXPECT_TRUE(second->isVisible());
    time().advance(0.85);
    EXPECT_TRUE(second->isVisible());
    time().advance(0.1);
    EXPECT_FALSE(second->isVisible());
}

// Notices that come after the last one's time is up free the panels before
// them; only the current one is kept.
TEST_F(NoticeTest, PanelsOfEarlierNoticesAreFreed) {
    NoticeHUD notice;
    QList<QPointer<QWidget>> panels;
    for (int i = 0; i < 5; ++i) {
        notice.show(QStringLiteral("notice %1").arg(i));
        panels.append(notice.panel());
        time().advance(2);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    ASSERT_FALSE(panels.last().isNull());
    EXPECT_FALSE(panels.last()->isVisible());
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(panels[i].isNull()) << "panel " << i << " is still alive";

    // A panel replaced within its time and the instance going before its
    // hide step: nothing is left behind either.
    QPointer<QWidget> replaced;
    {
        NoticeHUD short_lived;
        short_lived.show(QStringLiteral("first"));
        replaced = short_lived.panel();
        short_lived.show(QStringLiteral("second"));
    }
    EXPECT_TRUE(replaced.isNull());
}

TEST_F(NoticeTest, ANoticeReplacedBeforeItsSnapshotIsStillSaved) {
    TempDir dir;
    LogRecorder log;
    LaunchArguments::setForTesting(QStringList{"--snapshot", dir.path()});
    NoticeHUD notice;
    notice.show(QStringLiteral("first"), QStringLiteral("notice-first"));
    QPointer<QWidget> first = notice.panel();
    time().advance(0.1);
    notice.show(QStringLiteral("second"), QStringLiteral("notice-second"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // a turn of the main loop
    EXPECT_TRUE(!first || !first->isVisible());
    time().advance(0.3);
    EXPECT_EQ(log.count(QStringLiteral("snapshot_failed")), 0);
    EXPECT_EQ(log.count(QStringLiteral("snapshot")), 2);
    EXPECT_TRUE(QFile::exists(QDir(dir.path()).filePath(QStringLiteral("notice-first.png"))));
    // Once its own time is up, the replaced panel is let go.
    time().advance(1.25); // 1.65 s: the first notice's time is up, the second's not yet
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
    EXPECT_TRUE(notice.panel()->isVisible());
    LaunchArguments::setForTesting(std::nullopt);
}

} // namespace
