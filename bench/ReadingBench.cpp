// Reading screen images: character error rate and time per image of the
// program's reader against the plain `tesseract -l chi_sim+eng` command, on
// chat windows and text pages the benchmark renders itself (light and
// dark, 1x and 2x, Chinese, English and mixed; see ReadingScenes).
//
//   ./build-bench/bench/zephlet_bench --benchmark_filter=Reading
//
// BM_ReadingBandsOlder reads the same scenes with the older per-line path.
//
// Counters: cer (overall), cer_chat, cer_page, cer_light, cer_dark, cer_1x,
// cer_2x, cer_zh, cer_en, cer_mixed (0 to 1), and ms_per_image; the band
// reader's also wrong (paragraphs not found as read), unsure_of_wrong and
// confident_of_right (how well its unsure mark tells them apart).
// BM_ReadingPlainTesseract, Tesseract's library on the image as it is, is
// the baseline. With ZL_READING_DUMP=DIR every image, its truth and the
// readings are saved there for a look.

#include <QDir>
#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QPainter>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <tesseract/baseapi.h>

#include <algorithm>
#include <sys/resource.h>
#include <map>

#include "ProcessMemory.h"
#include "Platform/Platform.h"
#include "ReadingScenes.h"
#include "Zephlet/Reading/BandReading.h"
#include "Zephlet/Reading/CropPool.h"
#include "Zephlet/Reading/ImagePreparation.h"
#include "Zephlet/Reading/OlderLines.h"
#include "Zephlet/Reading/ReadingText.h"
#include "Zephlet/Reading/WholePage.h"

