// The session's translation views and output actions, with stand-in
// views whose phase the test drives.
#include <gtest/gtest.h>

#include "Support/LogRecorder.h"
#include "Support/QtPrinters.h"
#include "Support/SimTest.h"
#include "Zephlet/Screen/ScreenTestSupport.h"
#include "Zephlet/Screen/ScreenTranslator.h"
#include "Zephlet/Screen/SelectionOverlay.h"
#include "Zephlet/Screen/SelectionView.h"

namespace {

using namespace ScreenEvents;
using Item = CaptureToolbar::Item;
using SaveResult = CaptureOutput::SaveResult;

class FakeView final : public CaptureTranslationViewing {
public:
    explicit FakeView(CaptureImage capture) : capture(std::move(capture)) {}
    CapturePage page() const override { return m_page; }
    void setPage(CapturePage page) override { m_page = page; }
    CaptureTranslationPhase phase() const override { return m_phase; }
    QSizeF preferredTextPageSize() const override { return {300, 200}; }
    std::optional<QImage> translatedImage() const override {
        QImage out = capture.image.copy();
        out.fill(Qt::red);
        return out;
    }
    void report(CaptureTranslationPhase phase) {
        m_phase = phase;
        if (onPhaseChange) onPhaseChange(phase);
    }
    CaptureImage capture;

private:
    CapturePage m_page = CapturePage::image;
    CaptureTranslationPhase m_phase;
};

class ScreenOutputTest : public SimTest {
protected:
    void SetUp() override {
        SimTest::SetUp();
        translator = std::make_unique<ScreenTranslator>();
        const quint32 window = sim().desktop().addWindow({0, 42, {}, {}, QRectF(0, 0, 1440, 900)});
        sim().screenCapture().setWindowPainter(
            window, [](QPainter& p, QSizeF size) { p.fillRect(QRectF(QPointF(), size), Qt::blue); });
        translator->makeTranslationView = [this](const CaptureImage& capture) {
            auto* view = new FakeView(capture);
            made.append(view);
            return view;
        };
        translator->copyImage = [this](QImage image, double scale) -> Task<bool> {
            copies.append({image, scale});
            co_return copyWorks;
        };
        translator->savePanel = [this](QImage image, double, QDateTime) -> Task<SaveResult> {
            saved.append(image);
            overlayHiddenWhileSaving = !translator->overlay().views().first().view->isVisible();
            co_return saveAnswer;
        };
        translator->pinImage = [this](const QImage& image, QSizeF size, QRectF global) {
            pins.append({image, size, global});
        };
    }
    void TearDown() override {
        translator.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        SimTest::TearDown();
    }
    SelectionView& view() { return *translator->overlay().views().first().view; }
    FakeView* shown() { return static_cast<FakeView*>(translator->shownView()); }
    void select() {
        translator->begin();
        drag(view(), {100, 100}, {300, 200});
    }

