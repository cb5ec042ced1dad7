/*
 * Drives the whole translation view over a simulated clock: a scripted read, the translating of
 * its lines, then the canvas, the baked image, the text page and the toasts. make() builds a view
 * whose read answers after 0.1 seconds; translations come from the simulated engine, or after a
 * second from answer(). The read has not begun when make() returns, so overrides can still be set,
 * and a phase is caught by choosing how far to advance the clock. Prefs and the paint font are
 * shared state, which the fixture sets and puts back.
 */
#include "Zephlet/CaptureView/CaptureTranslationView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>

#include "Support/LogRecorder.h"
#include "Support/SimTest.h"
#include "Zephlet/Core/Localized.h"
#include "Zephlet/Core/Prefs.h"
#include "Zephlet/Painting/PaintText.h"
#include "Zephlet/CaptureView/CaptureBlockTextView.h"
#include "Zephlet/CaptureView/CaptureCanvasView.h"
#include "Zephlet/CaptureView/CaptureTextPage.h"
#include "Zephlet/CaptureView/CaptureTextPageModel.h"
#include "Zephlet/CaptureView/ScreenResultModel.h"

namespace {

using Phase = CaptureTranslationPhase;
using Results = QList<std::optional<QString>>;

// Green as the background makes a baked cover stand out from the white capture when single pixels
// are checked.
Segment segment(const QString& text, QRectF frame, bool confident = true) {
    Segment s;
    s.text = text;
    s.frame = frame;
    s.id = Segment::makeID(text, frame);
    s.lineHeight = frame.height();
    s.confident = confident;
    s.colors = SegmentColors{{10, 200, 30}, {0, 0, 0}};
    return s;
}

// A line whose version numbers are kept as pictures: its key reads
// "Install ⟦1⟧ over ⟦2⟧ today".
Segment withPieces(QRectF frame) {
    Segment s = segment(QStringLiteral("Install v2.0 over v1.9 today"), frame);
    // The order gives the placeholder numbers: ⟦1⟧ is v2.0 and ⟦2⟧ is v1.9.
    s.keep = {KeptPiece{QStringLiteral("v2.0"), QRectF(frame.left() + 40, frame.top(), 20, frame.height()), {}},
              KeptPiece{QStringLiteral("v1.9"), QRectF(frame.left() + 90, frame.top(), 20, frame.height()), {}}};
    return s;
}

// The view over the simulated engine (English to Spanish, online off) with
// a scripted reading.
class CaptureTranslationViewTest : public SimTest {
protected:
    void SetUp() override {
        SimTest::SetUp();
        // A fixed family keeps the layouts from depending on the default font of the machine.
        PaintFont::setFamilyForTesting(QStringLiteral("DejaVu Sans"));
        savedNative = Prefs::shared().nativeLanguage();
        savedOnline = Prefs::shared().onlineTranslation();
        Prefs::shared().setNativeLanguage(QStringLiteral("es"));
        Prefs::shared().setOnlineTranslation(false);
        sim().translation().setTranslation(QStringLiteral("en"), QStringLiteral("es"), QStringLiteral("Good morning"),
                                           QStringLiteral("Buenos días"));
    }
    void TearDown() override {
        // The view goes first, while the simulated services and clock still work. Advancing 10
        // seconds then lets waiting tasks, the longest of which sleeps 5, run out before the base
        // class tears down.
        view.reset();
        time().advance(10);
        Prefs::shared().setNativeLanguage(savedNative);
        Prefs::shared().setOnlineTranslation(savedOnline);
        PaintFont::setFamilyForTesting({});
        SimTest::TearDown();
    }
    // Each call replaces the fixture's view, so a reference from an earlier call must not be used
    // after the next one. The size is in pixels: 400 x 200 at scale 2 is a capture of 200 x 100
    // points.
    CaptureTranslationView& make(QList<Segment> segments, std::optional<QString> error = {}, QSize size = {400, 200},
                                 double scale = 2) {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        view = std::make_unique<CaptureTranslationView>(CaptureImage{image, scale, std::nullopt});
        view->readOverride = [this, segments, error](QImage, double, CancelToken token) {
            readToken = token;
            return scripted(segments, error, token);
        };
        // The simulated engine's translation is scripted from en to es, so the source is fixed to
        // match.
        view->model().sourceLanguage = [](const QString&) { return QStringLiteral("en"); };
        view->onPhaseChange = [this](const Phase& p) { phases.append(p.kind); };
        return *view;
    }
    // The model replaced by a translation that answers after a second.
    void answer(Results results) {
        // This is set on the current view, so it has to follow make(). The results line up with
        // the targets by position, not by text; a short list leaves the last targets without one.
        view->translateOverride = [results](QStringList texts) { return delayed(results, texts); };
    }
    static Task<Results> delayed(Results results, QStringList texts) {
        co_await sleepFor(1);
        (void)texts;
        co_return results;
    }
    // One paragraph without a translation, and the reason: what the online pass gives back when
    // the service is busy.
    static Task<OnlineTranslation::Paragraphs> busyOnline() {
        co_await sleepFor(0.5);
        co_return OnlineTranslation::Paragraphs{{std::nullopt}, OnlineFailure::busy};
    }
    // The parameters are values because a coroutine keeps them in its frame: the list and the
    // token have to last beyond the first suspension, when the caller has already returned. The
    // check after the sleep ends a cancelled read with an exception rather than with segments.
    static Task<QList<Segment>> scripted(QList<Segment> segments, std::optional<QString> error, CancelToken token) {
        co_await sleepFor(0.1, token);
        token.throwIfCancelled();
        if (error) throw std::runtime_error(error->toStdString());
        co_return segments;
    }
    QStringList translatedIDs() const { return view->translations().keys(); }

