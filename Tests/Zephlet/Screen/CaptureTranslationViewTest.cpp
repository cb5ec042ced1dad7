#include "Zephlet/Screen/CaptureTranslationView.h"

#include <gtest/gtest.h>

#include <QLabel>

#include "Support/LogRecorder.h"
#include "Support/SimTest.h"
#include "Zephlet/Core/Prefs.h"
#include "Zephlet/Screen/CaptureToast.h"
#include "Zephlet/Screen/ScreenResultModel.h"
#include "Zephlet/Screen/ScreenResultText.h"

namespace {

Segment segment(const QString& text, QRectF frame) {
    Segment s;
    s.text = text;
    s.frame = frame;
    s.id = Segment::makeID(text, frame);
    s.lineHeight = frame.height();
    s.colors = SegmentColors{{10, 200, 30}, {0, 0, 0}};
    return s;
}

// The view over the simulated engine (English to Spanish, online off) with
// a scripted reading.
class CaptureTranslationViewTest : public SimTest {
protected:
    void SetUp() override {
        SimTest::SetUp();
        savedNative = Prefs::shared().nativeLanguage();
        savedOnline = Prefs::shared().onlineTranslation();
        Prefs::shared().setNativeLanguage(QStringLiteral("es"));
        Prefs::shared().setOnlineTranslation(false);
        sim().translation().setTranslation(QStringLiteral("en"), QStringLiteral("es"), QStringLiteral("Good morning"),
                                           QStringLiteral("Buenos días"));
    }
    void TearDown() override {
        view.reset();
        time().advance(10);
        Prefs::shared().setNativeLanguage(savedNative);
        Prefs::shared().setOnlineTranslation(savedOnline);
        SimTest::TearDown();
    }
    CaptureTranslationView& make(QList<Segment> segments, std::optional<QString> error = {}) {
        QImage image(400, 200, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        view = std::make_unique<CaptureTranslationView>(CaptureImage{image, 2, std::nullopt});
        view->read = [segments, error](QImage, double) { return scripted(segments, error); };
        view->model().sourceLanguage = [](const QString&) { return QStringLiteral("en"); };
        view->onPhaseChange = [this](const CaptureTranslationPhase& p) { phases.append(p.kind); };
        return *view;
    }
    static Task<OnlineTranslation::Paragraphs> busyOnline() {
        co_await sleepFor(0.5);
        co_return OnlineTranslation::Paragraphs{{std::nullopt}, OnlineFailure::busy};
    }
    static Task<QList<Segment>> scripted(QList<Segment> segments, std::optional<QString> error) {
        co_await sleepFor(0.1);
        if (error) throw std::runtime_error(error->toStdString());
        co_return segments;
    }

    std::unique_ptr<CaptureTranslationView> view;
    QList<CaptureTranslationPhase::Kind> phases;
    LogRecorder log;
    QString savedNative;
    std::optional<bool> savedOnline;
};

TEST_F(CaptureTranslationViewTest, ReadsTranslatesAndRendersTheTranslatedImage) {
    CaptureTranslationView& v = make({segment(QStringLiteral("Good\u0007 morning"), QRectF(10, 10, 120, 20)),
                                      segment(QStringLiteral("  "), QRectF(10, 60, 50, 20))});
    EXPECT_EQ(v.phase().kind, CaptureTranslationPhase::recognizing);
    time().advance(5);
    ASSERT_EQ(v.phase().kind, CaptureTranslationPhase::done);
    EXPECT_EQ(phases, (QList<CaptureTranslationPhase::Kind>{CaptureTranslationPhase::translating,
                                                             CaptureTranslationPhase::done}));
    // The bell never reached the translator; the blank paragraph was dropped.
    EXPECT_EQ(v.model().originals(), QStringList{QStringLiteral("Good morning")});
    ASSERT_EQ(v.blocks().size(), 1);
    EXPECT_EQ(v.covers().size(), 1);
    EXPECT_EQ(v.blocks()[0].translation, QStringLiteral("Buenos días"));
    const std::optional<QImage> out = v.translatedImage();
    ASSERT_TRUE(out);
    EXPECT_EQ(out->size(), QSize(400, 200));
    // Inside the cover (points x 2): the block's background colour.
    const QRectF cover = v.covers()[0];
    const QPoint inside(int(cover.left() * 2 + 2), int(cover.bottom() * 2 - 2));
    EXPECT_EQ(out->pixelColor(inside), QColor(10, 200, 30));
    EXPECT_EQ(out->pixelColor(390, 190), QColor(Qt::white)); // untouched outside

    // The text page lists the translation.
    v.setPage(CapturePage::text);
    ASSERT_EQ(v.rows().size(), 1);
    EXPECT_EQ(v.rows()[0]->text(), QStringLiteral("Buenos días"));
    EXPECT_FALSE(v.rows()[0]->draft());
}

TEST_F(CaptureTranslationViewTest, NoTextAndFailures) {
    {
        CaptureTranslationView& v = make({});
        time().advance(5);
        EXPECT_EQ(v.phase().kind, CaptureTranslationPhase::noText);
        EXPECT_EQ(log.count("screen_no_text"), 1);
    }
    {
        CaptureTranslationView& v = make({}, QStringLiteral("engine gone"));
        time().advance(5);
        EXPECT_EQ(v.phase(), CaptureTranslationPhase::failure(QStringLiteral("engine gone")));
    }
    {
        sim().translation().setFailure(TranslationError::unsupportedLanguagePairing);
        CaptureTranslationView& v = make({segment(QStringLiteral("Good morning"), QRectF(10, 10, 120, 20))});
        time().advance(5);
        EXPECT_EQ(v.phase().kind, CaptureTranslationPhase::failed);
        sim().translation().setFailure(std::nullopt);
    }
    EXPECT_TRUE(ScreenResultText::rightToLeft(QStringLiteral("ar")));
    EXPECT_FALSE(ScreenResultText::rightToLeft(QStringLiteral("es")));
}

// The online pass failing for a reason the user should hear of: the
// model's notice shows as a toast, once, while the on-device result stands.
TEST_F(CaptureTranslationViewTest, TheModelsNoticeShowsAsAToastOnce) {
    CaptureTranslationView& v = make({segment(QStringLiteral("Good morning"), QRectF(10, 10, 120, 20))});
    v.model().onlineOn = [] { return true; };
    v.model().translateOnline = [](QStringList, QString, QString, bool) { return busyOnline(); };
    time().advance(2); // read, on-device and online passes done; the toast lasts 4 s
    ASSERT_EQ(v.phase().kind, CaptureTranslationPhase::done);
    const QString expected = OnlineTranslation::message(OnlineFailure::busy, OnlineTranslation::Place::screen);
    ASSERT_FALSE(expected.isEmpty());
    ASSERT_EQ(v.model().notice(), expected);
    QWidget* toast = CaptureToast::current();
    ASSERT_TRUE(toast);
    const QLabel* label = toast->findChild<QLabel*>();
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), expected);
    // The same notice told again raises no second toast.
    time().advance(5);
    EXPECT_EQ(CaptureToast::current(), nullptr);
    Q_EMIT v.model().noticeChanged();
    time().runPending();
    EXPECT_EQ(CaptureToast::current(), nullptr);
}

} // namespace
