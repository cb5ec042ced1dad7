#include "Zephlet/Views/Snapshot.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>

#include "Support/LogRecorder.h"
#include "Support/SimTest.h"
#include "Support/TempDir.h"
#include "Zephlet/Core/LaunchArguments.h"

namespace {

class SnapshotTest : public SimTest {
protected:
    void TearDown() override {
        LaunchArguments::setForTesting(std::nullopt);
        SimTest::TearDown();
    }
    void launchWith(QStringList arguments) { LaunchArguments::setForTesting(std::move(arguments)); }
    QString folder() const { return dir.file(QStringLiteral("shots/deeper")); }
    QString fileIn(const QString& name) const { return QDir(folder()).filePath(name); }
    TempDir dir;
    LogRecorder log;
};

TEST_F(SnapshotTest, FolderFromTheArguments) {
    launchWith({"--snapshot"});
    EXPECT_EQ(Snapshot::directory(), std::nullopt);
    EXPECT_FALSE(Snapshot::isActive());
    launchWith({"--snapshot", folder(), "--snapshot", "/elsewhere"});
    EXPECT_EQ(Snapshot::directory(), folder());
    EXPECT_TRUE(QDir(folder()).exists()); // made with its parents
    EXPECT_TRUE(Snapshot::isActive());
    launchWith({"--drive", "--snapshot", folder()});
    EXPECT_FALSE(Snapshot::isActive());
    launchWith({});
    QLabel label(QStringLiteral("x"));
    Snapshot::save(&label, QStringLiteral("nothing"), 0);
    time().advance(1);
    EXPECT_TRUE(log.entries.isEmpty());
}

TEST_F(SnapshotTest, SavesAPictureAfterTheDelayEvenWhenDriven) {
    launchWith({"--drive", "--snapshot", folder()});
    QLabel window(QStringLiteral("Zephlet"));
    window.setStyleSheet(QStringLiteral("background: rgb(10, 200, 30);"));
    window.resize(120, 40);
    window.show();
    Snapshot::save(&window, QStringLiteral("settings"), 0.8);
    time().advance(0.79);
    EXPECT_FALSE(QFile::exists(fileIn(QStringLiteral("settings.png"))));
    time().advance(0.02);
    const QImage image(fileIn(QStringLiteral("settings.png")));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size() / image.devicePixelRatio(), QSize(120, 40));
    EXPECT_EQ(image.pixelColor(2, 2), QColor(10, 200, 30));
    EXPECT_EQ(log.last(QStringLiteral("snapshot")), (Log::Fields{{"name", "settings"}}));
}

TEST_F(SnapshotTest, FailuresAreLoggedWithTheirReason) {
    launchWith({"--snapshot", folder()});
    Snapshot::save(nullptr, QStringLiteral("inputbar"), 0.2);
    EXPECT_TRUE(log.entries.isEmpty());
    time().advance(0.2);
    EXPECT_EQ(log.last(QStringLiteral("snapshot_failed")), (Log::Fields{{"name", "inputbar"}, {"why", "no_view"}}));

    QWidget empty;
    empty.resize(0, 0);
    Snapshot::save(&empty, QStringLiteral("empty"), 0);
    time().runPending();
    const Log::Fields fields = log.last(QStringLiteral("snapshot_failed"));
    EXPECT_EQ(fields.value("why"), QStringLiteral("rep"));
    EXPECT_EQ(fields.value("view"), QStringLiteral("{{0, 0}, {0, 0}}"));
    EXPECT_EQ(fields.value("visible"), QStringLiteral("false"));
    EXPECT_TRUE(fields.contains("window"));
    EXPECT_FALSE(QFile::exists(fileIn(QStringLiteral("empty.png"))));
}

TEST_F(SnapshotTest, StateDumpListsTheProgramsWindows) {
    launchWith({"--snapshot", folder()});
    sim().desktop().launch({501, QStringLiteral("com.apple.Safari"), QStringLiteral("Safari")});
    sim().desktop().addWindow({0, 501, {}, QString(), QRectF(0, 0, 800, 600), {}, 0, false, 1});
    QWidget bar(nullptr, Qt::FramelessWindowHint);
    bar.setGeometry(100, 300, 520, 140);
    QWidget other(nullptr, Qt::FramelessWindowHint);
    other.setGeometry(10, 20, 30, 40);
    other.show();

    Snapshot::saveState(QStringLiteral("state-hidden"), &bar);
    time().advance(0.4);
    QFile hidden(fileIn(QStringLiteral("state-hidden.txt")));
    ASSERT_TRUE(hidden.open(QIODevice::ReadOnly));
    const QString number = QString::number(Platform::windowNumber(other.windowHandle()));
    EXPECT_EQ(QString::fromUtf8(hidden.readAll()),
              QStringLiteral("输入条在屏幕上：否\n其他窗口 #") + number + QStringLiteral(" x=10 y=840 宽=30 高=40\n"));
    EXPECT_EQ(log.last(QStringLiteral("snapshot_state")),
              (Log::Fields{{"name", "state-hidden"}, {"inputbar_on_screen", "false"}}));

    bar.show();
    Snapshot::saveState(QStringLiteral("state-shown"), &bar);
    time().advance(0.4);
    QFile shown(fileIn(QStringLiteral("state-shown.txt")));
    ASSERT_TRUE(shown.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(shown.readAll()).split(QLatin1Char('\n'));
    EXPECT_EQ(lines.first(), QStringLiteral("输入条在屏幕上：是"));
    EXPECT_TRUE(lines.contains(
        QStringLiteral("输入条 #%1 x=100 y=460 宽=520 高=140").arg(Platform::windowNumber(bar.windowHandle()))));
    EXPECT_EQ(lines.size(), 4); // two windows and the final line feed
}

} // namespace
