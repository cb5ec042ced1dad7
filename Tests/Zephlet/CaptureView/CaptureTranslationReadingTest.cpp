/*
 * Checks which lines of a read capture are to be translated, and how the read itself behaves. The
 * first tests run an image through the simulated text recogniser, pumping the reading queue and
 * the main loop by hand until the task ends. The next ones build segments directly and script the
 * language recogniser's answers by exact text, so the judging can be followed without any picture.
 * The last test swaps in the real language recogniser for short interface words and puts simulated
 * services back when it ends.
 */
#include "Zephlet/CaptureView/CaptureTranslationReading.h"

#include <QPainter>

#include <gtest/gtest.h>

#include "Foundation/SerialQueue.h"
#include "Platform/Linux/Cld2LanguageRecognition.h"
#include "Platform/Sim/SimWithRecognition.h"
#include "Support/QtPrinters.h"
#include "Support/SimTest.h"
#include "Support/TaskProbe.h"
#include "Zephlet/Reading/OCRReading.h"

namespace {

Segment segment(const QString& text, const QRectF& frame, bool confident = true) {
    Segment s;
    s.id = Segment::makeID(text, frame);
    s.text = text;
    s.frame = frame;
    s.confident = confident;
    s.lineHeight = frame.height();
    return s;
}

QStringList texts(const QList<Segment>& segments) {
    QStringList out;
    for (const Segment& s : segments)
        out.append(s.text);
    return out;
}

class CaptureTranslationReadingTest : public SimTest {
protected:
    // The read goes back and forth between the reading queue and the main loop, so each turn
    // serves both. After 100 turns a stuck read fails the test rather than hanging it, and the
    // empty list lets the caller's size check fail instead of reading a missing value.
    QList<Segment> readAt(const QImage& image, double scale) {
        auto p = probe(CaptureTranslationReading::read(image, scale));
        for (int turn = 0; turn < 100 && !p->done; ++turn) {
            ReadingOCR::readingQueue()->drain(30);
            time().runPending();
        }
        EXPECT_TRUE(p->value);
        return p->value.value_or(QList<Segment>{});
    }

