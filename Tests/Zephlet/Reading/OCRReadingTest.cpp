#include "Zephlet/Reading/OCRReading.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QScopeGuard>

#include <gtest/gtest.h>

#include "Foundation/SerialQueue.h"
#include "Support/LogRecorder.h"
#include "Support/QtPrinters.h"
#include "Support/SimTest.h"
#include "Support/TaskProbe.h"
#include "Support/TempDir.h"
#include "Zephlet/Core/Prefs.h"
#include "Zephlet/Reading/EngineRest.h"

namespace {

using ReadingLayout::Band;

TEST(OCRReadingClipTest, BandsAreClippedToTheWatchedPane) {
    // An image 800 x 1000 pixels at scale 2; one band over rows 100-900
    // changed in two places.
    const Band band{QRectF(0, 100, 800, 800), {QRectF(100, 150, 200, 40), QRectF(600, 700, 100, 40)}};
    struct Case {
        const char* what;
        WatchSelection selection;
        bool stacked;
        QList<Band> bands;
        std::optional<QRectF> pane;
    };
    const QList<Case> cases = {
        {"the whole window", WatchSelection::window(), true, {band}, QRectF(0, 0, 800, 1000)},
        {"the older path clips nothing", WatchSelection::pane(QRectF(20, 300, 100, 50)), false, {band},
         QRectF(0, 0, 800, 1000)},
        // Pane (20, 300) 100 x 50 points: x 32-248, rows 408-892 pixels.
        {"a pane: 4 points to each side, 96 above and below", WatchSelection::pane(QRectF(20, 300, 100, 50)), true,
         {}, QRectF(32, 408, 216, 484)},
        {"a free region: the full width", WatchSelection::free(QRectF(20, 300, 100, 50)), true,
         {{QRectF(0, 408, 800, 484), {QRectF(600, 700, 100, 40)}}}, QRectF(0, 408, 800, 484)},
        {"a pane at the top: cut at the image's top", WatchSelection::pane(QRectF(40, 10, 100, 50)), true,
         {{QRectF(72, 100, 216, 212), {QRectF(100, 150, 188, 40)}}}, QRectF(72, 0, 216, 312)},
        {"a pane outside the image", WatchSelection::pane(QRectF(900, 10, 100, 50)), true, {}, std::nullopt},
    };
    for (const Case& c : cases) {
        const OCRReading::Clipped clipped = OCRReading::clipped({band}, c.selection, 2, 800, 1000, c.stacked);
        EXPECT_EQ(clipped.bands, c.bands) << c.what;
        EXPECT_EQ(clipped.pane, c.pane) << c.what;
    }
}

TEST(OCRReadingWidestTest, TheWidestLineIsKeptWhileTheWindowKeepsItsWidth) {
    const OCRReading::Widest kept{300, 500};
    EXPECT_EQ(OCRReading::knownWidest(kept, 501), 300.0);
    EXPECT_EQ(OCRReading::knownWidest(kept, 499), 300.0);
    EXPECT_FALSE(OCRReading::knownWidest(kept, 501.5));
    EXPECT_FALSE(OCRReading::knownWidest(std::nullopt, 500));

    struct Case {
        const char* what;
        std::optional<double> known, found;
        bool wholeRead;
        std::optional<OCRReading::Widest> kept;
    };
    const QList<Case> cases = {
        {"nothing found, nothing known: the entry goes", std::nullopt, std::nullopt, false, std::nullopt},
        {"nothing found: the known width stays", 300, std::nullopt, false, OCRReading::Widest{300, 640}},
        {"the whole region read: what was found", 300, 200, true, OCRReading::Widest{200, 640}},
        {"part of it read: the larger", 300, 200, false, OCRReading::Widest{300, 640}},
        {"part of it read, wider now", 300, 400, false, OCRReading::Widest{400, 640}},
        {"nothing known before", std::nullopt, 200, false, OCRReading::Widest{200, 640}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OCRReading::keptAfterRead(c.known, c.found, c.wholeRead, 640), c.kept) << c.what;
}

TEST(OCRReadingWarmUpTest, TheModelCacheRule) {
    TempDir dir;
    const QString empty = dir.file("empty");
    const QString full = dir.file("full");
    QDir().mkpath(empty + "/24A100");
    QDir().mkpath(full + "/24A100");
    QFile file(full + "/24A100/model.bundle");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    struct Case {
        const char* what;
        int major;
        std::optional<QString> build;
        QStringList roots;
        bool needed;
    };
    const QList<Case> cases = {
        {"an older system", 26, "24A100", {empty}, false},
        {"no system build", 27, std::nullopt, {empty}, false},
        {"empty caches", 27, "24A100", {empty, dir.file("missing")}, true},
        {"a compiled model in one cache", 27, "24A100", {empty, full}, false},
        {"another build's models", 27, "25B1", {full}, true},
        {"no caches folder at all", 28, "24A100", {}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OCRReading::needsWarmUpAtLaunch(c.major, c.build, c.roots), c.needed) << c.what;
    // Here there is no system build whose models are cached.
    EXPECT_FALSE(OCRReading::currentOSBuild());
    EXPECT_TRUE(OCRReading::modelCacheRoots().isEmpty());
}

TEST(OCRReadingWarmUpTest, StartsOnceAndFinishes) {
    OCRReading::WarmUpOnce once;
    EXPECT_FALSE(once.started());
    EXPECT_TRUE(once.begin());
    EXPECT_TRUE(once.busy());
    EXPECT_FALSE(once.begin()) << "a second call starts nothing";
    once.finish();
    EXPECT_TRUE(once.started());
    EXPECT_FALSE(once.busy());
    EXPECT_FALSE(once.begin()) << "no way back";
}

class OCRReadingTest : public SimTest {
protected:
    void SetUp() override {
        SimTest::SetUp();
        queue = std::make_shared<SerialQueue>(QStringLiteral("test.reading"));
        reader = std::make_unique<OCRReading>(queue);
        image = QImage(400, 600, QImage::Format_ARGB32);
        image.fill(Qt::white);
    }

    void line(const QRect& rect, const QString& text, const QColor& color) {
        QPainter(&image).fillRect(rect, color);
        sim().textRecognition().addBlock(color, text);
    }

    Frame frame(const QList<QRectF>& changed) const {
        Frame f;
        f.image = image;
        f.scale = 2;
        f.changed = changed;
        return f;
    }

    // Lets the reading thread finish and the main thread take what it posted.
    template <typename T>
    void finish(const std::shared_ptr<TaskProbe<T>>& p) {
        for (int turn = 0; turn < 100 && !p->done; ++turn) {
            queue->drain(30);
            time().runPending();
        }
    }

    std::shared_ptr<SerialQueue> queue;
    std::unique_ptr<OCRReading> reader;
    QImage image;
    WatchedWindow window{1, 77, QRectF(0, 0, 200, 300), std::nullopt, "Chat", WatchSelection::window()};
    LogRecorder log;
};

TEST_F(OCRReadingTest, ReadsTheChangedBandsOffTheMainThread) {
    // Eight lines in two chunks; the whole window changed.
    for (int k = 0; k < 8; ++k) {
        const int top = k < 2 ? 40 + k * 22 : 200 + (k - 2) * 22;
        line(QRect(20, top, 240, 16), QStringLiteral("line number %1").arg(k),
             QColor::fromHsv((k * 47) % 360, 255, 150));
    }
    QList<QList<Segment>> delivered;
    auto p = probe(reader->read(frame({QRectF(0, 0, 200, 300)}), window,
                                [&](const QList<Segment>& s) { delivered.append(s); }));
    EXPECT_FALSE(p->done) << "the read runs on the reading thread";
    finish(p);
    ASSERT_TRUE(p->done);
    ASSERT_TRUE(p->value) << "ended with an error";
    EXPECT_FALSE(p->value->isEmpty());
    // The whole window is one band at position 0: the lowest chunk comes
    // early, the last with the result.
    ASSERT_EQ(delivered.size(), 1);
    EXPECT_LT(delivered[0].size(), p->value->size());
    EXPECT_EQ(log.count("watch_ocr"), 1);
    // Six lines of one width: the widest is kept for the window, in points.
    const auto kept = reader->kept(77);
    ASSERT_TRUE(kept);
    EXPECT_NEAR(kept->width, 120, 2);
    EXPECT_EQ(kept->windowWidth, 200);
}

TEST_F(OCRReadingTest, NothingToReadAnswersAtOnce) {
    line(QRect(20, 40, 240, 16), "in the other pane", QColor(200, 0, 0));
    window.selection = WatchSelection::pane(QRectF(150, 200, 40, 60));
    // The change lies far above the pane and its margins.
    auto p = probe(reader->read(frame({QRectF(10, 20, 120, 8)}), window, [](const QList<Segment>&) {
        ADD_FAILURE() << "nothing to deliver";
    }));
    time().runPending();
    ASSERT_TRUE(p->done);
    ASSERT_TRUE(p->value);
    EXPECT_TRUE(p->value->isEmpty());
    EXPECT_TRUE(sim().textRecognition().calls().isEmpty());
    EXPECT_TRUE(log.entries.isEmpty());
}

TEST_F(OCRReadingTest, ACancelledReadEndsWithoutDeliveringOrKeeping) {
    for (int k = 0; k < 8; ++k) {
        const int top = k < 2 ? 40 + k * 22 : 200 + (k - 2) * 22;
        line(QRect(20, top, 240, 16), QStringLiteral("line number %1").arg(k),
             QColor::fromHsv((k * 47) % 360, 255, 150));
    }
    // Cancelled before the reading thread starts: no band is read.
    CancelToken token;
    int deliveries = 0;
    const auto count = [&](const QList<Segment>&) { ++deliveries; };
    queue->async([&] { token.cancel(); });
    auto p = probe(reader->read(frame({QRectF(0, 0, 200, 300)}), window, count, token));
    finish(p);
    ASSERT_TRUE(p->done);
    EXPECT_TRUE(p->errorAs<Cancelled>());
    EXPECT_EQ(deliveries, 0);
    EXPECT_TRUE(sim().textRecognition().calls().isEmpty());
    EXPECT_FALSE(reader->kept(77));

    // Cancelled once the first chunk was delivered (posted, not yet run):
    // the delivery is dropped and the read ends with Cancelled.
    CancelToken later;
    auto q = probe(reader->read(frame({QRectF(0, 0, 200, 300)}), window, count, later));
    queue->drain(30);
    later.cancel();
    finish(q);
    ASSERT_TRUE(q->done);
    EXPECT_TRUE(q->errorAs<Cancelled>());
    EXPECT_EQ(deliveries, 0);
    EXPECT_FALSE(reader->kept(77));
}

TEST_F(OCRReadingTest, ACaptureIsReadWhole) {
    line(QRect(20, 40, 240, 16), "first paragraph", QColor(200, 0, 0));
    line(QRect(20, 400, 240, 16), "second paragraph", QColor(0, 0, 200));
    auto p = probe(OCRReading::readCapture(image, 2));
    for (int turn = 0; turn < 100 && !p->done; ++turn) {
        ReadingOCR::readingQueue()->drain(30);
        time().runPending();
    }
    ASSERT_TRUE(p->value);
    ASSERT_EQ(p->value->size(), 2);
    EXPECT_EQ(p->value->at(0).text, "first paragraph");
    EXPECT_EQ(p->value->at(1).frame, QRectF(10, 200, 120, 8));
    EXPECT_EQ(log.last("watch_ocr")["band"], "300");
}

TEST_F(OCRReadingTest, TheWarmUpRunsOnceUntilTheEnginesRest) {
    const auto settle = [this] {
        ReadingOCR::readingQueue()->drain(60);
        time().runPending();
        ReadingOCR::readingQueue()->drain(60);
        time().runPending();
    };
    // What is read is translated from the foreign language into the native
    // one: the warm-up starts that on-device engine too, and only then.
    Prefs& prefs = Prefs::shared();
    const QString savedNative = prefs.nativeLanguage();
    const QString savedForeign = prefs.foreignLanguage();
    const auto restore = qScopeGuard([&] {
        prefs.setNativeLanguage(savedNative);
        prefs.setForeignLanguage(savedForeign);
    });
    prefs.setNativeLanguage(QStringLiteral("es"));
    prefs.setForeignLanguage(QStringLiteral("en"));
    const auto translationWarmUps = [this] {
        int count = 0;
        for (const auto& call : sim().translation().calls())
            count += call.kind == Platform::Sim::SimTranslation::Call::Kind::prepare && call.source == "en" &&
                     call.target == "es";
        return count;
    };
    EXPECT_TRUE(OCRReading::needsWarmUp());
    EXPECT_TRUE(OCRReading::isPreparingModel()) << "the engines start cold";
    EXPECT_TRUE(OCRReading::warmUp());
    EXPECT_FALSE(OCRReading::warmUp());
    time().runPending();
    EXPECT_EQ(translationWarmUps(), 1);
    EXPECT_FALSE(OCRReading::needsWarmUp());
    settle();
    EXPECT_FALSE(OCRReading::isPreparingModel());
    ASSERT_EQ(log.count("ocr_warm"), 1);
    bool ok = false;
    log.last("ocr_warm")["ms"].toLongLong(&ok);
    EXPECT_TRUE(ok);
    // One small recognition: 240 x 48 pixels.
    const auto calls = sim().textRecognition().calls();
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].imageSize, QSize(240, 48));

    // A read before the quiet spell is over starts it again.
    time().advance(EngineRest::kQuietSeconds - 1);
    line(QRect(20, 40, 240, 16), "a line", QColor(200, 0, 0));
    auto p = probe(OCRReading::readCapture(image, 2));
    for (int turn = 0; turn < 100 && !p->done; ++turn)
        settle();
    ASSERT_TRUE(p->value);
    time().advance(EngineRest::kQuietSeconds - 1);
    settle();
    EXPECT_EQ(sim().textRecognition().releases(), 0);
    EXPECT_EQ(log.count("ocr_rest"), 0);

    // Quiet for the whole spell: the engines rest, and the next warm-up
    // starts them again.
    time().advance(1);
    settle();
    EXPECT_EQ(sim().textRecognition().releases(), 1);
    EXPECT_EQ(log.count("ocr_rest"), 1);
    EXPECT_TRUE(OCRReading::needsWarmUp());
    EXPECT_TRUE(OCRReading::warmUp());
    settle();
    EXPECT_EQ(log.count("ocr_warm"), 2);
    EXPECT_EQ(translationWarmUps(), 2);
}

} // namespace