    struct Copy {
        QImage image;
        double scale;
    };
    struct Pin {
        QImage image;
        QSizeF size;
        QRectF global;
    };
    LogRecorder log;
    std::unique_ptr<ScreenTranslator> translator;
    QList<QPointer<FakeView>> made;
    QList<Copy> copies;
    QList<QImage> saved;
    QList<Pin> pins;
    bool copyWorks = true;
    SaveResult saveAnswer = SaveResult::saved;
    bool overlayHiddenWhileSaving = false;
};

TEST_F(ScreenOutputTest, TranslateWaitsForTheCaptureAndFollowsTheNewest) {
    sim().screenCapture().setDelay(1);
    select();
    translator->perform(Item::translate);
    EXPECT_TRUE(made.isEmpty());
    time().advance(0.5);
    drag(view(), {150, 150}, {170, 170}); // settled again while capturing
    time().advance(2);
    ASSERT_EQ(made.size(), 1);
    EXPECT_EQ(made[0]->capture.screenRect, QRectF(120, 120, 200, 100)); // moved by the drag
    EXPECT_EQ(shown(), made[0]);
    EXPECT_TRUE(translator->toolbar()->selected().contains(Item::translate));
    EXPECT_TRUE(translator->toolbar()->disabled().contains(Item::copy)); // still recognising
    made[0]->report({CaptureTranslationPhase::translating, {}});
    made[0]->report({CaptureTranslationPhase::done, {}});
    EXPECT_EQ(log.count("screen_phase"), 2);
    EXPECT_EQ(log.last("screen_phase").value("phase"), "done");
    EXPECT_FALSE(translator->toolbar()->disabled().contains(Item::copy));
}

// A selection settled again while a page over it is open or still
// opening (a drag let go just after the page came up): the page goes with
// the old capture and opens again, on the same page, over the new one.
TEST_F(ScreenOutputTest, APageOpenWhenTheSelectionSettlesAgainOpensOverTheNewCapture) {
    sim().screenCapture().setDelay(1);
    select();
    const Platform::Screen on = translator->overlay().views().first().screen;
    translator->perform(Item::text);
    time().advance(1.5);
    ASSERT_EQ(made.size(), 1);
    ASSERT_EQ(shown(), made[0]);
    EXPECT_EQ(shown()->page(), CapturePage::text);

    translator->settle(QRectF(120, 120, 200, 100), on);
    EXPECT_FALSE(made[0]) << "the old capture's page goes";
    EXPECT_EQ(translator->shownView(), nullptr);
    time().advance(2);
    ASSERT_EQ(made.size(), 2) << "the page opens again once the new capture is in";
    EXPECT_EQ(shown(), made[1]);
    EXPECT_EQ(made[1]->page(), CapturePage::text);
    EXPECT_EQ(made[1]->capture.screenRect, QRectF(120, 120, 200, 100).translated(on.frame.topLeft()));
    EXPECT_TRUE(translator->toolbar()->selected().contains(Item::text));

    // Settled again with nothing open: nothing opens by itself.
    translator->perform(Item::text); // closes it
    translator->settle(QRectF(100, 100, 100, 100), on);
    time().advance(2);
    EXPECT_EQ(made.size(), 2);
    EXPECT_EQ(translator->shownView(), nullptr);
}

TEST_F(ScreenOutputTest, SlotParksReusesAndDrops) {
    select();
    time().runPending();
    struct Step {
        const char* what;
        Item item;
        std::optional<CaptureTranslationPhase::Kind> reportFirst; // the shown view's phase before the click
        int madeAfter;
        bool shownAfter;
        const char* logged; // event expected from the click, or empty
    };
    const Step steps[] = {
        {"translate opens", Item::translate, std::nullopt, 1, true, ""},
        {"text switches the same view", Item::text, CaptureTranslationPhase::done, 1, true, "screen_page"},
        {"text again parks it", Item::text, std::nullopt, 1, false, ""},
        {"translate reuses it", Item::translate, std::nullopt, 1, true, "screen_translation_reused"},
        {"translate closes it again", Item::translate, std::nullopt, 1, false, ""},
        {"and reuses it again", Item::translate, std::nullopt, 1, true, "screen_translation_reused"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        if (s.reportFirst) shown()->report({*s.reportFirst, {}});
        const int before = s.logged[0] ? log.count(s.logged) : 0;
        translator->perform(s.item);
        time().runPending();
        EXPECT_EQ(made.size(), s.madeAfter);
        EXPECT_EQ(bool(translator->shownView()), s.shownAfter);
        if (s.logged[0]) {
            EXPECT_EQ(log.count(s.logged), before + 1);
        }
    }
    EXPECT_EQ(log.last("screen_translation_reused").value("page"), "image");
    EXPECT_TRUE(made[0]); // one view all along

    // Twice while running: dropped, a third click makes a new one.
    translator->perform(Item::translate); // closes the done view (parked)
    translator->resetSelection();
    drag(view(), {100, 100}, {300, 200});
    time().runPending();
    EXPECT_FALSE(made[0]); // a new selection drops the parked view
    translator->perform(Item::translate);
    time().runPending();
    ASSERT_EQ(made.size(), 2);
    translator->perform(Item::translate);
    time().runPending();
    EXPECT_FALSE(made[1]); // unfinished: never kept
    translator->perform(Item::translate);
    time().runPending();
    EXPECT_EQ(made.size(), 3);
    EXPECT_EQ(log.count("screen_translation_reused"), 2);
}

TEST_F(ScreenOutputTest, CopyAndDone) {
    select();
    time().runPending();
    translator->perform(Item::copy); // no translation: the capture itself
    time().runPending();
    ASSERT_EQ(copies.size(), 1);
    EXPECT_EQ(copies[0].scale, 2);
    EXPECT_EQ(copies[0].image.size(), QSize(400, 200));
    EXPECT_EQ(copies[0].image.pixelColor(5, 5), QColor(Qt::blue));
    EXPECT_EQ(log.last("screen_copied"), Log::Fields{});
    EXPECT_EQ(translator->toolbar()->status(), ScreenTranslator::text("capture.status.copied"));

    translator->perform(Item::translate);
    time().runPending();
    translator->perform(Item::done); // still recognising: nothing goes out
    time().runPending();
    EXPECT_EQ(copies.size(), 1);
    shown()->report({CaptureTranslationPhase::done, {}});
    EXPECT_EQ(shown()->capture.image.size(), QSize(400, 200));
    EXPECT_EQ(shown()->translatedImage()->size(), QSize(400, 200));
    copyWorks = false;
    translator->perform(Item::done);
    time().runPending();
    ASSERT_EQ(copies.size(), 2);
    EXPECT_EQ(copies[1].image.size(), QSize(400, 200));
    EXPECT_EQ(copies[1].image.pixelColor(5, 5), QColor(Qt::red)); // the translated image
    EXPECT_EQ(log.last("screen_copy_failed").value("from"), "done");
    EXPECT_TRUE(translator->overlay().isOpen()); // stays open to try again
    copyWorks = true;
    key(view(), Qt::Key_Return);
    time().runPending();
    EXPECT_EQ(log.last("screen_copied").value("from"), "done");
    EXPECT_FALSE(translator->overlay().isOpen());
}

TEST_F(ScreenOutputTest, SaveHidesTheOverlayAndAnswers) {
    struct Case {
        SaveResult answer;
        const char* logged;
        bool openAfter;
        std::optional<QString> status;
    };
    const Case cases[] = {
        {SaveResult::cancelled, "cancelled", true, std::nullopt},
        {SaveResult::failed, "failed", true, ScreenTranslator::text("capture.status.saveFailed")},
        {SaveResult::saved, "saved", false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.logged);
        select();
        time().runPending();
        saveAnswer = c.answer;
        translator->perform(Item::save);
        time().runPending();
        EXPECT_TRUE(overlayHiddenWhileSaving);
        EXPECT_EQ(log.last("screen_save").value("result"), c.logged);
        EXPECT_EQ(translator->overlay().isOpen(), c.openAfter);
        if (c.openAfter) {
            EXPECT_TRUE(translator->overlay().views().first().view->isVisible());
            EXPECT_TRUE(translator->selection()); // the same selection
            EXPECT_EQ(translator->toolbar()->status(), c.status);
        }
    }
}

// The save dialog takes the keyboard from the application the user was
// in; it gets it back when the session ends, not while the session goes on
// after a cancel, and never when this program itself was in front.
TEST_F(ScreenOutputTest, TheApplicationInFrontBeforeSavingGetsTheKeyboardBack) {
    sim().desktop().launch({42, QStringLiteral("org.example.editor"), QStringLiteral("Editor")});
    sim().desktop().setFrontmost(42);
    select();
    time().runPending();
    saveAnswer = SaveResult::cancelled;
    translator->perform(Item::save);
    time().runPending();
    EXPECT_TRUE(sim().desktop().activationRequests().isEmpty());
    // The dialog had the keyboard meanwhile: the first application in front
    // is the one remembered.
    sim().desktop().setFrontmost(sim().desktop().currentProcessID());
    saveAnswer = SaveResult::saved;
    translator->perform(Item::save);
    time().runPending();
    EXPECT_FALSE(translator->overlay().isOpen());
    EXPECT_EQ(sim().desktop().activationRequests(), QList<qint32>{42});

    // This program in front: nothing to give back.
    EXPECT_EQ(sim().desktop().frontmostApplication()->pid, 42);
    sim().desktop().setFrontmost(sim().desktop().currentProcessID());
    select();
    time().runPending();
    translator->perform(Item::save);
    time().runPending();
    EXPECT_EQ(sim().desktop().activationRequests(), QList<qint32>{42});
}

TEST_F(ScreenOutputTest, PinCoversTheSelectionAndEnds) {
    select();
    time().runPending();
    translator->perform(Item::pin);
    time().runPending();
    ASSERT_EQ(pins.size(), 1);
    EXPECT_EQ(pins[0].size, QSizeF(200, 100));
    EXPECT_EQ(pins[0].global, QRectF(100, 100, 200, 100));
    EXPECT_EQ(pins[0].image.size(), QSize(400, 200));
    EXPECT_FALSE(translator->overlay().isOpen());
}

TEST_F(ScreenOutputTest, OutputAfterTheSessionEndedDoesNothing) {
    sim().screenCapture().setDelay(1);
    select();
    translator->perform(Item::copy);
    translator->perform(Item::pin);
    translator->end();
    time().advance(2);
    EXPECT_TRUE(copies.isEmpty());
    EXPECT_TRUE(pins.isEmpty());
    // A failed capture: the output says so.
    select();
    sim().screenCapture().failOnce(Platform::CaptureFailure::displayNotFound);
    drag(view(), {100, 100}, {200, 200});
    translator->perform(Item::copy);
    time().advance(2);
    EXPECT_TRUE(copies.isEmpty());
    EXPECT_EQ(translator->toolbar()->status(), ScreenTranslator::text("capture.status.captureFailed"));
}

} // namespace
