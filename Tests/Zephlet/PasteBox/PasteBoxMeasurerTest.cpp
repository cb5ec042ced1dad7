#include "Zephlet/PasteBox/PasteBoxMeasurer.h"

#include <QJsonArray>
#include <QPainter>
#include <QThread>

#include <gtest/gtest.h>

#include "ChatWindowPainter.h"
#include "Support/CapturedLog.h"
#include "Support/SimTest.h"
#include "Support/TaskProbe.h"
#include "Zephlet/Core/Defaults.h"

using namespace PasteBox;
using namespace PasteBoxBitmaps;

namespace {

const QString kChat = QStringLiteral("com.tencent.xinWeChat");
const Profile kDark = *profile(kChat, true);
constexpr qint32 kPid = 7;
const QRectF kFrame(100, 100, 600, 400);

class PasteBoxMeasurerTest : public SimTest {
protected:
    void SetUp() override {
        SimTest::SetUp();
        sim().desktop().setListsOwnWindows(false);
        sim().desktop().launch({kPid, kChat, QStringLiteral("Chat")});
    }

    quint32 addChat(QRectF frame, bool box, Draft draft) {
        Platform::WindowInfo w;
        w.ownerPid = kPid;
        w.frame = frame;
        const quint32 n = sim().desktop().addWindow(w);
        sim().screenCapture().setWindowPainter(n, chatWindow(kDark, box, draft));
        return n;
    }

    // The analysis runs on a queue of its own; its answer comes back
    // through the (virtual) main loop.
    Measured measure(std::optional<QPointF> hint = std::nullopt, QRectF frame = kFrame,
                     const std::function<void()>& meanwhile = {}) {
        auto p = probe(measurer.measure(kPid, frame, kDark, hint));
        if (meanwhile) meanwhile();
        for (int i = 0; i < 5000 && !p->done; ++i) {
            time().advance(0.01);
            if (!p->done) QThread::msleep(1);
        }
        EXPECT_TRUE(p->done);
        return p->value.value_or(Lost::noCapture);
    }

