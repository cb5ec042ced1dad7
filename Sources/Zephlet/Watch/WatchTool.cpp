#include "Zephlet/Watch/WatchTool.h"

#include <QImageReader>

#include <cmath>

#include "Zephlet/Core/Log.h"
#include "Zephlet/Core/Prefs.h"
#include "Zephlet/Reading/ReadTool.h"
#include "Zephlet/Watch/MessageArea.h"
#include "Zephlet/Watch/PickRegion.h"
#include "Zephlet/Watch/WatchPipeline.h"

namespace WatchTool {

namespace {

const char* const kUsage = "usage: zephlet-watch frames [--scale S] IMG...\n"
                           "       zephlet-watch panes [--scale S] [--read] IMG\n"
                           "       zephlet-watch replay [--scale S] [--select pane|free:X,Y,W,H] [--translate [--to LANG]] IMG...\n"
                           "       zephlet-watch capture (WINDOW | --title T) [--seconds N]\n";

QString rect(const QRectF& r) {
    const auto n = [](double v) { return QString::number(v, 'g', 6); };
    return n(r.x()) + QLatin1Char(',') + n(r.y()) + QLatin1Char(',') + n(r.width()) + QLatin1Char(',') + n(r.height());
}

QString rects(const QList<QRectF>& list) {
    QStringList parts;
    for (const QRectF& r : list)
        parts.append(rect(r));
    return parts.isEmpty() ? QStringLiteral("-") : parts.join(QLatin1Char(' '));
}

struct Options {
    double scale = 1;
    bool read = false;
    QString select;
    bool translate = false;
    QString to;
    QStringList images;
};

bool load(const QStringList& paths, QList<QImage>& images, QTextStream& err) {
    for (const QString& path : paths) {
        QImageReader reader(path);
        const QImage image = reader.read();
        if (image.isNull()) {
            err << "zephlet-watch: cannot read " << path << ": " << reader.errorString() << "\n";
            return false;
        }
        images.append(image);
    }
    return true;
}

int frames(const Options& o, QTextStream& out, QTextStream& err) {
    QList<QImage> images;
    if (!load(o.images, images, err)) return 1;
    FrameSink sink(o.scale, 1, QSizeF(images.first().size()) / o.scale);
    QStringList quiet;
    sink.onQuiet = [&](bool on) { quiet.append(on ? QStringLiteral("quiet on") : QStringLiteral("quiet off")); };
    for (qsizetype i = 0; i < images.size(); ++i) {
        QImage keep;
        const auto frame = sink.process(BgraView::of(images[i], keep), 0.25 * double(i));
        out << "sample " << i + 1 << " (" << o.images[i] << "): ";
        if (!frame) {
            out << "no frame\n";
        } else {
            out << "frame\n  changed " << rects(frame->changed) << "\n  carets " << rects(frame->caretSpots) << "\n";
            if (frame->shift)
                out << "  shift dy " << frame->shift->dy << " rows " << frame->shift->top << "-" << frame->shift->bottom
                    << " columns " << frame->shift->left << "-" << frame->shift->right << "\n";
            else
                out << "  shift -\n";
        }
        for (const QString& q : std::as_const(quiet))
            out << "  " << q << "\n";
        quiet.clear();
    }
    out << "caret spots seen " << rects(sink.caretBoxes()) << "\n";
    return 0;
}

int panes(const Options& o, const Environment& env, QTextStream& out, QTextStream& err) {
    QList<QImage> images;
    if (o.images.size() != 1) {
        err << "zephlet-watch: panes takes one picture\n" << kUsage;
        return 2;
    }
    if (!load(o.images, images, err)) return 1;
    const auto columns = MessageArea::panes(images.first(), o.scale);
    if (!columns) {
        out << "no columns: the picture is under 16 x 16 points\n";
        return 0;
    }
    for (qsizetype c = 0; c < columns->size(); ++c) {
        out << "column " << c + 1 << "\n";
        for (const QRectF& band : (*columns)[c])
            out << "  band " << rect(band) << "\n";
    }
    if (!o.read) return 0;
    if (!env.reader || !env.clock.advance) {
        err << "zephlet-watch: no reader\n";
        return 1;
    }
    // One whole read through the replay's own first frame.
    WatchReplay replay(*env.reader, images.first().size(), o.scale, WatchSelection::window(), env.clock);
    replay.feed(images.first());
    replay.finish();
    QList<QRectF> text;
    for (const Segment& s : std::as_const(replay.pipeline().shown)) {
        out << "text " << rect(s.frame) << "\t" << ReadTool::printable(s.text) << "\n";
        if (s.confident) text.append(s.frame);
    }
    const auto area = MessageArea::find(images.first(), o.scale, text);
    out << "message area " << (area ? rect(*area) : QStringLiteral("-")) << "\n";
    return 0;
}

int replay(const Options& o, const Environment& env, QTextStream& out, QTextStream& err) {
    QList<QImage> images;
    if (!load(o.images, images, err)) return 1;
    if (!env.reader || !env.clock.advance) {
        err << "zephlet-watch: no reader\n";
        return 1;
    }
    WatchSelection selection = WatchSelection::window();
    const QSizeF points = QSizeF(images.first().size()) / o.scale;
    if (o.select == QLatin1String("pane")) {
        const auto columns = MessageArea::panes(images.first(), o.scale);
        const auto pane = columns ? PickRegion::pane(QPointF(points.width() / 2, points.height() / 2), *columns, points)
                                  : std::nullopt;
        if (!pane) {
            err << "zephlet-watch: no pane under the middle of " << o.images.first() << "\n";
            return 1;
        }
        selection = WatchSelection::pane(*pane);
    } else if (o.select.startsWith(QLatin1String("free:"))) {
        const auto r = ReadTool::rectArgument(o.select.mid(5));
        if (!r) {
            err << "zephlet-watch: --select free: needs a rectangle X,Y,W,H in points\n" << kUsage;
            return 2;
        }
        selection = WatchSelection::free(*r);
    }
    if (const auto r = selection.rect()) out << "watching " << rect(*r) << "\n";
    Log::setSink([&out, &o](const QString& name, const Log::Fields& fields) {
        if (o.translate) return;
        out << "log " << name;
        for (auto it = fields.begin(); it != fields.end(); ++it)
            out << " " << it.key() << "=" << ReadTool::printable(it.value());
        out << "\n";
    });
    {
        WatchReplay replay(*env.reader, images.first().size(), o.scale, selection, env.clock);
        if (o.translate) replay.translateOnDevice(o.to.isEmpty() ? Prefs::shared().nativeLanguage() : o.to);
        replay.onLine = [&out, &o](const QString& line) {
            if (!o.translate || line.startsWith(QLatin1String("painted: "))) out << line << "\n";
        };
        for (qsizetype i = 0; i < images.size(); ++i) {
            out << "sample " << i + 1 << " (" << o.images[i] << ")\n";
            if (!replay.feed(images[i])) out << "no frame\n";
            // A translating replay gives each picture the time a chat
            // message stands before the next: long enough for its
            // on-device translation to come due.
            if (o.translate) replay.wait(2);
        }
        replay.finish();
        // Let the on-device deadline pass for what was read last.
        if (o.translate) replay.wait(3);
        out << "shown\n";
        for (const Segment& s : std::as_const(replay.pipeline().shown))
            out << "  " << rect(s.frame) << "\t" << (s.confident ? "confident" : "unsure") << "\t"
                << ReadTool::printable(s.text) << "\n";
        replay.onLine = nullptr;
    }
    Log::setSink(nullptr);
    return 0;
}

} // namespace

int run(const QStringList& arguments, const Environment& env, QTextStream& out, QTextStream& err) {
    if (arguments.isEmpty()) {
        err << kUsage;
        return 2;
    }
    const QString command = arguments.first();
    Options o;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        if (a == QLatin1String("--scale")) {
            bool ok = false;
            const double scale = i + 1 < arguments.size() ? arguments[++i].toDouble(&ok) : 0;
            if (!ok || !std::isfinite(scale) || scale < 1) {
                err << "zephlet-watch: --scale needs a number of pixels per point, 1 or more\n" << kUsage;
                return 2;
            }
            o.scale = scale;
        } else if (a == QLatin1String("--read") && command == QLatin1String("panes")) {
            o.read = true;
        } else if (a == QLatin1String("--select") && command == QLatin1String("replay") && i + 1 < arguments.size()) {
            o.select = arguments[++i];
            if (o.select != QLatin1String("pane") && !o.select.startsWith(QLatin1String("free:"))) {
                err << "zephlet-watch: --select takes pane or free:X,Y,W,H\n" << kUsage;
                return 2;
            }
        } else if (a == QLatin1String("--translate") && command == QLatin1String("replay")) {
            o.translate = true;
        } else if (a == QLatin1String("--to") && command == QLatin1String("replay") && i + 1 < arguments.size()) {
            o.to = arguments[++i];
        } else if (a.startsWith(QLatin1String("--"))) {
            err << "zephlet-watch: unknown option " << a << "\n" << kUsage;
            return 2;
        } else {
            o.images.append(a);
        }
    }
    if (o.images.isEmpty()) {
        err << "zephlet-watch: no picture given\n" << kUsage;
        return 2;
    }
    if (command == QLatin1String("frames")) return frames(o, out, err);
    if (command == QLatin1String("panes")) return panes(o, env, out, err);
    if (command == QLatin1String("replay")) return replay(o, env, out, err);
    err << "zephlet-watch: unknown command " << command << "\n" << kUsage;
    return 2;
}

} // namespace WatchTool
