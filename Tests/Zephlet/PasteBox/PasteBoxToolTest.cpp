/*
 * Runs the tool's measure and track commands in-process and checks exit status and printed text.
 * The first test measures a picture painted here and saved to a temporary folder; the later ones
 * use the simulated desktop, where an application must be launched and given a window before a
 * command can find it. A helper shared by all of them captures both output streams, so a failed
 * check can show what was printed.
 */
#include "Zephlet/PasteBox/PasteBoxTool.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "PasteBoxBitmaps.h"

using namespace PasteBoxBitmaps;

namespace {

struct ToolRun {
    int status;
    QString out, err;
};
ToolRun run(const QStringList& args) {
    QString out, err;
    QTextStream o(&out), e(&err);
    const int status = PasteBoxTool::run(args, o, e);
    o.flush();
    e.flush();
    return {status, out, err};
}

TEST(PasteBoxToolTest, MeasuresAPicture) {
    const PasteBox::Profile light = *PasteBox::profile(QStringLiteral("com.tencent.xinWeChat"), false);
    QImage image = canvas(800, 300, light.background);
    outline(image, QRect(40, 100, 700, 180), *light.border, 2);
    // The bar spans x 80 to 201 and y 130 to 150, so the draft's end is expected just past its
    // right edge, near mid-height.
    fill(image, QRect(80, 130, 121, 20), light.textColor);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("box.png"));
    ASSERT_TRUE(image.save(path));

    const ToolRun light2 = run({"measure", path, "--light", "--scale", "2"});
    EXPECT_EQ(light2.status, 0);
    EXPECT_TRUE(light2.out.contains(QStringLiteral("text (70.6,122,640.4,80)px"))) << light2.out.toStdString();
    EXPECT_TRUE(light2.out.contains(QStringLiteral("draft\nend (203,139.5)px"))) << light2.out.toStdString();
    EXPECT_TRUE(light2.out.contains(QStringLiteral("\"textColor\":{\"b\":26,\"g\":25,\"r\":25}")))
        << light2.out.toStdString();
    // The dark profile's outline is not in a light picture.
    EXPECT_EQ(run({"measure", path, "--dark", "--scale", "2"}).out.section('\n', 0, 0), QStringLiteral("lost notFound"));

    // Status 1 reports a target that cannot be found, 2 a missing or malformed argument.
    EXPECT_EQ(run({"measure", dir.filePath(QStringLiteral("missing.png"))}).status, 1);
    EXPECT_EQ(run({"measure"}).status, 2);
    EXPECT_EQ(run({"measure", path, "--scale", "zero"}).status, 2);
    EXPECT_EQ(run({"measure", path, "--hint", "5"}).status, 2);
}

} // namespace

#include "ChatWindowPainter.h"
#include "Platform/Sim/SimWindowWatch.h"
#include "Support/SimTest.h"

namespace {

class PasteBoxToolWindowTest : public SimTest {};

TEST_F(PasteBoxToolWindowTest, MeasuresALiveWindowByClass) {
    const QString chat = QStringLiteral("com.tencent.xinWeChat");
    EXPECT_EQ(run({"measure", "--window", chat}).status, 1); // not running
    sim().desktop().setListsOwnWindows(false);
    sim().desktop().launch({7, chat, QStringLiteral("Chat")});
    Platform::WindowInfo w;
    w.ownerPid = 7;
    w.frame = QRectF(100, 100, 600, 400);
    const quint32 n = sim().desktop().addWindow(w);
    sim().screenCapture().setWindowPainter(n, chatWindow(*PasteBox::profile(chat, true), true, Draft::lineAndCaret));
    const ToolRun dark = run({"measure", "--window", chat, "--dark"});
    EXPECT_EQ(dark.status, 0) << dark.err.toStdString();
    // A live window is reported in desktop points, not picture pixels: 125.3 is 25.3 to the right
    // of the window's left edge at 100.
    EXPECT_TRUE(dark.out.contains(QStringLiteral("text (125.3,149,550.2,70)pt\nbackground 30,30,31\ndraft")))
        << dark.out.toStdString();
    EXPECT_TRUE(dark.out.contains(QStringLiteral("\"caretWidth\":2"))) << dark.out.toStdString();
}

TEST_F(PasteBoxToolWindowTest, TracksALiveWindow) {
    const QString chat = QStringLiteral("chat.app");
    EXPECT_EQ(run({"track", "--window", chat, "--seconds", "1"}).status, 1); // not running
    // The application is still not running here, yet the status is 2 and not 1: bad arguments win
    // over a missing window.
    EXPECT_EQ(run({"track", "--window", chat}).status, 2);
    EXPECT_EQ(run({"track", "--window", chat, "--seconds", "-1"}).status, 2);
    EXPECT_EQ(run({"track", "--seconds", "1"}).status, 2);
    sim().desktop().setListsOwnWindows(false);
    sim().desktop().launch({7, chat, QStringLiteral("Chat")});
    sim().desktop().setFrontmost(7);
    const quint32 n = sim().desktop().addWindow({0, 7, {}, {}, QRectF(100, 100, 600, 400)});
    auto& watch = Platform::Sim::SimWindowWatch::of(sim().desktop());
    // These events are queued before the command starts, because it returns only when its output
    // is complete.
    Platform::scheduler().after(0.5, [&] { sim().desktop().moveWindow(n, QRectF(130, 100, 600, 400)); });
    Platform::scheduler().after(1.5, [&] { watch.switchDesktop(1); });
    Platform::scheduler().after(2.5, [&] { sim().desktop().closeWindow(n); });
    const ToolRun tracked = run({"track", "--window", chat, "--seconds", "10"});
    EXPECT_EQ(tracked.status, 0) << tracked.err.toStdString();
    // The move at 0.5 must stay quiet for 0.08 s, so its remeasure is printed at 0.590; the
    // desktop switch at 1.5 waits 0.15 s. Closing the window skips the wait, and nothing is
    // printed after "gone".
    EXPECT_EQ(tracked.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts),
              (QStringList{"0.500 moveBegan", "0.590 remeasure windowMoved", "1.500 moveBegan",
                           "1.650 remeasure spaceChanged", "2.500 moveBegan", "2.500 remeasure windowMoved",
                           "2.510 gone"}))
        << tracked.out.toStdString();
}

} // namespace
