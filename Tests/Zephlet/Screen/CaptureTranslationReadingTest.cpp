#include "Zephlet/Screen/CaptureTranslationReading.h"

#include <QPainter>

#include <gtest/gtest.h>

#include "Foundation/SerialQueue.h"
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
    QList<Segment> readAt(const QImage& image, double scale) {
        auto p = probe(CaptureTranslationReading::read(image, scale));
        for (int turn = 0; turn < 100 && !p->done; ++turn) {
            ReadingOCR::readingQueue()->drain(30);
            time().runPending();
        }
        EXPECT_TRUE(p->value);
        return p->value.value_or(QList<Segment>{});
    }

    void answer(const QString& text, const QString& language, double probability = 0.95) {
        sim().languages().setAnswer(text, language, probability);
    }
};

TEST_F(CaptureTranslationReadingTest, AScaleBelowOneReadsAsOne) {
    QImage image(400, 600, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter(&image).fillRect(QRect(20, 40, 240, 16), QColor(200, 0, 0));
    sim().textRecognition().addBlock(QColor(200, 0, 0), QStringLiteral("a red line"));

    const QList<Segment> one = readAt(image, 1);
    ASSERT_EQ(one.size(), 1);
    EXPECT_EQ(one[0].text, "a red line");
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
    ReadingOCR::readingQueue()->async([token] { token.cancel(); });
    auto p = probe(CaptureTranslationReading::read(image, 2, token));
    for (int turn = 0; turn < 100 && !p->done; ++turn) {
        ReadingOCR::readingQueue()->drain(30);
        time().runPending();
    }
    ASSERT_TRUE(p->done);
    EXPECT_TRUE(p->errorAs<Cancelled>());
    EXPECT_TRUE(sim().textRecognition().calls().isEmpty());
}

TEST_F(CaptureTranslationReadingTest, MainLanguageNeedsSeventyPercent) {
    const QString line = QStringLiteral("Quarterly results were better than anyone expected");
    const QList<Segment> page = {segment(line, QRectF(10, 10, 300, 16))};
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
    answer(upper + "\n" + line, "de", 0.9);
    EXPECT_EQ(CaptureTranslationReading::mainLanguage(mixed), QStringLiteral("de"));
}

TEST_F(CaptureTranslationReadingTest, Targets) {
    const QString english = QStringLiteral("The meeting moves to Friday afternoon this week");
    answer(english, "en");
    const Segment longEnglish = segment(english, QRectF(10, 10, 300, 16));
    const Segment ok = segment(QStringLiteral("OK"), QRectF(10, 200, 30, 16));
    struct Case {
        const char* what;
        QList<Segment> segments;
        QString native;
        QStringList targets;
    };
    const QList<Case> cases = {
        {"nothing confident: no targets",
         {segment(english, QRectF(10, 10, 300, 16), false),
          segment(QStringLiteral("OK"), QRectF(10, 200, 30, 16), false)},
         "zh-Hans",
         {}},
        {"time stamps and check marks are never targets",
         {segment(QStringLiteral("下午 3:45"), QRectF(10, 10, 60, 16)),
          segment(QStringLiteral("12:30 PM"), QRectF(10, 40, 60, 16)),
          segment(QStringLiteral("✓✓"), QRectF(10, 70, 20, 16))},
         "zh-Hans",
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
    for (const Case& c : cases)
        EXPECT_EQ(texts(CaptureTranslationReading::targets(c.segments, c.native)), c.targets) << c.what;

    // No main language: a time-stamp-only capture has none.
    EXPECT_FALSE(CaptureTranslationReading::mainLanguage(cases[1].segments));

    // A CJK label is judged by its own language whatever the capture's is.
    answer(QStringLiteral("确定"), "zh-Hans");
    const Segment confirm = segment(QStringLiteral("确定"), QRectF(10, 200, 30, 16));
    EXPECT_EQ(texts(CaptureTranslationReading::targets({longEnglish, confirm}, "zh-Hans")), QStringList{english});
    EXPECT_EQ(texts(CaptureTranslationReading::targets({longEnglish, confirm}, "en-US")),
              QStringList{QStringLiteral("确定")});
}

} // namespace