    std::unique_ptr<CaptureTranslationView> view;
    QList<Phase::Kind> phases;
    // A copy that outlives the view, so a test can ask for its state once the view is gone.
    CancelToken readToken;
    LogRecorder log;
    QString savedNative;
    std::optional<bool> savedOnline;
};

TEST_F(CaptureTranslationViewTest, ReadsTranslatesAndRendersTheTranslatedImage) {
    CaptureTranslationView& v = make({segment(QStringLiteral("Good\u0007 morning"), QRectF(10, 10, 120, 20)),
                                      segment(QStringLiteral("  "), QRectF(10, 60, 50, 20))});
    EXPECT_EQ(v.phase().kind, Phase::recognizing);
    EXPECT_FALSE(v.translatedImage()) << "no image while busy";
    time().advance(5);
    ASSERT_EQ(v.phase().kind, Phase::done);
    // Recognizing is missing because the view is already in it when make() attaches the callback.
    EXPECT_EQ(phases, (QList<Phase::Kind>{Phase::translating, Phase::done}));
    // The bell never reached the translator; the blank line was dropped.
    EXPECT_EQ(v.model().originals(), QStringList{QStringLiteral("Good morning")});
    EXPECT_EQ(log.last("capture_translate_ocr").value(QStringLiteral("segments")), QStringLiteral("1"));
    ASSERT_EQ(v.blocks().size(), 1);
    ASSERT_EQ(v.covers().size(), 1);
    EXPECT_EQ(v.blocks()[0].translation, QStringLiteral("Buenos días"));
    EXPECT_EQ(log.last("capture_translate_painted"),
              (Log::Fields{{QStringLiteral("blocks"), QStringLiteral("1")},
                           {QStringLiteral("segments"), QStringLiteral("1")},
                           {QStringLiteral("draft"), QStringLiteral("false")}}));
    const std::optional<QImage> out = v.translatedImage();
    ASSERT_TRUE(out);
    EXPECT_EQ(out->size(), QSize(400, 200));
    const QRectF cover = v.covers()[0];
    // Covers are in points, the image in pixels at scale 2. The point lies 2 pixels inside the
    // bottom left corner of the cover, and (390, 190) is far from any text.
    EXPECT_EQ(out->pixelColor(int(cover.left() * 2 + 2), int(cover.bottom() * 2 - 2)), QColor(10, 200, 30));
    EXPECT_EQ(out->pixelColor(390, 190), QColor(Qt::white));

    // The canvas holds the block's text view; the text page lists the row.
    ASSERT_EQ(v.canvas()->textViews().size(), 1);
    EXPECT_TRUE(v.canvas()->textViews()[0]->toPlainText().startsWith(QStringLiteral("Buenos")));
    ASSERT_EQ(v.textModel().rows().size(), 1);
    EXPECT_EQ(v.textModel().rows()[0].original, QStringLiteral("Good morning"));
    EXPECT_EQ(v.textModel().rows()[0].translation, QStringLiteral("Buenos días"));
    v.setPage(CapturePage::text);
    // isHidden() is asked because the view itself is not shown, and isVisible() would be false for
    // both pages.
    EXPECT_TRUE(v.canvas()->isHidden());
    EXPECT_FALSE(v.textPage()->isHidden());
    ASSERT_EQ(v.textPage()->rows().size(), 1);
}

TEST_F(CaptureTranslationViewTest, NothingReadableAndFailures) {
    {
        // Read segments with no meaning at all are nothing.
        CaptureTranslationView& v = make({segment(QStringLiteral(" \t "), QRectF(10, 10, 50, 20))});
        time().advance(5);
        EXPECT_EQ(v.phase().kind, Phase::noText);
        EXPECT_EQ(log.last("capture_translate_ocr").value(QStringLiteral("segments")), QStringLiteral("0"));
        EXPECT_EQ(v.translatedImage()->size(), QSize(400, 200)) << "the plain capture";
        EXPECT_EQ(v.textModel().status(), tr_("ScreenTranslate", "screen.status.noText", "没认出文字"));
    }
    {
        CaptureTranslationView& v = make({}, QStringLiteral("engine gone"));
        time().advance(5);
        EXPECT_EQ(v.phase(), Phase::failure(QStringLiteral("engine gone")));
    }
    {
        sim().translation().setFailure(TranslationError::unsupportedLanguagePairing);
        CaptureTranslationView& v = make({segment(QStringLiteral("Good morning"), QRectF(10, 10, 120, 20))});
        // One second is enough for the read and the engine's failure, and short enough for the
        // toast to be still up; five more see it gone.
        time().advance(1);
        ASSERT_EQ(v.phase().kind, Phase::failed);
        EXPECT_FALSE(v.toast()->isHidden());
        EXPECT_EQ(v.toast()->property("message").toString(), tr_("ScreenTranslate", "screen.status.failed", "翻译出错（可能要先下载这个语言的语言包）"));
        // The same failure told again raises no second toast.
        time().advance(5);
        EXPECT_TRUE(v.toast()->isHidden());
        Q_EMIT v.model().phaseChanged();
        time().runPending();
        EXPECT_TRUE(v.toast()->isHidden());
        sim().translation().setFailure(std::nullopt);
    }
}

// Which translations are shown: each target on its own merits.
TEST_F(CaptureTranslationViewTest, TranslationsAreAcceptedOneByOne) {
    const QList<Segment> segments = {
        segment(QStringLiteral("The first line"), QRectF(10, 10, 150, 12)),
        withPieces(QRectF(10, 30, 180, 12)),
        segment(QStringLiteral("Hello, world"), QRectF(10, 50, 150, 12)),
        segment(QStringLiteral("A third line"), QRectF(10, 70, 150, 12)),
        segment(QStringLiteral("Last words here"), QRectF(10, 90, 150, 12)),
    };
    struct Case {
        const char* what;
        Results results;
        QList<int> shown; // segment indexes
    };
    // Segment 1 needs both of its placeholders and no others: the first case loses ⟦2⟧, the last
    // adds ⟦3⟧. A missing or blank result shows nothing, and the last list is one short, so
    // segment 4 gets none. "the FIRST line!" and "hello world" only repeat their originals.
    const QList<Case> cases = {
        {"a lost placeholder leaves only its line",
         {QStringLiteral("La primera"), QStringLiteral("Instala ⟦1⟧ hoy"), QStringLiteral("Hola, mundo"),
          QStringLiteral("Una tercera"), QStringLiteral("Últimas")},
         {0, 2, 3, 4}},
        {"moved placeholders are fine",
         {QStringLiteral("La primera"), QStringLiteral("Hoy ⟦2⟧ por ⟦1⟧"), std::nullopt, QStringLiteral("  "),
          QStringLiteral("Últimas")},
         {0, 1, 4}},
        {"equal but for case and punctuation is no translation",
         {QStringLiteral("the FIRST line!"), QStringLiteral("Instala ⟦1⟧ sobre ⟦2⟧ ⟦3⟧"),
          QStringLiteral("hello world"), QStringLiteral("Una tercera")},
         {3}},
    };
    for (const Case& c : cases) {
        CaptureTranslationView& v = make(segments);
        answer(c.results);
        time().advance(3);
        ASSERT_EQ(v.phase().kind, Phase::done) << c.what;
        QStringList expected;
        for (int i : c.shown)
            expected.append(segments[i].id);
        // Only which ids are shown matters, not the order of the keys.
        QStringList got = translatedIDs();
        expected.sort();
        got.sort();
        EXPECT_EQ(got, expected) << c.what;
    }
    // A kept piece's placeholder reads as the piece on the text page.
    CaptureTranslationView& v = make(segments);
    answer({std::nullopt, QStringLiteral("Instala ⟦1⟧ sobre ⟦2⟧ hoy")});
    time().advance(3);
    EXPECT_EQ(v.textModel().rows()[1].translation, QStringLiteral("Instala v2.0 sobre v1.9 hoy"));
    EXPECT_EQ(v.textModel().rows()[0].translation, std::nullopt);
}

TEST_F(CaptureTranslationViewTest, EqualModelChangesLayOutOnce) {
    CaptureTranslationView& v = make({segment(QStringLiteral("Good morning"), QRectF(10, 10, 120, 20))});
    time().advance(5);
    ASSERT_EQ(v.phase().kind, Phase::done);
    const int layouts = v.layouts();
    EXPECT_EQ(layouts, 1);
    const QList<CaptureBlockTextView*> views = v.canvas()->textViews();
    // Signals without a change behind them, two in one turn and one later. None may build the text
    // views again, which the comparison of pointers below would show.
    Q_EMIT v.model().translationsChanged();
    Q_EMIT v.model().draftChanged();
    time().runPending();
    Q_EMIT v.model().translationsChanged();
    time().runPending();
    EXPECT_EQ(v.layouts(), layouts);
    EXPECT_EQ(v.canvas()->textViews(), views);
}

TEST_F(CaptureTranslationViewTest, DotsWhileTranslating) {
    CaptureTranslationView& v = make({segment(QStringLiteral("Good morning"), QRectF(30, 10, 120, 20)),
                                      segment(QStringLiteral("Unsure words"), QRectF(30, 50, 120, 10), false),
                                      segment(QStringLiteral("Another line"), QRectF(3, 80, 120, 20))});
    // The answer comes about 1.1 seconds in, so at 0.5 the view is still translating. One result
    // for two targets leaves the third segment untranslated, and its dot must go all the same once
    // the phase is done.
    answer({QStringLiteral("Buenos días")});
    time().advance(0.5);
    ASSERT_EQ(v.phase().kind, Phase::translating);
    const QList<PaintMarker> during = v.canvas()->markers();
    ASSERT_EQ(during.size(), 3);
    EXPECT_EQ(during[0].kind, PaintMarker::Kind::unsure);
    // A dot is 6 square, starts 8 left of its line and is centred on its height: 50 + 5 - 3 = 52.
    EXPECT_EQ(during[0].rect, QRectF(30 - 8, 50 + 5 - 3, 6, 6));
    EXPECT_EQ(during[1].kind, PaintMarker::Kind::pending);
    EXPECT_EQ(during[2].kind, PaintMarker::Kind::pending);
    // 3 - 8 = -5 would lie outside, so x is held at 1.
    EXPECT_EQ(during[2].rect, QRectF(1, 80 + 10 - 3, 6, 6)) << "never left of the capture";
    time().advance(1);
    ASSERT_EQ(v.phase().kind, Phase::done);
    ASSERT_EQ(v.canvas()->markers().size(), 1);
    EXPECT_EQ(v.canvas()->markers()[0].kind, PaintMarker::Kind::unsure);
}

TEST_F(CaptureTranslationViewTest, AllNativeEndsDoneWithItsToast) {
    sim().languages().setAnswer(QStringLiteral("Buenos días a todos"), QStringLiteral("es"), 0.99);
    CaptureTranslationView& v = make({segment(QStringLiteral("Buenos días a todos"), QRectF(10, 10, 150, 20))});
    bool asked = false;
    // The one line is in the reader's language, so there is no target and the translator must not
    // be called; done is reached without it.
    v.translateOverride = [&asked](QStringList) -> Task<Results> {
        asked = true;
        co_return Results{};
    };
    time().advance(1);
    EXPECT_EQ(v.phase().kind, Phase::done);
    EXPECT_FALSE(asked);
    EXPECT_TRUE(v.textModel().allNative());
    EXPECT_EQ(v.toast()->property("message").toString(), tr_("ScreenTranslate", "screen.status.allNative", "图里的字已经是你的母语"));
    ASSERT_EQ(v.textModel().rows().size(), 1);
    EXPECT_EQ(v.textModel().rows()[0].translation, std::nullopt);
    // The toast stays off the text page, and does not come back with the
    // image page.
    v.setPage(CapturePage::text);
    EXPECT_TRUE(v.toast()->isHidden());
    v.setPage(CapturePage::image);
    EXPECT_TRUE(v.toast()->isHidden());
}

TEST_F(CaptureTranslationViewTest, TextPageSize) {
    struct Case {
        QSize image;
        double scale;
        int rows;
        int characters;
        QSizeF size;
    };
    // The width is the capture's in points, held between 360 and 560: 1200 pixels at scale 2 are
    // 600 points and become 560. The height is held between 240 and 520, whatever the number of
    // rows.
    const QList<Case> cases = {
        {{300, 100}, 1, 0, 0, {360, 240}},
        {{1200, 600}, 2, 0, 0, {560, 240}},
        {{800, 600}, 1, 3, 20, {560, 240}},  // 90 + 3 x 34 = 192, clamped up
        {{800, 600}, 1, 30, 400, {560, 520}}, // long rows: clamped down
    };
    for (const Case& c : cases) {
        QList<Segment> segments;
        Results results;
        for (int i = 0; i < c.rows; ++i) {
            segments.append(segment(QStringLiteral("Line %1 ").arg(i) + QString(c.characters, QLatin1Char('x')),
                                    QRectF(10, 10 + 12 * i, 300, 10)));
            results.append(QStringLiteral("Línea %1").arg(i));
        }
        CaptureTranslationView& v = make(segments, {}, c.image, c.scale);
        answer(results);
        time().advance(3);
        EXPECT_EQ(v.preferredTextPageSize(), c.size) << c.image.width() << " " << c.rows;
    }
}

TEST_F(CaptureTranslationViewTest, ClosingDuringTheReadStopsIt) {
    make({segment(QStringLiteral("Good morning"), QRectF(10, 10, 120, 20))});
    // Replaces make()'s read before it has started, with one long enough to be under way at 1
    // second.
    view->readOverride = [this](QImage, double, CancelToken token) {
        readToken = token;
        // This inner lambda captures nothing: it is a temporary, gone when the coroutine resumes,
        // while a parameter lives on in the coroutine's frame.
        return [](CancelToken t) -> Task<QList<Segment>> {
            co_await sleepFor(5, t);
            t.throwIfCancelled();
            co_return QList<Segment>{};
        }(token);
    };
    time().advance(1);
    EXPECT_FALSE(readToken.isCancelled());
    view.reset();
    // Gives the cancelled read its turn to end and be logged.
    time().advance(1);
    EXPECT_TRUE(readToken.isCancelled());
    EXPECT_EQ(log.count("capture_translate_cancelled"), 1);
    EXPECT_EQ(log.last("capture_translate_cancelled").value(QStringLiteral("at")), QStringLiteral("ocr"));
    EXPECT_EQ(log.count("capture_translate_ocr"), 0);
}

// Alt held alone shows the capture without translations; clicks reach the
// view only where it paints.
TEST_F(CaptureTranslationViewTest, PeekAndInputRegion) {
    CaptureTranslationView& v = make({segment(QStringLiteral("Good morning"), QRectF(10, 10, 120, 20))});
    // The peek asks for the keys held and for other input through these two, so the test answers
    // for a keyboard with Alt alone down.
    v.peek().currentModifiers = [] { return Platform::KeyFlags::option; };
    v.peek().interrupted = [](double) { return false; };
    v.show();
    time().advance(5);
    ASSERT_EQ(v.blocks().size(), 1);
    EXPECT_FALSE(v.testAttribute(Qt::WA_TransparentForMouseEvents));
    const QRect block = v.blocks()[0].rect.toAlignedRect();
    EXPECT_TRUE(v.mask().contains(block.center()));
    // The capture is 200 x 100 points, so (190, 90) is on the view but on nothing painted, and
    // clicks there pass through.
    EXPECT_FALSE(v.mask().contains(QPoint(190, 90)));

    QKeyEvent press(QEvent::KeyPress, Qt::Key_Alt, Qt::AltModifier);
    QApplication::sendEvent(&v, &press);
    // Peeking is checked after Alt has been down for half a second; the release ends it at once,
    // with no time passing.
    time().advance(0.5);
    EXPECT_TRUE(v.canvas()->peeking());
    EXPECT_TRUE(v.canvas()->textViews()[0]->isHidden());
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Alt, Qt::NoModifier);
    QApplication::sendEvent(&v, &release);
    EXPECT_FALSE(v.canvas()->peeking());
    EXPECT_FALSE(v.canvas()->textViews()[0]->isHidden());