    Defaults store;
    PasteBoxMeasurer measurer{store};
};

std::optional<Lost> lostOf(const Measured& m) {
    if (const auto* l = std::get_if<Lost>(&m)) return *l;
    return std::nullopt;
}

TEST_F(PasteBoxMeasurerTest, ReasonsInOrder) {
    enum Setup { noPermission, offScreens, gone, failing, failingOnce, noBox, blob, clickInDraft, clean, draft };
    const struct {
        const char* name;
        Setup setup;
        std::optional<Lost> want;
    } cases[] = {
        {"no permission", noPermission, Lost::noPermission},
        {"area on no screen", offScreens, Lost::noCapture},
        {"window gone", gone, Lost::windowGone},
        {"capture failing", failing, Lost::noCapture},
        {"capture failing once is taken again", failingOnce, std::nullopt},
        {"no border", noBox, Lost::notFound},
        {"draft without a line", blob, Lost::draft},
        {"click inside the draft", clickInDraft, Lost::caretInsideDraft},
        {"clean box", clean, std::nullopt},
        {"box with a draft", draft, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        QRectF frame = kFrame;
        std::optional<QPointF> hint;
        switch (c.setup) {
        case noPermission:
            sim().desktop().setCanCaptureScreen(false);
            addChat(frame, true, Draft::none);
            break;
        case offScreens: frame.moveLeft(5000); addChat(frame, true, Draft::none); break;
        case gone: break;
        case failing:
            addChat(frame, true, Draft::none);
            sim().screenCapture().failAlways(Platform::CaptureFailure::failed);
            break;
        case failingOnce:
            addChat(frame, true, Draft::none);
            sim().screenCapture().failOnce(Platform::CaptureFailure::failed);
            break;
        case noBox: addChat(frame, false, Draft::none); break;
        case blob: addChat(frame, true, Draft::blob); break;
        case clickInDraft:
            addChat(frame, true, Draft::line);
            hint = QPointF(124.8 + 30, 300 - 81 - 9); // on the draft's line, far left of its end
            break;
        case clean: addChat(frame, true, Draft::none); break;
        case draft: addChat(frame, true, Draft::line); break;
        }
        const Measured result = measure(hint, frame);
        EXPECT_EQ(lostOf(result), c.want);
        if (const Box* box = std::get_if<Box>(&result)) {
            EXPECT_EQ(box->pid, kPid);
            EXPECT_EQ(box->windowFrame, frame);
            // The simulated screen is at scale 2: the left line's inner column
            // is half a point in.
            EXPECT_NEAR(box->textArea.x(), 125.3, 1e-6);
            EXPECT_NEAR(box->textArea.y(), 149, 1e-6);
            EXPECT_NEAR(box->textArea.width(), 550.2, 1e-6);
            EXPECT_NEAR(box->textArea.height(), 70, 1e-6);
            EXPECT_EQ(box->empty, c.setup != draft);
            if (c.setup == draft) {
                // Ink to 114.8 points into the window; no caret: one point on.
                ASSERT_TRUE(box->lastLineEnd);
                EXPECT_NEAR(box->lastLineEnd->x(), 216, 1);
            }
        }
    }
    sim().screenCapture().failAlways(std::nullopt);
}

TEST_F(PasteBoxMeasurerTest, AWindowThatMovesOrClosesMeanwhileGivesNoBox) {
    sim().screenCapture().setDelay(0.5);
    const quint32 n = addChat(kFrame, true, Draft::none);
    EXPECT_EQ(lostOf(measure(std::nullopt, kFrame, [&] { sim().desktop().moveWindow(n, kFrame.translated(50, 0)); })),
              Lost::noCapture);
    sim().desktop().moveWindow(n, kFrame);
    EXPECT_EQ(lostOf(measure(std::nullopt, kFrame, [&] { sim().desktop().removeWindow(n); })), Lost::windowGone);
}

TEST_F(PasteBoxMeasurerTest, RemembersWhatItLearnsOnce) {
    CapturedLog log;
    addChat(kFrame, true, Draft::lineAndCaret);
    ASSERT_FALSE(lostOf(measure()));
    const auto learned = measurer.calibration(kChat, true);
    ASSERT_TRUE(learned);
    EXPECT_EQ(learned->caretColor, (RGB{80, 200, 90}));
    EXPECT_EQ(learned->caretWidth, 2.0);
    EXPECT_FALSE(measurer.calibration(kChat, false)); // dark is not light
    EXPECT_TRUE(store.dictionary(QStringLiteral("pasteBoxCalibration"))->contains(QStringLiteral("com.tencent.xinWeChat|?|dark")));
    const QJsonObject before = store.snapshot();
    ASSERT_FALSE(lostOf(measure()));
    EXPECT_EQ(store.snapshot(), before);
    const QStringList events = log.events().filter(QStringLiteral("pastebox_calibrated"));
    ASSERT_EQ(events.size(), 1);
    EXPECT_TRUE(events[0].contains(QStringLiteral("caret=80,200,90")));
    EXPECT_TRUE(events[0].contains(QStringLiteral("caret_w=2.0")));
}

// Each installed build of the chat application keeps its own record: an
// update starts without one (what was learned of the old build's look is
// not trusted), going back finds the old record again, and where the
// desktop cannot tell the build, every build shares "?".
TEST_F(PasteBoxMeasurerTest, EachBuildHasItsOwnRecord) {
    const Calibration one{RGB{1, 200, 3}, 2.0, std::nullopt}, two{RGB{200, 1, 3}, 1.5, RGB{9, 9, 9}};
    const std::optional<Calibration> none;
    const struct {
        const char* name;
        std::optional<QString> version;
        std::optional<Calibration> learned;
        QString key;
        std::optional<Calibration> want;
    } steps[] = {
        {"learned on the first build", QStringLiteral("41-1.0"), one, QStringLiteral("com.tencent.xinWeChat|41-1.0|dark"), one},
        {"an update starts afresh", QStringLiteral("42-2.0"), none, QStringLiteral("com.tencent.xinWeChat|42-2.0|dark"), none},
        {"and learns its own", QStringLiteral("42-2.0"), two, QStringLiteral("com.tencent.xinWeChat|42-2.0|dark"), two},
        {"the first build again", QStringLiteral("41-1.0"), none, QStringLiteral("com.tencent.xinWeChat|41-1.0|dark"), one},
        {"a desktop that cannot tell", std::nullopt, none, QStringLiteral("com.tencent.xinWeChat|?|dark"), none},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        sim().desktop().setApplicationVersion(kPid, step.version);
        EXPECT_EQ(PasteBoxMeasurer::key(kChat, true), step.key);
        if (step.learned) measurer.remember(*step.learned, kChat, true);
        EXPECT_EQ(measurer.calibration(kChat, true), step.want);
    }
    // Not running: no build to ask, so "?".
    sim().desktop().setApplicationVersion(kPid, QStringLiteral("41-1.0"));
    sim().desktop().quit(kPid);
    EXPECT_EQ(PasteBoxMeasurer::key(kChat, true), QStringLiteral("com.tencent.xinWeChat|?|dark"));
}

// The Linux client, which the desktop names by its window class, learns
// into the identifier's record of its own build, where the session reads it.
TEST_F(PasteBoxMeasurerTest, TheLinuxClientKeepsItsRecordUnderTheIdentifier) {
    sim().desktop().quit(kPid);
    sim().desktop().launch({kPid, QStringLiteral("wechat"), QStringLiteral("WeChat")});
    sim().desktop().setApplicationVersion(kPid, QStringLiteral("4.0.1"));
    EXPECT_EQ(PasteBoxMeasurer::key(kChat, true), QStringLiteral("com.tencent.xinWeChat|4.0.1|dark"));
    addChat(kFrame, true, Draft::lineAndCaret);
    ASSERT_FALSE(lostOf(measure()));
    ASSERT_TRUE(measurer.calibration(kChat, true));
    EXPECT_EQ(measurer.calibration(kChat, true)->caretColor, (RGB{80, 200, 90}));
    EXPECT_EQ(store.dictionary(QStringLiteral("pasteBoxCalibration"))->keys(),
              QStringList{QStringLiteral("com.tencent.xinWeChat|4.0.1|dark")});
}

// A record the chat application no longer matches goes whole, is said
// once, and leaves the other appearance's record alone; a store that holds
// no such record is not written.
TEST_F(PasteBoxMeasurerTest, ForgetDropsOneRecord) {
    CapturedLog log;
    measurer.remember(Calibration{RGB{1, 200, 3}, 2.0, RGB{9, 9, 9}}, kChat, true);
    measurer.remember(Calibration{RGB{1, 200, 3}, 1.5, std::nullopt}, kChat, false);
    measurer.forget(kChat, true);
    EXPECT_FALSE(measurer.calibration(kChat, true));
    EXPECT_EQ(measurer.calibration(kChat, false), (Calibration{RGB{1, 200, 3}, 1.5, std::nullopt}));
    const QJsonObject after = store.snapshot();
    measurer.forget(kChat, true);
    store.set(QStringLiteral("pasteBoxCalibration"), QJsonValue(5));
    measurer.forget(kChat, false);
    EXPECT_EQ(store.value(QStringLiteral("pasteBoxCalibration")), std::optional(QJsonValue(5)));
    store.set(QStringLiteral("pasteBoxCalibration"), after.value(QStringLiteral("pasteBoxCalibration")));
    EXPECT_EQ(store.snapshot(), after);
    const QStringList events = log.events().filter(QStringLiteral("pastebox_calibrated"));
    ASSERT_EQ(events.size(), 3) << events.join('\n').toStdString();
    for (const QString& field : {QStringLiteral("dark=true"), QStringLiteral("caret=-"), QStringLiteral("caret_w=-"),
                                 QStringLiteral("text=-")})
        EXPECT_TRUE(events[2].contains(field)) << events[2].toStdString();
}

TEST_F(PasteBoxMeasurerTest, DamagedStoreIsReplacedNotTrusted) {
    for (const QJsonValue& damaged : {QJsonValue(5), QJsonValue(QStringLiteral("x")), QJsonValue(QJsonArray{1, 2})}) {
        store.set(QStringLiteral("pasteBoxCalibration"), damaged);
        EXPECT_FALSE(measurer.calibration(kChat, true));
        measurer.remember(Calibration{RGB{1, 200, 3}, 2.0, std::nullopt}, kChat, true);
        EXPECT_EQ(measurer.calibration(kChat, true), (Calibration{RGB{1, 200, 3}, 2.0, std::nullopt}));
    }
    store.set(QStringLiteral("pasteBoxCalibration"),
              QJsonObject{{QStringLiteral("com.tencent.xinWeChat|?|dark"), QJsonObject{{"caretWidth", "wide"}}}});
    EXPECT_FALSE(measurer.calibration(kChat, true));
}

} // namespace
