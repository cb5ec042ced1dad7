// Reading whole screens (ReadingScreens: panes side by side at 1x and 2x,
// a large canvas with small text, faint lines and placeholders, lighter
// ones still, a transparent background): the program's band reader against Tesseract's
// library on the image as it is, in one run.
//
//   ./build-bench/bench/zephlet_bench --benchmark_filter=Screens
//
// Counters: cer (all), cer_<group> (panes, canvas, faint, alpha, pale), cer_<pane>
// (sidebar, chat, editor, page), crossings (pieces lying across two
// panes), overlaps (pairs of pieces lying over each other), wrong (pieces
// not found as read in their pane), unsure_of_wrong and confident_of_right
// (how well the reader's unsure mark tells them apart), faint_missing (faint lines read nowhere), ms_<group> and
// ms_panes_2x (per image, wall) with cpu_<group> and cpu_panes_2x (the
// process's CPU time per image, all threads); BM_ScreensFaintSearch times the search for
// faint lines alone. BM_HeldOut* read the held-out kinds (menus, panes a
// few points apart: cer_menu, cer_narrow, and each pane as
// cer_<pane>@<screen>) in the order each reader gives its pieces. With ZL_READING_DUMP=DIR the images and
// readings are saved there; with ZL_READING_SCREENS=WORD only the screens
// whose name holds WORD are read.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <benchmark/benchmark.h>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <algorithm>
#include <map>
#include <time.h>
#include <memory>

#include "Platform/Linux/FaintInk.h"
#include "Platform/Linux/InkContrast.h"
#include "Platform/Platform.h"
#include "ReadingScreens.h"
#include "Zephlet/Reading/BandReading.h"
#include "Zephlet/Reading/WholePage.h"

