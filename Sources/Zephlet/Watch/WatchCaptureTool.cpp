#include "Zephlet/Watch/WatchCaptureTool.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QList>
#include <QSize>

#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "Foundation/Geometry.h"
#include "Platform/Platform.h"
#include "Platform/WindowCapture.h"
#include "Platform/WindowList.h"
#include "Zephlet/Watch/FrameDiff.h"
#include "Zephlet/Watch/FrameSink.h"
#include "Zephlet/Watch/StreamFrames.h"

namespace {

const char* const kUsage = "usage: zephlet-watch capture (WINDOW | --title T) [--seconds N]\n";

double processSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double wallSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// What the stream's thread records.
struct Record {
    std::mutex lock;
    int samples = 0;
    int frames = 0;
    std::vector<double> reads;  // reading the picture per sample, seconds
    std::vector<double> tests;  // the change test (the luma grid) per sample, seconds
    std::vector<double> frameCosts; // the whole handling of each sample that made a frame, seconds
    std::vector<double> costs;  // the whole handling per sample, seconds
    QList<QSize> sizes;        // the samples' sizes in pixels, in order seen, each once
    double lastSample = 0;     // seconds after the start
    std::optional<Platform::WindowCaptureFailure> stopped;
};

QString milliseconds(std::vector<double> seconds) {
    std::sort(seconds.begin(), seconds.end());
    return QStringLiteral("median %1 ms, most %2 ms")
        .arg(seconds[seconds.size() / 2] * 1000, 0, 'f', 2)
        .arg(seconds.back() * 1000, 0, 'f', 2);
}

} // namespace

namespace WatchCaptureTool {

int run(const QStringList& arguments, QTextStream& out, QTextStream& err) {
    std::optional<quint32> number;
    QString title;
    double seconds = 10;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        if (a == QLatin1String("--title") && i + 1 < arguments.size()) {
            title = arguments[++i];
        } else if (a == QLatin1String("--seconds") && i + 1 < arguments.size()) {
            bool ok = false;
            seconds = arguments[++i].toDouble(&ok);
            if (!ok || !(seconds > 0) || seconds > 3600) {
                err << "zephlet-watch: --seconds needs a number of seconds up to 3600\n" << kUsage;
                return 2;
            }
        } else if (!a.startsWith(QLatin1String("--")) && !number) {
            bool ok = false;
            const quint32 n = a.toUInt(&ok, 0);
            if (!ok || n == 0) {
                err << "zephlet-watch: not a window number: " << a << "\n" << kUsage;
                return 2;
            }
            number = n;
        } else {
            err << "zephlet-watch: unknown option " << a << "\n" << kUsage;
            return 2;
        }
    }
    if (!number && title.isEmpty()) {
        err << "zephlet-watch: no window given\n" << kUsage;
        return 2;
    }

    std::optional<Platform::WindowInfo> window;
    const qint32 own = Platform::workspace().currentProcessID();
    for (const Platform::WindowInfo& w : Platform::windowList().onScreenWindows()) {
        if (w.ownerPid == own) continue;
        if ((number && w.number == *number) || (!number && w.title.contains(title, Qt::CaseInsensitive))) {
            window = w;
            break;
        }
    }
    if (!window && number) window = Platform::windowList().window(*number);
    if (!window) {
        err << "zephlet-watch: no such window shown\n";
        return 1;
    }
    Platform::WindowCapture& capture = Platform::windowCapture();
    const double scale = capture.scale(window->number);
    out << "window 0x" << QString::number(window->number, 16) << " \"" << window->title << "\" "
        << window->frame.width() << "x" << window->frame.height() << " points, scale " << scale << "\n";
    out.flush();