    v.setPage(CapturePage::text);
    // An empty mask is how Qt reports that none is set: the text page takes clicks on its whole
    // area.
    EXPECT_TRUE(v.mask().isEmpty());
    v.hide();
}

// The online pass failing for a reason the user should hear of: the
// model's notice shows as a toast, once, while the on-device result stands.
TEST_F(CaptureTranslationViewTest, TheModelsNoticeShowsAsAToastOnce) {
    CaptureTranslationView& v = make({segment(QStringLiteral("Good morning"), QRectF(10, 10, 120, 20))});
    // SetUp turned the online preference off; the model is told otherwise here. The engine still
    // has "Good morning", so its result stands when the online pass fails.
    v.model().onlineOn = [] { return true; };
    v.model().translateOnline = [](QStringList, QString, QString, bool) { return busyOnline(); };
    time().advance(2);
    ASSERT_EQ(v.phase().kind, Phase::done);
    const QString expected = OnlineTranslation::message(OnlineFailure::busy, OnlineTranslation::Place::screen);
    ASSERT_FALSE(expected.isEmpty());
    EXPECT_EQ(v.textModel().notice(), expected);
    EXPECT_FALSE(v.toast()->isHidden());
    EXPECT_EQ(v.toast()->property("message").toString(), expected);
    time().advance(5);
    EXPECT_TRUE(v.toast()->isHidden());
    // The same notice announced again once its toast has gone must not bring it back.
    Q_EMIT v.model().noticeChanged();
    time().runPending();
    EXPECT_TRUE(v.toast()->isHidden());
}

} // namespace

namespace {

// A capture as wide as a row of screens: laid out and baked like any other.
TEST_F(CaptureTranslationViewTest, AVeryWideCaptureIsBaked) {
    // The line lies near the far right end, where a width limit on the way to the baked image
    // would show. At scale 1 points are pixels, so the cover needs no factor below.
    CaptureTranslationView& v =
        make({segment(QStringLiteral("Good morning"), QRectF(15800, 20, 150, 20))}, {}, QSize(16000, 100), 1);
    answer({QStringLiteral("Buenos días")});
    time().advance(3);
    ASSERT_EQ(v.phase().kind, Phase::done);
    ASSERT_EQ(v.covers().size(), 1);
    const std::optional<QImage> out = v.translatedImage();
    ASSERT_TRUE(out);
    EXPECT_EQ(out->size(), QSize(16000, 100));
    const QRectF cover = v.covers()[0];
    EXPECT_EQ(out->pixelColor(int(cover.left()) + 1, int(cover.bottom()) - 1), QColor(10, 200, 30));
    EXPECT_EQ(out->pixelColor(100, 50), QColor(Qt::white));
}

} // namespace