namespace {

using ReadingScreens::Piece;
using ReadingScreens::Screen;

// ZL_READING_SCREENS=WORD keeps the screens whose name holds WORD.
QList<Screen> filtered(const QList<Screen>& all) {
    const QString only = qEnvironmentVariable("ZL_READING_SCREENS");
    QList<Screen> kept;
    for (const Screen& screen : all)
        if (only.isEmpty() || screen.name.contains(only)) kept << screen;
    return kept;
}

const QList<Screen>& screens() {
    static const QList<Screen> all = filtered(ReadingScreens::all());
    return all;
}

// The held-out kinds (menus, narrow gaps between panes), filtered the same
// way.
const QList<Screen>& heldOut() {
    static const QList<Screen> all = filtered(ReadingScreens::heldOut());
    return all;
}

void dump(const Screen& screen, const char* reader, const QList<Piece>& pieces) {
    const QString folder = qEnvironmentVariable("ZL_READING_DUMP");
    if (folder.isEmpty()) return;
    QDir().mkpath(folder);
    const QString base = folder + QLatin1Char('/') + screen.name;
    if (!QFile::exists(base + QStringLiteral(".png"))) {
        screen.image.save(base + QStringLiteral(".png"));
        QFile truth(base + QStringLiteral(".truth.txt"));
        if (truth.open(QIODevice::WriteOnly))
            for (const ReadingScreens::Pane& pane : screen.panes)
                truth.write(pane.kind.toUtf8() + '\t' + pane.lines.join(QLatin1Char('\n')).toUtf8() + '\n');
    }
    QFile out(base + QLatin1Char('.') + QString::fromUtf8(reader) + QStringLiteral(".txt"));
    if (!out.open(QIODevice::WriteOnly)) return;
    for (const Piece& piece : pieces)
        out.write(QStringLiteral("%1,%2,%3,%4\t%5\n")
                      .arg(piece.rect.x())
                      .arg(piece.rect.y())
                      .arg(piece.rect.width())
                      .arg(piece.rect.height())
                      .arg(piece.text)
                      .toUtf8());
}

// The CPU time of all the process's threads, milliseconds: the readers'
// pools count too.
double processCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

template <typename Read>
void measure(benchmark::State& state, const char* reader, Read read, const QList<Screen>& set) {
    std::map<QString, std::pair<double, double>> errors; // key -> (edits, length)
    std::map<QString, std::pair<double, int>> times;     // group -> (ms, images)
    std::map<QString, double> cpu;                       // group -> process CPU ms
    int crossings = 0;
    int overlaps = 0;
    int wrong = 0, wrongUnsure = 0, right = 0, rightConfident = 0;
    int faintMissing = 0;
    int faintLines = 0;
    for (auto _ : state) {
        for (const Screen& screen : set) {
            QElapsedTimer timer;
            const double cpuBefore = processCpuMs();
            timer.start();
            const QList<Piece> pieces = read(screen);
            const double ms = double(timer.nsecsElapsed()) / 1e6;
            const double cpuMs = processCpuMs() - cpuBefore;
            for (const QString& key : {screen.group, screen.name.startsWith(QLatin1String("panes")) && screen.scale == 2
                                                         ? QStringLiteral("panes_2x")
                                                         : QString()}) {
                if (key.isEmpty()) continue;
                times[key].first += ms;
                times[key].second += 1;
                cpu[key] += cpuMs;
            }
            const ReadingScreens::Score score = ReadingScreens::score(screen, pieces);
            for (auto it = score.errors.begin(); it != score.errors.end(); ++it) {
                // Each pane of each screen only for the held-out screens:
                // the old figures keep their counters.
                if (it.key().contains(u'@') && !screen.readerOrder) continue;
                const QString key = it.key() == QLatin1String("all") ? QStringLiteral("cer") : QStringLiteral("cer_") + it.key();
                errors[key].first += it.value().first;
                errors[key].second += it.value().second;
                if (it.key() == QLatin1String("all")) {
                    errors[QStringLiteral("cer_") + screen.group].first += it.value().first;
                    errors[QStringLiteral("cer_") + screen.group].second += it.value().second;
                }
            }
            crossings += score.crossings;
            overlaps += score.overlaps;
            wrong += score.marks.wrong;
            wrongUnsure += score.marks.wrongUnsure;
            right += score.marks.right;
            rightConfident += score.marks.rightConfident;
            faintMissing += score.faintMissing;
            faintLines += int(screen.faint.size());
            dump(screen, reader, pieces);
        }
    }
    for (const auto& [key, sum] : errors)
        state.counters[key.toStdString()] = sum.second > 0 ? sum.first / sum.second : 0;
    for (const auto& [group, sum] : times) {
        state.counters[("ms_" + group).toStdString()] = sum.first / sum.second;
        state.counters[("cpu_" + group).toStdString()] = cpu[group] / sum.second;
    }
    state.counters["crossings"] = crossings;
    state.counters["overlaps"] = overlaps;
    // How well the unsure mark tells: the share of wrongly read pieces it
    // marks, and of rightly read ones it leaves confident.
    state.counters["wrong"] = wrong;
    state.counters["unsure_of_wrong"] = wrong > 0 ? double(wrongUnsure) / wrong : 0;
    state.counters["confident_of_right"] = right > 0 ? double(rightConfident) / right : 0;
    state.counters["faint_missing"] = faintMissing;
    state.counters["faint_lines"] = faintLines;
}

// Tesseract's lines with their boxes, in its own order.
QList<Piece> plainLines(tesseract::TessBaseAPI& api, const Screen& screen) {
    const QImage rgb = screen.image.convertToFormat(QImage::Format_RGB888);
    api.SetImage(rgb.constBits(), rgb.width(), rgb.height(), 3, int(rgb.bytesPerLine()));
    QList<Piece> pieces;
    if (api.Recognize(nullptr) != 0) return pieces;
    std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
    if (!it) return pieces;
    do {
        if (it->Empty(tesseract::RIL_TEXTLINE)) continue;
        int left = 0, top = 0, right = 0, bottom = 0;
        it->BoundingBox(tesseract::RIL_TEXTLINE, &left, &top, &right, &bottom);
        std::unique_ptr<char[]> text(it->GetUTF8Text(tesseract::RIL_TEXTLINE));
        const QString line = QString::fromUtf8(text ? text.get() : "").trimmed();
        if (!line.isEmpty()) pieces.append({QRectF(left, top, right - left, bottom - top), line});
    } while (it->Next(tesseract::RIL_TEXTLINE));
    return pieces;
}

QList<Piece> readBands(const Screen& screen) {
    const auto read = ReadingOCR::readBands(screen.image, screen.scale, ReadingOCR::wholeImageBand(screen.image.size()),
                                            std::nullopt, ReadingTuning::capture(), [] { return false; });
    QList<Piece> pieces;
    for (const Segment& segment : read.segments) {
        const QRectF& f = segment.frame;
        pieces.append({QRectF(f.x() * screen.scale, f.y() * screen.scale, f.width() * screen.scale,
                              f.height() * screen.scale),
                       segment.text, segment.confident});
    }
    return pieces;
}

// The band reader over a set of screens, its engines warm.
void bands(benchmark::State& state, const QList<Screen>& set) {
    if (set.isEmpty()) {
        state.SkipWithError("no screen's name holds ZL_READING_SCREENS");
        return;
    }
    if (Platform::textRecognition().availableLanguages().isEmpty()) {
        state.SkipWithError("no recognition data installed");
        return;
    }
    Platform::textRecognition().prepare(); // the engines of this thread and of the strip readers
    (void)ReadingOCR::recognizeWhole(set.first().image.copy(0, 0, 400, 200));
    measure(state, "bands", readBands, set);
}

// Tesseract's library as it reads a screen: one warm engine for Simplified
// Chinese and English, default settings, the image as it is; its lines
// with their boxes.
void plain(benchmark::State& state, const QList<Screen>& set) {
    if (set.isEmpty()) {
        state.SkipWithError("no screen's name holds ZL_READING_SCREENS");
        return;
    }
    tesseract::TessBaseAPI api;
    if (api.Init(nullptr, "chi_sim+eng", tesseract::OEM_LSTM_ONLY) != 0) {
        state.SkipWithError("Tesseract's chi_sim and eng data are not installed");
        return;
    }
    const auto read = [&](const Screen& screen) { return plainLines(api, screen); };
    read(set.last());
    measure(state, "plain", read, set);
    api.End();
}

void BM_ScreensBands(benchmark::State& state) { bands(state, screens()); }
BENCHMARK(BM_ScreensBands)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ScreensPlainTesseract(benchmark::State& state) { plain(state, screens()); }
BENCHMARK(BM_ScreensPlainTesseract)->Unit(benchmark::kMillisecond)->Iterations(1);

// The held-out kinds of screens, apart from the figures above: menus and
// panes a few points apart, scored in the order each reader gives.
void BM_HeldOutBands(benchmark::State& state) { bands(state, heldOut()); }
BENCHMARK(BM_HeldOutBands)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_HeldOutPlainTesseract(benchmark::State& state) { plain(state, heldOut()); }
BENCHMARK(BM_HeldOutPlainTesseract)->Unit(benchmark::kMillisecond)->Iterations(1);

// What looking for faint lines costs a read that has none to find: one
// search of a 3840 x 2160 screen (panes at 2x) already turned into
// contrast, as each piece of it is searched.
void BM_ScreensFaintSearch(benchmark::State& state) {
    const auto it = std::find_if(screens().begin(), screens().end(),
                                 [](const Screen& s) { return s.name == QLatin1String("panes-light-2x"); });
    if (it == screens().end()) {
        state.SkipWithError("no panes-light-2x among the screens");
        return;
    }
    const QImage grey = it->image.convertToFormat(QImage::Format_Grayscale8);
    std::vector<std::uint8_t> bytes(std::size_t(grey.width()) * grey.height());
    for (int y = 0; y < grey.height(); ++y)
        std::copy_n(grey.constScanLine(y), grey.width(), bytes.data() + std::size_t(y) * grey.width());
    const auto prepared = Platform::Linux::InkContrast::prepared(bytes, grey.size());
    if (!prepared) {
        state.SkipWithError("the screen is not one of flat surfaces");
        return;
    }
    const int line = Platform::Linux::InkContrast::lineHeight(bytes, grey.size()).value_or(0);
    std::size_t lines = 0;
    for (auto _ : state) {
        const auto found = Platform::Linux::FaintInk::find(*prepared, grey.size(), line);
        lines = std::size_t(found.lines.size());
        benchmark::DoNotOptimize(found.lineOf.data());
    }
    state.counters["faint_lines"] = double(lines);
    state.counters["mpx"] = double(bytes.size()) / 1e6;
}
BENCHMARK(BM_ScreensFaintSearch)->Unit(benchmark::kMillisecond);

} // namespace