namespace {

using ReadingScenes::Scene;

const QList<Scene>& scenes() {
    static const QList<Scene> all = ReadingScenes::all();
    return all;
}

// The folder the images are saved in for the command (and the dump).
QString imageFolder() {
    static QTemporaryDir temporary;
    static const QString folder = [] {
        const QString dump = qEnvironmentVariable("ZL_READING_DUMP");
        const QString path = dump.isEmpty() ? temporary.path() : dump;
        QDir().mkpath(path);
        for (const Scene& scene : scenes())
            scene.image.save(path + QLatin1Char('/') + scene.name + QStringLiteral(".png"));
        return path;
    }();
    return folder;
}

void dump(const Scene& scene, const QString& reader, const QString& text) {
    if (qEnvironmentVariableIsEmpty("ZL_READING_DUMP")) return;
    QFile truth(imageFolder() + QLatin1Char('/') + scene.name + QStringLiteral(".truth.txt"));
    if (truth.open(QIODevice::WriteOnly)) truth.write(scene.lines.join(QLatin1Char('\n')).toUtf8() + '\n');
    QFile read(imageFolder() + QLatin1Char('/') + scene.name + QLatin1Char('.') + reader + QStringLiteral(".txt"));
    if (read.open(QIODevice::WriteOnly)) read.write(text.toUtf8() + '\n');
}

// The program's reader as it stands: a dark page inverted, then one
// whole-page recognition.
QString readWhole(const QImage& source) {
    QImage image = source;
    if (const auto median = ReadingOCR::medianLuma(image); median && *median < 128)
        if (auto inverted = ReadingOCR::invertedImage(image)) image = *inverted;
    QStringList lines;
    for (const auto& line : ReadingOCR::recognizeWhole(image))
        lines << line.first;
    return lines.join(QLatin1Char('\n'));
}

// The program's band reader, as a capture is read: the whole image one
// changed band, the capture's tuning, paragraphs top to bottom.
QString readBands(const Scene& scene, ReadingScenes::MarkCounts& marks) {
    const auto read = ReadingOCR::readBands(scene.image, scene.scale, ReadingOCR::wholeImageBand(scene.image.size()),
                                            std::nullopt, ReadingTuning::capture(), [] { return false; });
    const QList<uint> truth = ReadingScenes::normalised(scene.lines.join(QLatin1Char('\n'))).toUcs4();
    QStringList paragraphs;
    for (const Segment& segment : read.segments) {
        paragraphs << segment.text;
        marks.count(segment.text, truth, segment.confident);
    }
    return paragraphs.join(QLatin1Char('\n'));
}

QString readWithCommand(const Scene& scene) {
    QProcess process;
    process.start(QStringLiteral("tesseract"), {imageFolder() + QLatin1Char('/') + scene.name + QStringLiteral(".png"),
                                                QStringLiteral("stdout"), QStringLiteral("-l"),
                                                QStringLiteral("chi_sim+eng")});
    if (!process.waitForFinished(120000)) return {};
    QStringList lines;
    for (const QString& line : QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n')))
        if (!line.trimmed().isEmpty()) lines << line;
    return lines.join(QLatin1Char('\n'));
}

// Reads every scene once per iteration and reports the error rates.
template <typename Read>
void measure(benchmark::State& state, const char* reader, Read read) {
    std::map<QString, std::pair<double, int>> groups; // group -> (sum of error rates, count)
    double milliseconds = 0;
    int images = 0;
    for (auto _ : state) {
        for (const Scene& scene : scenes()) {
            QElapsedTimer timer;
            timer.start();
            const QString text = read(scene);
            milliseconds += double(timer.nsecsElapsed()) / 1e6;
            ++images;
            const double cer = ReadingScenes::characterErrorRate(text, scene.lines.join(QLatin1Char('\n')));
            for (const QString& group : {QStringLiteral("cer"), QStringLiteral("cer_") + scene.kind,
                                         QStringLiteral("cer_") + scene.theme,
                                         QStringLiteral("cer_%1x").arg(scene.scale), QStringLiteral("cer_") + scene.language}) {
                groups[group].first += cer;
                groups[group].second += 1;
            }
            dump(scene, QString::fromUtf8(reader), text);
        }
    }
    for (const auto& [group, sum] : groups)
        state.counters[group.toStdString()] = sum.first / sum.second;
    state.counters["ms_per_image"] = images ? milliseconds / images : 0;
}

void BM_ReadingWholePage(benchmark::State& state) {
    if (Platform::textRecognition().availableLanguages().isEmpty()) {
        state.SkipWithError("no recognition data installed");
        return;
    }
    imageFolder();
    readWhole(scenes().first().image); // starts this thread's engine
    measure(state, "whole", [](const Scene& scene) { return readWhole(scene.image); });
}
BENCHMARK(BM_ReadingWholePage)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ReadingBands(benchmark::State& state) {
    if (Platform::textRecognition().availableLanguages().isEmpty()) {
        state.SkipWithError("no recognition data installed");
        return;
    }
    imageFolder();
    readWhole(scenes().first().image); // starts this thread's engine
    ReadingScenes::MarkCounts marks;
    measure(state, "bands", [&](const Scene& scene) { return readBands(scene, marks); });
    state.counters["wrong"] = marks.wrong;
    state.counters["unsure_of_wrong"] = marks.wrong > 0 ? double(marks.wrongUnsure) / marks.wrong : 0;
    state.counters["confident_of_right"] = marks.right > 0 ? double(marks.rightConfident) / marks.right : 0;
}
BENCHMARK(BM_ReadingBands)->Unit(benchmark::kMillisecond)->Iterations(1);

// A 2880 x 1800 window (1440 x 900 points at 2 pixels a point) showing 40
// lines of chat and page text, all changed: the watch's read of a whole
// window after a switch of conversation.
QImage bigWindow() {
    const double s = 2;
    QImage image(2880, 1800, QImage::Format_ARGB32);
    image.fill(QColor(237, 237, 237));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QFont body(QStringLiteral("Noto Sans CJK SC"));
    body.setPixelSize(int(14 * s));
    p.setFont(body);
    const QFontMetricsF metrics(body);
    QStringList texts;
    for (const Scene& scene : scenes())
        if (scene.scale == 1 && scene.theme == QLatin1String("light")) texts << scene.lines;
    const double pitch = 1800.0 / 41;
    for (int k = 0; k < 40; ++k) {
        const QString& text = texts[k % texts.size()];
        const bool outgoing = k % 3 == 1;
        const double w = metrics.horizontalAdvance(text) + 24 * s;
        const double x = outgoing ? 2880 - 40 * s - w : 40 * s;
        const double y = 10 * s + k * pitch;
        p.setPen(Qt::NoPen);
        p.setBrush(outgoing ? QColor(149, 236, 105) : QColor(Qt::white));
        p.drawRoundedRect(QRectF(x, y, w, metrics.height() + 8 * s), 6 * s, 6 * s);
        p.setPen(QColor(25, 25, 25));
        p.drawText(QRectF(x + 12 * s, y + 4 * s, w, metrics.height()), Qt::AlignLeft, text);
    }
    return image;
}

void BM_ReadingBigWindow(benchmark::State& state) {
    if (Platform::textRecognition().availableLanguages().isEmpty()) {
        state.SkipWithError("no recognition data installed");
        return;
    }
    static const QImage image = bigWindow();
    if (!qEnvironmentVariableIsEmpty("ZL_READING_DUMP")) image.save(imageFolder() + QStringLiteral("/big-window.png"));
    readWhole(image); // starts the engines of this thread and of the strip readers
    const auto bands = ReadingOCR::wholeImageBand(image.size());
    int segments = 0;
    for (auto _ : state) {
        const auto read = ReadingOCR::readBands(image, 2, bands, std::nullopt, ReadingTuning::watch(),
                                                [] { return false; });
        segments = int(read.segments.size());
    }
    state.counters["segments"] = segments;
}
BENCHMARK(BM_ReadingBigWindow)->Unit(benchmark::kMillisecond)->Iterations(2);

// The same window read right after the engines were released (as after a
// launch or a quiet spell), then again warm: cold_ms / warm_ms is what
// the first read costs over a later one. Argument 1: the reading thread's
// engine was started beforehand (the warm-up a capture's start runs), 0:
// nothing was. Memory: before, after the reads, after the release.
void BM_ReadingFirstBigWindow(benchmark::State& state) {
    Platform::TextRecognitionEngine& engine = Platform::textRecognition();
    if (engine.availableLanguages().isEmpty()) {
        state.SkipWithError("no recognition data installed");
        return;
    }
    static const QImage image = bigWindow();
    const auto bands = ReadingOCR::wholeImageBand(image.size());
    // The process's CPU seconds, all threads: on a busy machine the wall
    // time of threads starting side by side says little.
    const auto cpuSeconds = [] {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
               double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    };
    double cpu = 0;
    const auto readOnce = [&] {
        QElapsedTimer timer;
        timer.start();
        const double before = cpuSeconds();
        (void)ReadingOCR::readBands(image, 2, bands, std::nullopt, ReadingTuning::watch(), [] { return false; });
        cpu = cpuSeconds() - before;
        return double(timer.nsecsElapsed()) / 1e6;
    };
    double cold = 0, warm = 0, coldCPU = 0, warmCPU = 0, idle = 0, reading = 0, released = 0;
    for (auto _ : state) {
        engine.release();
        idle = residentMiB();
        if (state.range(0) == 1) engine.prepare();
        cold = readOnce();
        coldCPU = cpu;
        warm = readOnce();
        warmCPU = cpu;
        reading = residentMiB();
        engine.release();
        released = residentMiB();
    }
    state.counters["cold_ms"] = cold;
    state.counters["warm_ms"] = warm;
    state.counters["first_over_warm"] = cold / warm;
    state.counters["cold_cpu_s"] = coldCPU;
    state.counters["warm_cpu_s"] = warmCPU;
    state.counters["rss_idle_MiB"] = idle;
    state.counters["rss_read_MiB"] = reading;
    state.counters["rss_released_MiB"] = released;
}
BENCHMARK(BM_ReadingFirstBigWindow)->Unit(benchmark::kMillisecond)->Iterations(1)->Arg(0)->Arg(1);

// Plain Tesseract as its library reads a screen: one warm engine for
// Simplified Chinese and English, default settings, the image as it is.
void BM_ReadingPlainTesseract(benchmark::State& state) {
    tesseract::TessBaseAPI api;
    if (api.Init(nullptr, "chi_sim+eng", tesseract::OEM_LSTM_ONLY) != 0) {
        state.SkipWithError("Tesseract's chi_sim and eng data are not installed");
        return;
    }
    imageFolder();
    const auto read = [&](const Scene& scene) {
        const QImage rgb = scene.image.convertToFormat(QImage::Format_RGB888);
        api.SetImage(rgb.constBits(), rgb.width(), rgb.height(), 3, int(rgb.bytesPerLine()));
        std::unique_ptr<char[]> text(api.GetUTF8Text());
        QStringList lines;
        for (const QString& line : QString::fromUtf8(text ? text.get() : "").split(QLatin1Char('\n')))
            if (!line.trimmed().isEmpty()) lines << line;
        return lines.join(QLatin1Char('\n'));
    };
    read(scenes().first());
    measure(state, "plain", read);
    api.End();
}
BENCHMARK(BM_ReadingPlainTesseract)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ReadingTesseractCommand(benchmark::State& state) {
    if (QStandardPaths::findExecutable(QStringLiteral("tesseract")).isEmpty()) {
        state.SkipWithError("the tesseract command is not installed");
        return;
    }
    imageFolder();
    measure(state, "tesseract", [](const Scene& scene) { return readWithCommand(scene); });
}
BENCHMARK(BM_ReadingTesseractCommand)->Unit(benchmark::kMillisecond)->Iterations(1);

// The older per-line path, as the band reader takes it with the reading
// switch set: the whole image one band, changed all over, every line read
// again crop by crop at each scale on the crop pool; its paragraphs top to
// bottom.
QString readOlder(const Scene& scene) {
    const QImage& image = scene.image;
    const auto median = ReadingOCR::medianLuma(image);
    ReadingOCR::OlderBandJob job;
    job.crop = image;
    job.changed = {QRectF(0, 0, image.width(), image.height())};
    job.scale = scene.scale;
    job.dark = median && *median < 128;
    job.touchWidth = 12.0 * scene.scale;
    job.imageHeight = image.height();
    job.startedAt = Platform::clock().monotonic();
    const ReadingOCR::OlderBand read = ReadingOCR::readBandOlder(job);
    QList<std::pair<QRectF, QString>> paragraphs;
    for (const QList<int>& group : read.groups) {
        QList<ReadingOCR::OCRLineResult> results;
        QList<QRectF> rects;
        for (const int i : group) {
            results.append(read.results.value(i));
            rects.append(read.rects.value(i));
        }
        const QString text = ReadingOCR::OCRLineResult::combined(results).cover(scene.scale >= 2).text;
        if (!text.isEmpty()) paragraphs.append({ReadingText::unionRect(rects).value_or(QRectF()), text});
    }
    std::stable_sort(paragraphs.begin(), paragraphs.end(), [](const auto& a, const auto& b) {
        if (a.first.top() != b.first.top()) return a.first.top() < b.first.top();
        return a.first.left() < b.first.left();
    });
    QStringList texts;
    for (const auto& paragraph : paragraphs)
        texts << paragraph.second;
    return texts.join(QLatin1Char('\n'));
}

void BM_ReadingBandsOlder(benchmark::State& state) {
    if (Platform::textRecognition().availableLanguages().isEmpty()) {
        state.SkipWithError("no recognition data installed");
        return;
    }
    imageFolder();
    readWhole(scenes().first().image); // starts this thread's engine
    measure(state, "older", [](const Scene& scene) { return readOlder(scene); });
    state.counters["crop_workers"] = ReadingOCR::cropPoolWorkers();
}
BENCHMARK(BM_ReadingBandsOlder)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
