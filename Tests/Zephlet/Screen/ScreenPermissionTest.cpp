// The permission alert, the resume after a relaunch and the clipboard-image
// mode, on the simulated desktop.
#include <gtest/gtest.h>

#include <QLabel>

#include "Platform/Pasteboard.h"
#include "Support/LogRecorder.h"
#include "Support/PngClaim.h"
#include "Support/QtPrinters.h"
#include "Support/SimTest.h"
#include "Zephlet/Core/Defaults.h"
#include "Zephlet/Screen/CaptureToast.h"
#include "Zephlet/Screen/ScreenTestSupport.h"
#include "Zephlet/Screen/ScreenTranslator.h"
#include "Zephlet/Screen/SelectionOverlay.h"
#include "Zephlet/Screen/SelectionView.h"

namespace {

using namespace ScreenEvents;

const QDateTime kStart(QDate(2027, 1, 3), QTime(9, 0), Qt::UTC);

class ScreenPermissionTest : public SimTest {
protected:
    void SetUp() override {
        SimTest::SetUp();
        // The program's store stays (the settings store lives over it); only
        // the keys of the permission flow are cleared before and after.
        clearKeys();
        time().setNow(kStart);
        translator = std::make_unique<ScreenTranslator>();
        translator->permissionGrantable = [] { return true; };
        translator->runPermissionAlert = [this](const QString& title, const QString& informative) {
            alerts.append({title, informative});
            return answer;
        };
        translator->makeTranslationView = [](const CaptureImage& capture) -> CaptureTranslationViewing* {
            class Quiet final : public CaptureTranslationViewing {
            public:
                CapturePage page() const override { return CapturePage::image; }
                void setPage(CapturePage) override {}
                CaptureTranslationPhase phase() const override { return {}; }
                QSizeF preferredTextPageSize() const override { return {}; }
                std::optional<QImage> translatedImage() const override { return std::nullopt; }
            };
            (void)capture;
            return new Quiet;
        };
        sim().desktop().launch({42, QStringLiteral("com.apple.systempreferences"), QStringLiteral("Settings")});
        sim().desktop().launch({43, QStringLiteral("org.example.editor"), QStringLiteral("Editor")});
        sim().desktop().launch({1000, QStringLiteral("com.zephlet"), QStringLiteral("Zephlet")});
    }
    void TearDown() override {
        translator.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        SimTest::TearDown();
        clearKeys();
    }
    static void clearKeys() {
        for (const char* key : {"screenPermissionAsked", "screenPermissionRequestedAt", "screenResumeAfterPermission"})
            Defaults::standard().remove(QString::fromLatin1(key));
    }
    Defaults& defaults() { return Defaults::standard(); }
    double now() const { return kStart.toMSecsSinceEpoch() / 1000.0; }

