/*
 * Turns a command line into one reading of one image and an exit code. run() first takes in the
 * arguments, then checks that they fit together, and only after that opens the image and narrows
 * the engine's languages. From there the path splits: --bands hands the image as loaded to
 * printBands(), otherwise it is inverted if dark and its lines are printed in pixels. Results go
 * to `out` and complaints to `err`, so a script can keep them apart.
 */
#include "Zephlet/Reading/ReadTool.h"

#include <QFileInfo>
#include <QImageReader>

#include <cmath>
#include <optional>

#include "Platform/Platform.h"
#include "Zephlet/Reading/ImagePreparation.h"
#include "Zephlet/Reading/WholePage.h"

namespace ReadTool {

namespace {

const char* const kUsage = "usage: zephlet-read [--whole] [--lang zh-Hans,en] IMAGE\n"
                           "       zephlet-read --bands [--f3a-old] [--scale S] [--watch] [--changed x,y,w,h]... "
                           "[--lang zh-Hans,en] IMAGE\n";

// No line of text fits in fewer pixels a side than this (a recogniser's
// library only complains about such images).
constexpr int kSmallestSide = 8;

} // namespace

std::optional<QRectF> rectArgument(const QString& text) {
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 4) return std::nullopt;
    double values[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        values[i] = parts[i].trimmed().toDouble(&ok);
        if (!ok || !std::isfinite(values[i])) return std::nullopt;
    }
    if (values[2] <= 0 || values[3] <= 0) return std::nullopt;
    return QRectF(values[0], values[1], values[2], values[3]);
}

QString printable(const QString& text) {
    QString out = text;
    // Characters are replaced one for one, so the length stays. The two separators are named
    // because their category is not Other_Control.
    for (QChar& c : out)
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = QLatin1Char(' ');
    return out;
}

int run(const QStringList& arguments, QTextStream& out, QTextStream& err) {
    bool bands = false;
    BandOptions bandOptions;
    bool bandOnly = false;
    QStringList languages;
    QString path;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        if (a == QLatin1String("--whole")) {
            bands = false;
        } else if (a == QLatin1String("--bands")) {
            bands = true;
        } else if (a == QLatin1String("--scale")) {
            bool ok = false;
            // With nothing after --scale, `ok` stays false, so a missing value and a bad one end
            // in the same message.
            const double scale = i + 1 < arguments.size() ? arguments[++i].toDouble(&ok) : 0;
            if (!ok || !std::isfinite(scale) || scale < 1) {
                err << "zephlet-read: --scale needs a number of pixels per point, 1 or more\n" << kUsage;
                return 2;
            }
            bandOptions.scale = scale;
            bandOnly = true;
        } else if (a == QLatin1String("--watch")) {
            bandOptions.watch = true;
            bandOnly = true;
        } else if (a == QLatin1String("--changed")) {
            const auto rect = i + 1 < arguments.size() ? rectArgument(arguments[++i]) : std::nullopt;
            if (!rect) {
                err << "zephlet-read: --changed needs a rectangle x,y,w,h in points\n" << kUsage;
                return 2;
            }
            bandOptions.changed.append(*rect);
            bandOnly = true;
        } else if (a == QLatin1String("--f3a-old")) {
            // The reading switch takes it from the program's arguments
            // (ReadingOCR::useStacked): bands are read by the older
            // per-line path.
        } else if (a == QLatin1String("--lang")) {
            if (i + 1 >= arguments.size()) {
                err << "zephlet-read: --lang needs a list of languages, such as zh-Hans,en\n" << kUsage;
                return 2;
            }
            // A list of commas alone leaves `languages` empty, which counts as no --lang at all.
            languages = arguments[++i].split(QLatin1Char(','), Qt::SkipEmptyParts);
            for (QString& l : languages)
                l = l.trimmed();
        } else if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            out << kUsage;
            return 0;
        } else if (a.startsWith(QLatin1String("--"))) {
            err << "zephlet-read: unknown option " << a << "\n" << kUsage;
            return 2;
        } else if (path.isEmpty()) {
            path = a;
        } else {
            err << "zephlet-read: only one image at a time\n" << kUsage;
            return 2;
        }
    }
    if (path.isEmpty()) {
        err << kUsage;
        return 2;
    }
    // Checked after the loop so that the order is free: "--scale 2 --bands" works. A later --whole
    // takes --bands back and makes the same options an error.
    if (bandOnly && !bands) {
        err << "zephlet-read: --scale, --watch and --changed go with --bands\n" << kUsage;
        return 2;
    }
    if (!QFileInfo(path).isFile()) {
        err << "zephlet-read: " << path << ": no such file\n";
        return 1;
    }
    QImageReader reader(path);
    QImage image = reader.read();
    if (image.isNull()) {
        err << "zephlet-read: " << path << ": not a readable image (" << reader.errorString() << ")\n";
        return 1;
    }
    if (image.width() < kSmallestSide || image.height() < kSmallestSide) {
        err << "zephlet-read: " << path << ": the image is too small to read (" << image.width() << "x"
            << image.height() << " pixels; text needs at least " << kSmallestSide << "x" << kSmallestSide << ")\n";
        return 1;
    }

    Platform::TextRecognitionEngine& engine = Platform::textRecognition();
    if (!languages.isEmpty()) {
        // Languages not installed are dropped without a message as long as one remains: asked for
        // zh-Hans,en with en alone installed, the read goes on with en. The order asked for is
        // kept.
        const QStringList available = engine.availableLanguages();
        QStringList usable;
        for (const QString& l : languages)
            if (available.contains(l)) usable << l;
        if (usable.isEmpty()) {
            err << "zephlet-read: no recognition data installed for " << languages.join(QLatin1Char(','))
                << " (installed: " << available.join(QLatin1Char(',')) << ")\n";
            return 1;
        }
        engine.setAutomaticLanguages(usable);
    }

    if (bands) {
        printBands(image, bandOptions, out);
        return 0;
    }

    // Light text on a dark background is read inverted, as the readers do.
    if (const auto median = ReadingOCR::medianLuma(image); median && *median < 128)
        if (auto inverted = ReadingOCR::invertedImage(image)) image = *inverted;

    const double W = image.width();
    const double H = image.height();
    for (const ReadingText::WholeLine& line : ReadingOCR::recognizeWhole(image)) {
        // Normalised, origin bottom left -> pixels, origin top left.
        const double left = line.box.x() * W;
        // The box's upper edge is y + height from the bottom: with H = 100, y = 0.7 and height 0.2
        // the top is at (1 - 0.9) x 100 = 10.
        const double top = (1.0 - (line.box.y() + line.box.height())) * H;
        const long x = std::lround(left);
        const long y = std::lround(top);
        // Both edges are rounded and then subtracted, so the printed far edge is off by half a
        // pixel at most: left 10.4 and width 5.2 give x = 10 and w = 16 - 10 = 6, where rounding
        // the width alone would give 5.
        const long w = std::lround(left + line.box.width() * W) - x;
        const long h = std::lround(top + line.box.height() * H) - y;
        out << x << ',' << y << ',' << w << ',' << h << '\t' << printable(line.first) << '\n';
    }
    out.flush();
    return 0;
}

} // namespace ReadTool