    // The simulated recogniser is asked with the exact text, so an answer for joined lines must be
    // scripted with the same joining. 0.95 is clear of the 0.7 a main language needs.
    void answer(const QString& text, const QString& language, double probability = 0.95) {
        sim().languages().setAnswer(text, language, probability);
    }
};

TEST_F(CaptureTranslationReadingTest, AScaleBelowOneReadsAsOne) {
    QImage image(400, 600, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter(&image).fillRect(QRect(20, 40, 240, 16), QColor(200, 0, 0));
    // The simulated recogniser finds its text by the colour painted, so this colour has to match
    // the bar's.
    sim().textRecognition().addBlock(QColor(200, 0, 0), QStringLiteral("a red line"));

    const QList<Segment> one = readAt(image, 1);
    ASSERT_EQ(one.size(), 1);
    EXPECT_EQ(one[0].text, "a red line");
    // Taken as it is, 0.5 would double the frame in points; the frame must equal that of scale 1.
    // Scale 2 halves it.
    const QList<Segment> half = readAt(image, 0.5);
    ASSERT_EQ(half.size(), 1);
    EXPECT_EQ(half[0].frame, one[0].frame) << "pixels are points below scale 1";
    const QList<Segment> two = readAt(image, 2);
    ASSERT_EQ(two.size(), 1);
    const QRectF f = one[0].frame;
    EXPECT_EQ(two[0].frame, QRectF(f.x() / 2, f.y() / 2, f.width() / 2, f.height() / 2));
}

TEST_F(CaptureTranslationReadingTest, ClosingTheViewCancelsTheRead) {
    QImage image(400, 600, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter(&image).fillRect(QRect(20, 40, 240, 16), QColor(0, 0, 200));
    sim().textRecognition().addBlock(QColor(0, 0, 200), QStringLiteral("never read"));
    // Cancelled on the reading thread before the read's work starts there.
    CancelToken token;
    // The queue is serial, so this runs before whatever the read puts there later. The lambda's
    // copy of the token shares its state with the one passed to read().
    ReadingOCR::readingQueue()->async([token] { token.cancel(); });
    auto p = probe(CaptureTranslationReading::read(image, 2, token));
    for (int turn = 0; turn < 100 && !p->done; ++turn) {
        ReadingOCR::readingQueue()->drain(30);
        time().runPending();
    }
    ASSERT_TRUE(p->done);
    // The task has to end with the cancellation as its error, not with an empty list, and the
    // recogniser must not have been asked.
    EXPECT_TRUE(p->errorAs<Cancelled>());
    EXPECT_TRUE(sim().textRecognition().calls().isEmpty());
}

TEST_F(CaptureTranslationReadingTest, MainLanguageNeedsSeventyPercent) {
    const QString line = QStringLiteral("Quarterly results were better than anyone expected");
    const QList<Segment> page = {segment(line, QRectF(10, 10, 300, 16))};
    // The limit is inclusive: 0.7 is enough and 0.69 is not.
    answer(line, "en", 0.7);
    EXPECT_EQ(CaptureTranslationReading::mainLanguage(page), QStringLiteral("en"));
    answer(line, "en", 0.69);
    EXPECT_FALSE(CaptureTranslationReading::mainLanguage(page));

    // Longer lines are read top to bottom as one text; short ones, time
    // stamps and unconfident lines take no part.
    const QString upper = QStringLiteral("The meeting moves to Friday afternoon this week");
    const QList<Segment> mixed = {
        segment(line, QRectF(10, 80, 300, 16)),
        segment(QStringLiteral("OK"), QRectF(10, 120, 30, 16)),
        segment(QStringLiteral("12:30 PM"), QRectF(10, 140, 60, 16)),
        segment(QStringLiteral("Something nobody could read with any confidence"), QRectF(10, 160, 300, 16), false),
        segment(upper, QRectF(10, 40, 300, 16)),
    };
    // The upper line stands last in the list but first in this text. Were the order wrong, or
    // "OK", the time or the unsure line joined in, the recogniser would be asked with another text
    // and this answer would not apply.
    answer(upper + "\n" + line, "de", 0.9);
    EXPECT_EQ(CaptureTranslationReading::mainLanguage(mixed), QStringLiteral("de"));
}

TEST_F(CaptureTranslationReadingTest, Targets) {
    const QString english = QStringLiteral("The meeting moves to Friday afternoon this week");
    answer(english, "en");
    answer(QStringLiteral("会议改到本周五下午"), "zh-Hans");
    const Segment longEnglish = segment(english, QRectF(10, 10, 300, 16));
    const Segment ok = segment(QStringLiteral("OK"), QRectF(10, 200, 30, 16));
    struct Case {
        const char* what;
        QList<Segment> segments;
        QString native;
        QStringList targets;
    };
    // Only the two texts above have scripted answers. "OK" has none, so it follows the English
    // line beside it: a target for zh-Hans and not for en-US, since en and en-US count as the same
    // language here.
    const QList<Case> cases = {
        {"nothing confident: the unsure lines are judged as read",
         {segment(english, QRectF(10, 10, 300, 16), false),
          segment(QStringLiteral("OK"), QRectF(10, 200, 30, 16), false)},
         "zh-Hans",
         {english, "OK"}},
        {"time stamps and check marks are never targets",
         {segment(QStringLiteral("下午 3:45"), QRectF(10, 10, 60, 16)),
          segment(QStringLiteral("12:30 PM"), QRectF(10, 40, 60, 16)),
          segment(QStringLiteral("✓✓"), QRectF(10, 70, 20, 16))},
         "zh-Hans",
         {}},
        {"an unsure line beside a sure one in the reader's language is not a target",
         {segment(QStringLiteral("会议改到本周五下午"), QRectF(10, 10, 300, 16)),
          segment(english, QRectF(10, 40, 300, 16), false)},
         "zh-Hans",
         {}},
        {"an unsure line beside sure foreign ones stays untranslated",
         {longEnglish, segment(QStringLiteral("Zxqv plorth wendigast murolin kest"), QRectF(10, 40, 300, 16), false)},
         "zh-Hans",
         {english}},
        {"an unsure line in the reader's language is not a target",
         {segment(english, QRectF(10, 10, 300, 16), false)},
         "en-US",
         {}},
        {"a short label in an English capture, for a Chinese reader", {longEnglish, ok}, "zh-Hans", {english, "OK"}},
        {"a short label in an English capture, for an English reader", {longEnglish, ok}, "en-US", {}},
        {"a text nobody recognises is a target",
         {segment(QStringLiteral("Zxqv plorth wendigast murolin kest"), QRectF(10, 10, 300, 16))},
         "en-US",
         {"Zxqv plorth wendigast murolin kest"}},
        {"top before bottom, left before right, whatever the input order",
         {segment(QStringLiteral("Gamma"), QRectF(10, 90, 60, 16)),
          segment(QStringLiteral("Beta"), QRectF(200, 10, 60, 16)),
          segment(QStringLiteral("Alpha"), QRectF(10, 10, 60, 16))},
         "zh-Hans",
         {"Alpha", "Beta", "Gamma"}},
    };
    // texts() keeps the order of the result, so the cases check the order of the targets as well
    // as the choice.
    for (const Case& c : cases)
        EXPECT_EQ(texts(CaptureTranslationReading::targets(c.segments, c.native)), c.targets) << c.what;

    // No main language: a time-stamp-only capture has none.
    EXPECT_FALSE(CaptureTranslationReading::mainLanguage(cases[1].segments));

    // A CJK label is judged by its own language whatever the capture's is.
    answer(QStringLiteral("确定"), "zh-Hans");
    const Segment confirm = segment(QStringLiteral("确定"), QRectF(10, 200, 30, 16));
    // The English sentence sets the main language, yet the Chinese label keeps its own: left alone
    // for the Chinese reader, the only target for the English one.
    EXPECT_EQ(texts(CaptureTranslationReading::targets({longEnglish, confirm}, "zh-Hans")), QStringList{english});
    EXPECT_EQ(texts(CaptureTranslationReading::targets({longEnglish, confirm}, "en-US")),
              QStringList{QStringLiteral("确定")});
}

// Selections of short interface words alone, as users take them from a
// toolbar or a dialog, judged by the real language recogniser: one label
// alone is a guess (it gives "…es ago" to Spanish), so the labels of a
// selection are judged together, and a mostly English selection is
// translated for a Spanish reader while the reader's own labels are not.
TEST(CaptureTranslationReadingLanguages, ShortInterfaceSelectionsAreJudgedTogether) {
    // This test has no fixture to install the services, so it does so itself before the first
    // language is judged.
    auto owned = std::make_unique<Platform::Sim::SimWithRecognition>(nullptr);
    owned->useLanguages(std::make_unique<Platform::Linux::Cld2LanguageRecognition>(), nullptr);
    Platform::Services::install(std::move(owned));
    // Each label on a line of its own, so no row speaks for it; the reader
    // sure of all of them or, as small labels often are, of none.
    const auto column = [](const QStringList& labels, bool sure = true) {
        QList<Segment> out;
        for (qsizetype i = 0; i < labels.size(); ++i)
            out.append(segment(labels[i], QRectF(10, 10 + 40 * double(i), 120, 16), sure));
        return out;
    };
    const QStringList english = {"Cancel", "Save chang…", "…es ago"};
    const QStringList spanish = {"Cancelar", "Guardar cambios", "hace 5 minutos"};
    const QStringList german = {"Abbrechen", "Änderungen speichern", "vor 5 Minuten"};
    const QStringList french = {"Annuler", "Enregistrer", "Modifié"};
    const QStringList russian = {"Отмена", "Сохранить изменения", "5 минут назад"};
    const QStringList italian = {"Annulla", "Salva modifiche", "5 minuti fa"};
    const struct {
        const char* what;
        QStringList labels;
        QString native;
        bool translated; // every label a target; else none
    } cases[] = {
        {"English labels, a Spanish reader", english, "es", true},
        {"English labels, an English reader", english, "en-US", false},
        {"Spanish labels, a Spanish reader", spanish, "es", false},
        {"Spanish labels, an English reader", spanish, "en-US", true},
        {"German labels, a Spanish reader", german, "es", true},
        {"German labels, a German reader", german, "de", false},
        {"French labels, a French reader", french, "fr", false},
        {"French labels, an Arabic reader", french, "ar", true},
        {"Russian labels, a Spanish reader", russian, "es", true},
        {"Russian labels, a Russian reader", russian, "ru", false},
        {"Italian labels, an Italian reader", italian, "it", false},
        {"Italian labels, a Japanese reader", italian, "ja", true},
        {"English menu items, a Spanish reader", {"Open", "Settings", "Sign out"}, "es", true},
    };
    for (const auto& c : cases)
        for (const bool sure : {true, false}) {
            // Both readings must agree: with every label unsure there is no sure line to set them
            // against, so they are judged as if they were sure.
            SCOPED_TRACE(std::string(c.what) + (sure ? ", read surely" : ", read unsure"));
            const QStringList got = texts(CaptureTranslationReading::targets(column(c.labels, sure), c.native));
            EXPECT_EQ(got, c.translated ? c.labels : QStringList{});
        }
    // A time read surely beside unsure labels says nothing of their
    // language.
    QList<Segment> stamped = column(english, false);
    // The time is the only confident segment here, and it must not push out the unsure labels as a
    // sure line of real text would; nor is it a target itself.
    stamped.append(segment(QStringLiteral("12:30"), QRectF(10, 200, 40, 16)));
    EXPECT_EQ(texts(CaptureTranslationReading::targets(stamped, "es")), english);
    // The main language of long lines still comes first: one English
    // sentence makes its short labels English too.
    QList<Segment> page = column(english);
    page.append(segment(QStringLiteral("Your changes will be lost if you leave this page now"), QRectF(10, 200, 400, 16)));
    // Three labels and the sentence itself.
    EXPECT_EQ(texts(CaptureTranslationReading::targets(page, "es")).size(), 4);
    // Two words together are still too short to judge as one.
    EXPECT_FALSE(CaptureTranslationReading::shortPiecesLanguage(column({"OK", "Cancel"})));
    // The services are global, so the real recogniser has to be replaced before another test runs.
    Platform::Services::install(std::make_unique<Platform::Sim::SimServices>());
}

} // namespace