    struct Alert {
        QString title, informative;
    };
    std::unique_ptr<ScreenTranslator> translator;
    QList<Alert> alerts;
    bool answer = true;
    LogRecorder log;
};

TEST_F(ScreenPermissionTest, AlertWordingsAndWhatContinueRecords) {
    answer = false;
    translator->showPermissionAlert(std::nullopt);
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_EQ(alerts[0].title, ScreenTranslator::screenText("screen.permission.title"));
    EXPECT_EQ(alerts[0].informative, ScreenTranslator::screenText("screen.permission.body"));
    EXPECT_FALSE(defaults().doubleValue("screenPermissionRequestedAt")); // cancelled: nothing kept

    answer = true;
    translator->showPermissionAlert(std::nullopt);
    EXPECT_EQ(defaults().doubleValue("screenResumeAfterPermission"), now());
    EXPECT_EQ(defaults().doubleValue("screenPermissionRequestedAt"), now());
    EXPECT_EQ(defaults().boolValue("screenPermissionAsked"), true);
    EXPECT_EQ(log.count("screen_permission_requested"), 1);

    // The input bar's wording: the application's name first, and no resume.
    defaults().remove("screenResumeAfterPermission");
    translator->showPermissionAlert(QStringLiteral("Editor"));
    EXPECT_EQ(log.last("screen_permission_prompt").value("from"), "input_bar");
    EXPECT_EQ(alerts.last().title, ScreenTranslator::screenText("screen.permission.inputBar.title"));
    EXPECT_TRUE(alerts.last().informative.startsWith(QStringLiteral("Editor")));
    EXPECT_TRUE(alerts.last().informative.endsWith(
        QStringLiteral("\n\n") + ScreenTranslator::screenText("screen.permission.body.settings")));
    EXPECT_FALSE(defaults().doubleValue("screenResumeAfterPermission"));

    // A desktop with nothing to grant shows a notice instead.
    translator->permissionGrantable = [] { return false; };
    translator->showPermissionAlert(std::nullopt);
    EXPECT_EQ(alerts.size(), 3);
    ASSERT_TRUE(CaptureToast::current());
}

TEST_F(ScreenPermissionTest, ResumeWithinTenMinutesOnce) {
    struct Case {
        double age; // seconds since the request at launch
        bool granted;
        bool resumes;
    };
    for (const Case& c : {Case{599, true, true}, Case{600, true, false}, Case{601, true, false}, Case{-5, true, false},
                          Case{10, false, false}}) {
        SCOPED_TRACE(c.age);
        translator->end();
        log.entries.clear();
        sim().desktop().setCanCaptureScreen(c.granted);
        sim().desktop().setFrontmost(43);
        defaults().setDouble("screenResumeAfterPermission", now() - c.age);
        translator->resumeAfterPermissionIfNeeded();
        EXPECT_FALSE(defaults().doubleValue("screenResumeAfterPermission")); // tried once only
        time().advance(0.4);
        EXPECT_EQ(log.count("screen_resumed_after_permission"), 0);
        time().advance(0.2);
        EXPECT_EQ(log.count("screen_resumed_after_permission"), c.resumes ? 1 : 0);
        EXPECT_EQ(translator->overlay().isOpen(), c.resumes);
    }
}

TEST_F(ScreenPermissionTest, ResumeWaitsForTheSettingsToLeaveTheFront) {
    sim().desktop().setFrontmost(42);
    defaults().setDouble("screenResumeAfterPermission", now() - 30);
    translator->resumeAfterPermissionIfNeeded();
    EXPECT_EQ(log.last("screen_resume_pending").value("front_settings"), "true");
    time().advance(5);
    EXPECT_FALSE(translator->overlay().isOpen());
    sim().desktop().activate(1000); // this program itself: ignored
    time().advance(1);
    EXPECT_FALSE(translator->overlay().isOpen());
    sim().desktop().activate(43);
    time().advance(1);
    EXPECT_EQ(log.count("screen_resumed_after_permission"), 1);
    EXPECT_TRUE(translator->overlay().isOpen());
    EXPECT_EQ(sim().desktop().activationObserverCount(), 0);

    // Past two minutes the observation only ends.
    translator->end();
    sim().desktop().activate(42);
    time().advance(1);
    defaults().setDouble("screenResumeAfterPermission", now() + 2);
    time().setNow(kStart.addSecs(30));
    translator->resumeAfterPermissionIfNeeded();
    time().advance(121);
    sim().desktop().activate(43);
    time().advance(1);
    EXPECT_EQ(log.count("screen_resumed_after_permission"), 1);
    EXPECT_FALSE(translator->overlay().isOpen());
    EXPECT_EQ(sim().desktop().activationObserverCount(), 0);
}

TEST_F(ScreenPermissionTest, ClipboardImageOpensAFixedTranslation) {
    Platform::MemoryPasteboard board;
    board.setString(QStringLiteral("only text"));
    translator->translateClipboardImage(board);
    EXPECT_EQ(log.count("screen_no_clipboard_image"), 1);
    EXPECT_EQ(log.last("screen_no_clipboard_image").value("reason"), "none");
    EXPECT_FALSE(translator->overlay().isOpen());
    ASSERT_TRUE(CaptureToast::current());
    const auto toastText = [] {
        const QList<QLabel*> labels = CaptureToast::current()->findChildren<QLabel*>();
        return labels.isEmpty() ? QString() : labels.first()->text();
    };
    EXPECT_EQ(toastText(), ScreenTranslator::text(QStringLiteral("capture.toast.noClipboardImage")));

    // An image too large even to read scaled is there: the toast says so.
    const QByteArray huge =
        pngClaimingSize(*CaptureOutput::pngData(QImage(2, 2, QImage::Format_RGB32), 1), 12000, 9000);
    board.setContents({{Platform::kPngType, huge}});
    translator->translateClipboardImage(board);
    EXPECT_EQ(log.last("screen_no_clipboard_image").value("reason"), "tooLarge");
    EXPECT_FALSE(translator->overlay().isOpen());
    ASSERT_TRUE(CaptureToast::current());
    EXPECT_EQ(toastText(), ScreenTranslator::text(QStringLiteral("capture.toast.clipboardImageTooLarge")));
    EXPECT_NE(toastText(), ScreenTranslator::text(QStringLiteral("capture.toast.noClipboardImage")));

    // A 2x PNG of ours comes back at scale 2, fixed, translating at once.
    QImage image(300, 200, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::darkGreen);
    board.setContents({{Platform::kPngType, *CaptureOutput::pngData(image, 2)}});
    translator->translateClipboardImage(board);
    EXPECT_EQ(log.last("screen_clipboard_image"), (Log::Fields{{"w", "300"}, {"h", "200"}, {"scale", "2.00"}}));
    ASSERT_TRUE(translator->overlay().isOpen());
    ASSERT_TRUE(translator->selection());
    EXPECT_EQ(translator->selection()->size(), QSizeF(150, 100));
    EXPECT_TRUE(translator->shownView());
    EXPECT_FALSE(translator->canvas()); // no annotation tools
    EXPECT_EQ(translator->capture()->scale, 2);
    EXPECT_FALSE(translator->overlay().adjustable());
    EXPECT_EQ(log.count("screen_begin"), 0);
}

} // namespace
