// The watch over rendered chat pictures with the real recogniser.

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>

#include <gtest/gtest.h>

#include "Foundation/SerialQueue.h"
#include "Platform/Linux/TesseractRecognition.h"
#include "Platform/Sim/SimWithRecognition.h"
#include "Zephlet/Reading/OCRReading.h"
#include "Zephlet/Reading/ReadingVote.h"
#include "Zephlet/Watch/WatchPipeline.h"
#include "Zephlet/Watch/WatchReplay.h"

namespace {

// A chat window 480 x 420 points at scale 1: a title band, messages in
// bubbles with 20-pixel text, an input band. Returns the bubbles' rows.
QImage chat(const QStringList& messages, QList<QRectF>* bubbles = nullptr) {
    QImage image(480, 420, QImage::Format_RGB32);
    image.fill(QColor(237, 237, 237));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(QRectF(0, 0, 480, 50), QColor(245, 245, 245));
    p.fillRect(QRectF(0, 50, 480, 1), QColor(200, 200, 200));
    p.fillRect(QRectF(0, 360, 480, 1), QColor(200, 200, 200));
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(20);
    p.setFont(font);
    const QFontMetricsF metrics(font);
    // y is the top of the next bubble. With a font height of 24, h is 40 and each step is 52, so
    // four tops fall at 66, 118, 170 and 222, well above the input band at 360.
    double y = 66;
    for (qsizetype i = 0; i < messages.size(); ++i) {
        const bool mine = i % 2 == 1;
        const double w = metrics.horizontalAdvance(messages[i]) + 24;
        const double h = metrics.height() + 16;
        const double x = mine ? 480 - 16 - w : 16;
        p.setPen(Qt::NoPen);
        p.setBrush(mine ? QColor(149, 236, 105) : QColor(Qt::white));
        p.drawRoundedRect(QRectF(x, y, w, h), 6, 6);
        p.setPen(QColor(25, 25, 25));
        // The text rectangle is as wide as the bubble but starts 12 points in, so it runs past the
        // bubble's right edge and leaves the text some slack.
        p.drawText(QRectF(x + 12, y + 8, w, metrics.height()), Qt::AlignLeft, messages[i]);
        if (bubbles) bubbles->append(QRectF(x, y, w, h));
        y += h + 12;
    }
    return image;
}

TEST(WatchRealPixelsTest, OnlyTheNewMessageIsReadAndItsTextShown) {
    auto owned = std::make_unique<Platform::Sim::SimWithRecognition>(
        std::make_unique<Platform::Linux::TesseractRecognition>());
    // Taken before ownership moves into install(); moving the owner does not move the object, so
    // the pointer still fits.
    Platform::Sim::SimWithRecognition* services = owned.get();
    Platform::Services::install(std::move(owned));
    if (!services->textRecognition().availableLanguages().contains(QStringLiteral("en"))) {
        // Puts the plain simulated services back before skipping, so later tests in the process do
        // not run on the real recogniser.
        Platform::Services::install(std::make_unique<Platform::Sim::SimServices>());
        GTEST_SKIP() << "Tesseract's English data is not installed";
    }
    {
        const QStringList three = {QStringLiteral("Are we still meeting today?"),
                                   QStringLiteral("Yes, at three in the lobby"),
                                   QStringLiteral("Great, I will bring the slides")};
        const QString fourth = QStringLiteral("Please print two copies for Anna");
        QList<QRectF> bubbles;
        const QImage before = chat(three);
        const QImage after = chat(three + QStringList{fourth}, &bubbles);

        OCRReading reader;
        WatchReplay::Clock clock;
        // The replay runs on virtual time while recognition is real work on a worker queue;
        // draining that queue is how the replay waits for it.
        clock.advance = [services](double seconds) { services->time().advance(seconds); };
        clock.settleWorkers = [] { ReadingOCR::readingQueue()->drain(120); };
        WatchReplay replay(reader, before.size(), 1, WatchSelection::window(), clock);
        // The first picture is the baseline: its read is entry 0, so entry 1 below belongs to the
        // picture with the fourth message.
        ASSERT_TRUE(replay.feed(before));
        replay.finish();
        ASSERT_EQ(replay.reads().size(), 1);
        ASSERT_TRUE(replay.feed(after));
        replay.finish();
        ASSERT_EQ(replay.reads().size(), 2);
        // The second read covers the new bubble's rows and nothing of the
        // three above it.
        const QRectF added = bubbles.last();
        for (const QRectF& r : replay.reads()[1]) {
            EXPECT_TRUE(r.intersects(added)) << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
            // Two points are cut from the bottom of each old bubble. With the 12-point gap, a read
            // rectangle may start up to 14 points above the new bubble and still not touch the
            // third.
            for (qsizetype i = 0; i < 3; ++i)
                EXPECT_FALSE(r.intersects(bubbles[i].adjusted(0, 0, 0, -2)));
        }
        QString found;
        for (const Segment& s : std::as_const(replay.pipeline().shown))
            if (s.frame.intersects(added)) found = s.text;
        // The text has 32 characters and integer division allows 3 edits, room for small slips of
        // the recogniser. If no segment lies over the bubble, found stays empty and the check
        // fails.
        EXPECT_LE(ReadingText::editDistance(found, fourth), fourth.size() / 10) << found.toStdString();
        // The three segments of the first read must survive the second, which adds one.
        EXPECT_EQ(replay.pipeline().shown.size(), 4);
    }
    // The inner block has closed, so the replay and its reader are gone before the services they
    // ran on are replaced.
    Platform::Services::install(std::make_unique<Platform::Sim::SimServices>());
}

} // namespace