    auto record = std::make_shared<Record>();
    const double started = wallSeconds();
    // What the stream's thread reports is printed on this one, as it
    // happens, handed over through the scheduler (whose queue is our own
    // lock, so the thread checker sees the hand-over); nothing handed over
    // runs once the run has ended (`running` is read and cleared only on
    // this thread).
    QEventLoop loop;
    auto running = std::make_shared<bool>(true);
    auto sink = std::make_shared<FrameSink>(scale, window->number, window->frame.size());
    // The stream switches its rate from its own thread's sink, as the watch does.
    std::shared_ptr<Platform::WindowStream> stream;
    std::shared_ptr<std::atomic<Platform::WindowStream*>> live =
        std::make_shared<std::atomic<Platform::WindowStream*>>(nullptr);
    sink->onQuiet = [live, started, running, &out](bool quiet) {
        const double fps = quiet ? StreamFrames::kQuietFps : StreamFrames::kFps;
        if (Platform::WindowStream* s = live->load()) s->setRate(fps);
        const QString line =
            QStringLiteral("rate %1 a second at %2 s\n").arg(fps).arg(wallSeconds() - started, 0, 'f', 2);
        Platform::scheduler().post([line, running, &out] {
            if (!*running) return;
            out << line;
            out.flush();
        });
    };
    const double cpuBefore = processSeconds();
    Platform::WindowCapture::Opened opened = capture.open(
        window->number, StreamFrames::kFps,
        [record, sink, started, scale](const Platform::WindowPixels& p, double now) {
            const BgraView view{p.data, p.width, p.height, p.stride};
            // The change test alone, as the sink makes it (timed apart: it
            // is what every sample costs, a frame or not).
            const double testing = wallSeconds();
            (void)FrameDiff::lumaGrid(view, 32, 24, std::max(2, int(Geometry::rounded(2 * scale))));
            const double before = wallSeconds();
            const std::optional<Frame> frame = sink->process(view, now);
            const double cost = wallSeconds() - before;
            std::lock_guard guard(record->lock);
            ++record->samples;
            record->lastSample = before - started;
            if (frame) {
                ++record->frames;
                record->frameCosts.push_back(cost);
            }
            record->tests.push_back(before - testing);
            record->reads.push_back(p.readSeconds);
            record->costs.push_back(cost);
            if (!record->sizes.contains(QSize(p.width, p.height))) record->sizes.append(QSize(p.width, p.height));
        },
        [record, running, &loop](Platform::WindowCaptureFailure failure) {
            {
                std::lock_guard guard(record->lock);
                record->stopped = failure;
            }
            // Nothing more will come: the run ends now.
            Platform::scheduler().post([running, &loop] {
                if (*running) loop.quit();
            });
        });
    if (!opened.stream) {
        err << "zephlet-watch: the window cannot be streamed: " << StreamFrames::message(*opened.failure) << "\n";
        return 1;
    }
    stream = std::move(opened.stream);
    live->store(stream.get());

    const Platform::TimerHandle deadline = Platform::scheduler().after(seconds, [&loop] { loop.quit(); });
    loop.exec();
    deadline.cancel(); // a run the window's end cut short leaves no timer behind
    live->store(nullptr);
    stream.reset(); // no sample runs after this
    *running = false;
    const double cpu = processSeconds() - cpuBefore;
    const double wall = wallSeconds() - started;

    std::lock_guard guard(record->lock);
    out << "samples " << record->samples << " (the first look included)";
    if (record->samples > 0) out << ", the last at " << QString::number(record->lastSample, 'f', 2) << " s";
    out << "\n";
    out << "frames " << record->frames << "\n";
    QStringList sizes;
    for (const QSize& s : record->sizes) sizes.append(QStringLiteral("%1x%2").arg(s.width()).arg(s.height()));
    if (!sizes.isEmpty()) out << "sizes " << sizes.join(QLatin1String(", ")) << " pixels\n";
    if (!record->costs.empty()) {
        out << "read per sample: " << milliseconds(record->reads) << "\n";
        out << "change test per sample: " << milliseconds(record->tests) << "\n";
        out << "handling per sample: " << milliseconds(record->costs) << "\n";
        if (!record->frameCosts.empty()) out << "handling per frame made: " << milliseconds(record->frameCosts) << "\n";
    }
    out << "processor " << QString::number(cpu, 'f', 3) << " s in " << QString::number(wall, 'f', 1) << " s ("
        << QString::number(100 * cpu / std::max(wall, 1e-9), 'f', 2) << " % of one core)\n";
    if (record->stopped) out << "stopped: " << StreamFrames::message(*record->stopped) << "\n";
    return 0;
}

} // namespace WatchCaptureTool
