// The watch end to end with the real engines: rendered chat pictures read
// by Tesseract, judged by CLD2, translated by Apertium (English to
// Spanish), on virtual time that waits for the engines.

#include <QDir>
#include <QElapsedTimer>
#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

#include "Foundation/SerialQueue.h"
#include "Platform/Linux/ApertiumTranslation.h"
#include "Platform/Linux/Cld2LanguageRecognition.h"
#include "Platform/Linux/TesseractRecognition.h"
#include "Platform/Sim/SimWithRecognition.h"
#include "Zephlet/Reading/OCRReading.h"
#include "Zephlet/Watch/WatchLocalTranslation.h"
#include "Zephlet/Watch/WatchPipeline.h"
#include "Zephlet/Watch/WatchReplay.h"

namespace {

// A chat window 480 x 420 points: title band, messages in bubbles with
// 20-pixel text (scrolled up by `scrolled` points), input band.
QImage chat(const QStringList& messages, double scrolled = 0) {
    QImage image(480, 420, QImage::Format_RGB32);
    image.fill(QColor(237, 237, 237));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(QRectF(0, 0, 480, 50), QColor(245, 245, 245));
    p.fillRect(QRectF(0, 50, 480, 1), QColor(200, 200, 200));
    p.fillRect(QRectF(0, 360, 480, 1), QColor(200, 200, 200));
    // Clips to y 51 to 360, between the two band lines. A scrolled bubble is cut at the title band
    // as in a real window, and both bands stay the same from picture to picture.
    p.setClipRect(QRectF(0, 51, 480, 309));
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(20);
    p.setFont(font);
    const QFontMetricsF metrics(font);
    // With a scroll of 40 the first bubble starts at 26, so its upper part is hidden behind the
    // title band.
    double y = 66 - scrolled;
    for (qsizetype i = 0; i < messages.size(); ++i) {
        const bool mine = i % 2 == 1;
        const double w = metrics.horizontalAdvance(messages[i]) + 24;
        const double h = metrics.height() + 16;
        const double x = mine ? 480 - 16 - w : 16;
        p.setPen(Qt::NoPen);
        p.setBrush(mine ? QColor(149, 236, 105) : QColor(Qt::white));
        p.drawRoundedRect(QRectF(x, y, w, h), 6, 6);
        p.setPen(QColor(25, 25, 25));
        p.drawText(QRectF(x + 12, y + 8, w, metrics.height()), Qt::AlignLeft, messages[i]);
        y += h + 12;
    }
    return image;
}

// Runs a task to its end, letting virtual time serve what the engines hand
// back.
template <typename T>
Task<void> store(Task<T> task, std::optional<T>* out) {
    *out = co_await std::move(task);
}

// Blocks on a task without an event loop of its own. The task is detached through store(), which
// fills out when it completes, and the loop polls for that. After 60 seconds of wall time it gives
// up and returns an empty T, which the caller has to check for.
template <typename T>
T drive(Task<T> task, Platform::Sim::VirtualTime& time) {
    std::optional<T> out;
    detach(store(std::move(task), &out));
    QElapsedTimer wall;
    wall.start();
    while (!out && wall.elapsed() < 60000) {
        // Advancing by zero runs what is already due without moving the virtual clock, so the real
        // time the engines take does not count in the measured delays. The sleep leaves the
        // engines time to work.
        time.advance(0);
        QThread::msleep(1);
    }
    return out.value_or(T{});
}

TEST(WatchTranslatedPixelsTest, NewMessagesArePaintedInSpanishAndAScrollReadsNothing) {
    // Checked before any services are installed, so this skip has nothing to put back.
    if (!Platform::Linux::ApertiumTranslation::resolve(
             Platform::Linux::Apertium::installedModes(Platform::Linux::Apertium::defaultModeFolders()), "en", "es")
             .mode)
        GTEST_SKIP() << "apertium-eng-spa is not installed";
    auto owned = std::make_unique<Platform::Sim::SimWithRecognition>(
        std::make_unique<Platform::Linux::TesseractRecognition>());
    Platform::Sim::SimWithRecognition* services = owned.get();
    // The language engines go in while the object is still owned here, before install() makes it
    // current.
    services->useLanguages(std::make_unique<Platform::Linux::Cld2LanguageRecognition>(),
                           std::make_unique<Platform::Linux::ApertiumTranslation>());
    Platform::Services::install(std::move(owned));
    if (!services->textRecognition().availableLanguages().contains(QStringLiteral("en"))) {
        Platform::Services::install(std::make_unique<Platform::Sim::SimServices>());
        GTEST_SKIP() << "Tesseract's English data is not installed";
    }
    {
        const QStringList messages = {
            QStringLiteral("Where is the train station?"),     QStringLiteral("The meeting starts at nine tomorrow"),
            QStringLiteral("Please send me the new report"),   QStringLiteral("I will call you after lunch"),
            QStringLiteral("The weather is very nice today"),
        };
        // The expected Spanish comes from the same engine, asked directly, so no translated
        // wording is fixed in the test and the comparison is about what the watch paints. It runs
        // after install() because it needs the engines in place.
        const auto expected =
            drive(WatchLocalTranslation::translate(messages, QStringLiteral("es"), {}), services->time());
        // Also catches a timeout in drive(), which would give an empty list, before expected is
        // indexed below.
        ASSERT_EQ(expected.size(), messages.size());

        OCRReading reader;
        WatchReplay::Clock clock;
        clock.advance = [services](double seconds) { services->time().advance(seconds); };
        clock.settleWorkers = [] { ReadingOCR::readingQueue()->drain(120); };
        // The size must match the pictures that chat() makes.
        WatchReplay replay(reader, QSize(480, 420), 1, WatchSelection::window(), clock);
        replay.translateOnDevice(QStringLiteral("es"));
        QStringList painted;
        // The replay reports its steps as text lines; those about painting are kept, in order, for
        // the checks at the end.
        replay.onLine = [&painted](const QString& line) {
            if (line.startsWith(QLatin1String("painted: "))) painted.append(line);
        };
        // Unset, the variable gives an empty string and no picture is saved. Otherwise the folder
        // gets chat-1.png to chat-5.png and the scrolled picture as chat-6.png.
        const QString saveTo = qEnvironmentVariable("ZL_WATCH_FRAMES_DIR");
        for (qsizetype n = 1; n <= messages.size(); ++n) {
            // Picture n holds the first n messages, so each step adds one bubble below the
            // unchanged ones.
            const QImage picture = chat(messages.mid(0, n));
            if (!saveTo.isEmpty()) picture.save(QDir(saveTo).filePath(QStringLiteral("chat-%1.png").arg(n)));
            replay.feed(picture);
            replay.finish();
            // Two virtual seconds outlast the 1.5 to 1.6 seconds in which a translation is due, so
            // each message is painted before the next arrives.
            replay.wait(2);
        }
        const qsizetype readsBefore = replay.reads().size();
        // The same five messages moved up by 40 points: the pixels change but no text is new, so
        // the read count must stay as it is.
        const QImage scrolled = chat(messages, 40);
        if (!saveTo.isEmpty()) scrolled.save(QDir(saveTo).filePath(QStringLiteral("chat-6.png")));
        replay.feed(scrolled);
        replay.finish();
        replay.wait(2);
        EXPECT_EQ(replay.reads().size(), readsBefore);

        int right = 0;
        for (qsizetype i = 0; i < messages.size(); ++i) {
            // A message with no expected translation is looked up as "-". Both texts go into one
            // arg() call, so a percent sign in the first is not taken for a place marker.
            const QString line = QStringLiteral("painted: %1 → %2 (").arg(messages[i], expected[i].value_or("-"));
            for (const QString& p : std::as_const(painted))
                if (p.startsWith(line)) {
                    ++right;
                    // The on-device deadline, then the next repaint.
                    const auto after = QRegularExpression("\\(([0-9.]+) s after").match(p).captured(1).toDouble();
                    EXPECT_GE(after, 1.5);
                    EXPECT_LE(after, 1.6);
                    break;
                }
        }
        // Source and translation must match to the letter, so one message of the five may be
        // misread by the recogniser.
        EXPECT_GE(right, 4) << painted.join('\n').toStdString();
        // Scrolling moved the translations along: nothing painted anew.
        EXPECT_EQ(painted.size(), messages.size()) << painted.join('\n').toStdString();
    }
    // Runs after the inner block, when the replay and its reader are already destroyed.
    Platform::Services::install(std::make_unique<Platform::Sim::SimServices>());
}

} // namespace
