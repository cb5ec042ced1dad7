/*
 * Runs the paste-box measurement and window tracking from a command line and prints the outcome as
 * text. run() parses the measure options and hands track to its own parser. An image goes straight
 * through PasteBox::analyse, while a live window is looked up by application identifier and
 * measured or followed through the platform, with the calling thread running the scheduler until
 * an answer or the time limit comes. Results go to `out` and complaints to `err`; the return value
 * is 0 for a finished run, 1 when the input or answer is missing and 2 for bad usage.
 */
#include "PasteBoxTool.h"

#include <QImageReader>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QThread>

#include <cmath>

#include "Foundation/Async.h"
#include "Platform/Platform.h"
#include "Zephlet/Core/Defaults.h"
#include "Zephlet/PasteBox/PasteBoxAnalysis.h"
#include "Zephlet/PasteBox/PasteBoxMeasurer.h"
#include "Zephlet/PasteBox/PasteBoxTracker.h"

namespace PasteBoxTool {

namespace {

// Both measure modes dereference the profile looked up with this identifier, so PasteBox::profile
// has to know it in dark and in light. It is used whatever window --window names.
const QString kChat = QStringLiteral("com.tencent.xinWeChat");

// Prints x, y, width and height without unit or axis direction; callers append "pt" or "px".
QString rect(const QRectF& r) {
    return QStringLiteral("(%1,%2,%3,%4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// Returns the exit code as well, so a parser can reject its arguments with `return usage(err)`.
int usage(QTextStream& err) {
    err << "usage: zephlet-pastebox measure IMAGE [--dark|--light] [--scale S] [--hint X,Y]\n"
           "       zephlet-pastebox measure --window CLASS [--dark|--light]\n"
           "       zephlet-pastebox track --window CLASS --seconds N\n";
    return 2;
}

// Shared by the measuring coroutine and the loop that polls it. `result` means something only once
// `done` is true; until then it holds a placeholder.
struct Waiting {
    bool done = false;
    PasteBox::Measured result = PasteBox::Lost::noCapture;
};

// Takes everything by value because the coroutine may outlive its caller: after a give-up in
// measureWindow, its own shared pointers keep the measurer and the result slot alive.
Task<void> measureInto(std::shared_ptr<PasteBoxMeasurer> measurer, qint32 pid, QRectF frame, PasteBox::Profile profile,
                       std::shared_ptr<Waiting> waiting) {
    waiting->result = co_await measurer->measure(pid, frame, profile, std::nullopt);
    // Set last, since the polling loop reads `result` as soon as it sees this.
    waiting->done = true;
}

// The first ordinary shown window of the application whose identifier
// (on X11 its WM_CLASS class) is `id`.
std::optional<Platform::WindowInfo> findWindow(const QString& id, QTextStream& err) {
    // When several processes carry the identifier, the last one listed is kept; this process is
    // skipped.
    std::optional<qint32> pid;
    for (const Platform::RunningApplication& app : Platform::workspace().runningApplications())
        if (app.bundleID == id && app.pid != Platform::workspace().currentProcessID()) pid = app.pid;
    for (const Platform::WindowInfo& w : Platform::windowList().onScreenWindows())
        if (pid && w.ownerPid == *pid && w.layer == 0) return w;
    err << "no window of " << id << " on screen\n";
    return std::nullopt;
}

// Follows that window for `seconds` and prints what the tracker says, one
// line each, with the seconds since the start.
int trackWindow(const QString& id, double seconds, QTextStream& out, QTextStream& err) {
    const std::optional<Platform::WindowInfo> window = findWindow(id, err);
    if (!window) return 1;
    PasteBox::Box box;
    box.pid = window->ownerPid;
    box.windowID = window->number;
    box.windowFrame = window->frame;
    // The text area only steers drags of the divider above the input box:
    // its lower quarter stands in for it here.
    box.textArea = QRectF(window->frame.x(), window->frame.y(), window->frame.width(), window->frame.height() / 4);
    const double start = Platform::clock().monotonic();
    const auto stamp = [&out, start] {
        out << QString::number(Platform::clock().monotonic() - start, 'f', 3) << " ";
    };
    // Declared after `start` and `stamp`, so it is destroyed before the locals its handlers refer
    // to. The handlers are set before start(), so that an early report is not missed.
    PasteBoxTracker tracker;
    tracker.onMoveBegan = [&] {
        stamp();
        out << "moveBegan\n";
        out.flush();
    };
    tracker.onRemeasure = [&](PasteBox::Remeasure why) {
        stamp();
        out << "remeasure " << PasteBox::name(why) << "\n";
        out.flush();
    };
    tracker.start(box);
    while (Platform::clock().monotonic() - start < seconds && tracker.tracking()) {
        Platform::scheduler().blockFor(0.01, true);
    }
    // Asked before stop(), so "gone" means that tracking ended by itself and not because the time
    // ran out. Both endings return 0.
    if (!tracker.tracking()) {
        stamp();
        out << "gone\n";
    }
    tracker.stop();
    return 0;
}

// Measures that window through the platform.
int measureWindow(const QString& id, bool dark, QTextStream& out, QTextStream& err) {
    const std::optional<Platform::WindowInfo> window = findWindow(id, err);
    if (!window) return 1;
    const qint32 pid = window->ownerPid;
    const std::optional<QRectF> frame = window->frame;
    // The measure holds its measurer (and the store) until it ends, even
    // past a give-up here.
    static Defaults store;
    auto measurer = std::make_shared<PasteBoxMeasurer>(store);
    auto waiting = std::make_shared<Waiting>();
    detach(measureInto(measurer, pid, *frame, *PasteBox::profile(kChat, dark), waiting));
    // The analysis answers from its own thread: wait in real time too.
    QElapsedTimer waited;
    waited.start();
    // Gives up after 10 seconds. The second look at `done` skips the sleep when the answer arrived
    // during blockFor.
    while (!waiting->done && waited.elapsed() < 10000) {
        Platform::scheduler().blockFor(0.01, true);
        if (!waiting->done) QThread::msleep(1);
    }
    if (!waiting->done) {
        err << "the measure did not finish\n";
        return 1;
    }
    // A lost measurement is a valid answer: it is printed, the calibration still follows, and the
    // exit code stays 0.
    if (const auto* lost = std::get_if<PasteBox::Lost>(&waiting->result)) {
        out << "lost " << PasteBox::name(*lost) << "\n";
    } else {
        const PasteBox::Box& box = std::get<PasteBox::Box>(waiting->result);
        out << "window " << rect(box.windowFrame) << "pt\n";
        out << "text " << rect(box.textArea) << "pt\n";
        out << "background " << box.background.text() << "\n";
        out << (box.empty ? "empty" : "draft") << "\n";
        if (box.lastLineEnd) out << "end (" << box.lastLineEnd->x() << "," << box.lastLineEnd->y() << ")pt\n";
    }
    const auto learned = measurer->calibration(id, dark).value_or(PasteBox::Calibration{});
    out << QJsonDocument(learned.toJson()).toJson(QJsonDocument::Compact) << "\n";
    return 0;
}

} // namespace

// Reads option and value pairs after the leading "track"; a repeated option overrides the earlier
// one.
int track(const QStringList& arguments, QTextStream& out, QTextStream& err) {
    std::optional<QString> windowClass;
    double seconds = -1;
    for (int i = 1; i + 1 < arguments.size(); i += 2) {
        if (arguments[i] == QLatin1String("--window")) {
            windowClass = arguments[i + 1];
        } else if (arguments[i] == QLatin1String("--seconds")) {
            bool ok = false;
            seconds = arguments[i + 1].toDouble(&ok);
            if (!ok) return usage(err);
        } else {
            return usage(err);
        }
    }
    // A complete command has an odd count, as in `track --window X --seconds 5` with five
    // arguments; an even count means an option without its value, which the loop never reads. The
    // initial -1 makes a missing --seconds fail here, and the negated range also rejects NaN.
    if (arguments.size() % 2 == 0 || !windowClass || !(seconds > 0 && seconds <= 86400)) return usage(err);
    return trackWindow(*windowClass, seconds, out, err);
}

int run(const QStringList& arguments, QTextStream& out, QTextStream& err) {
    if (!arguments.isEmpty() && arguments[0] == QLatin1String("track")) return track(arguments, out, err);
    if (arguments.size() < 2 || arguments[0] != QLatin1String("measure")) return usage(err);
    QString path;
    std::optional<QString> windowClass;
    bool dark = true;
    double scale = 1;
    std::optional<QPointF> hintPixels;
    // An option lacking its value fails its own branch and, as it starts with "--", cannot pass
    // for a path, so it ends in usage. So does a second path.
    for (int i = 1; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        if (a == QLatin1String("--dark")) {
            dark = true;
        } else if (a == QLatin1String("--light")) {
            dark = false;
        } else if (a == QLatin1String("--scale") && i + 1 < arguments.size()) {
            bool ok = false;
            scale = arguments[++i].toDouble(&ok);
            if (!ok || !(scale >= 0.5 && scale <= 8)) return usage(err);
        } else if (a == QLatin1String("--hint") && i + 1 < arguments.size()) {
            const QStringList xy = arguments[++i].split(QLatin1Char(','));
            bool okX = false, okY = false;
            if (xy.size() != 2) return usage(err);
            hintPixels = QPointF(xy[0].toDouble(&okX), xy[1].toDouble(&okY));
            if (!okX || !okY) return usage(err);
        } else if (a == QLatin1String("--window") && i + 1 < arguments.size()) {
            windowClass = arguments[++i];
        } else if (path.isEmpty() && !a.startsWith(QLatin1String("--"))) {
            path = a;
        } else {
            return usage(err);
        }
    }
    // A window and an image path exclude each other.
    if (windowClass) return path.isEmpty() ? measureWindow(*windowClass, dark, out, err) : usage(err);
    if (path.isEmpty()) return usage(err);
    QImageReader reader(path);
    const QImage image = reader.read();
    if (image.isNull()) {
        err << "cannot read image " << path << ": " << reader.errorString() << "\n";
        return 1;
    }
    PasteBox::AnalysisInput in;
    in.image = image;
    // The image is the capture: points from its bottom-left corner, y up.
    in.rect = QRectF(0, 0, image.width() / scale, image.height() / scale);
    in.scale = scale;
    in.profile = *PasteBox::profile(kChat, dark);
    // The image is taken as the lower half of a window twice its height.
    in.windowFrame = QRectF(0, 0, in.rect.width(), in.rect.height() * 2);
    // Hints come in pixels from the top-left corner. At scale 2, a 1200-pixel-high image is 600
    // points high, so hint 300,960 becomes (150, 120).
    if (hintPixels) in.hint = QPointF(hintPixels->x() / scale, in.rect.height() - hintPixels->y() / scale);
    const PasteBox::Analysis analysis = PasteBox::analyse(in);
    if (const auto* lost = std::get_if<PasteBox::Lost>(&analysis.result)) {
        out << "lost " << PasteBox::name(*lost) << "\n";
    } else {
        const PasteBox::Box& box = std::get<PasteBox::Box>(analysis.result);
        // With y pointing up, QRectF::bottom(), which is y plus height, is the upper edge. In a
        // 600-point-high image at scale 2, an area with y 20 and height 100 starts at pixel row
        // (600 - 120) * 2 = 960.
        const QRectF pixels(box.textArea.x() * scale, (in.rect.height() - box.textArea.bottom()) * scale,
                            box.textArea.width() * scale, box.textArea.height() * scale);
        out << "text " << rect(pixels) << "px " << rect(box.textArea) << "pt\n";
        out << "background " << box.background.text() << "\n";
        out << (box.empty ? "empty" : "draft") << "\n";
        if (box.lastLineEnd)
            out << "end (" << box.lastLineEnd->x() * scale << "," << (in.rect.height() - box.lastLineEnd->y()) * scale
                << ")px\n";
    }
    out << QJsonDocument(analysis.learned.toJson()).toJson(QJsonDocument::Compact) << "\n";
    return 0;
}

} // namespace PasteBoxTool
