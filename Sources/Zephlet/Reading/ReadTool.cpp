#include "Zephlet/Reading/ReadTool.h"

#include <QFileInfo>
#include <QImageReader>

#include <cmath>

#include "Platform/Platform.h"
#include "Zephlet/Reading/ImagePreparation.h"
#include "Zephlet/Reading/WholePage.h"

namespace ReadTool {

namespace {

const char* const kUsage = "usage: zephlet-read [--whole|--bands] [--lang zh-Hans,en] IMAGE\n";

} // namespace

QString printable(const QString& text) {
    QString out = text;
    for (QChar& c : out)
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = QLatin1Char(' ');
    return out;
}

int run(const QStringList& arguments, QTextStream& out, QTextStream& err) {
    bool bands = false;
    QStringList languages;
    QString path;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        if (a == QLatin1String("--whole")) {
            bands = false;
        } else if (a == QLatin1String("--bands")) {
            bands = true;
        } else if (a == QLatin1String("--f3a-old")) {
            // The reading switch takes it from the program's arguments
            // (ReadingOCR::useStacked): bands are read by the older
            // per-line path.
        } else if (a == QLatin1String("--lang")) {
            if (i + 1 >= arguments.size()) {
                err << "zephlet-read: --lang needs a list of languages, such as zh-Hans,en\n" << kUsage;
                return 2;
            }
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
    if (bands) {
        err << "zephlet-read: --bands is not yet available; --whole reads the image as one page\n";
        return 3;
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

    Platform::TextRecognitionEngine& engine = Platform::textRecognition();
    if (!languages.isEmpty()) {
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

    // Light text on a dark background is read inverted, as the readers do.
    if (const auto median = ReadingOCR::medianLuma(image); median && *median < 128)
        if (auto inverted = ReadingOCR::invertedImage(image)) image = *inverted;

    const double W = image.width();
    const double H = image.height();
    for (const ReadingText::WholeLine& line : ReadingOCR::recognizeWhole(image)) {
        // Normalised, origin bottom left -> pixels, origin top left.
        const double left = line.box.x() * W;
        const double top = (1.0 - (line.box.y() + line.box.height())) * H;
        const long x = std::lround(left);
        const long y = std::lround(top);
        const long w = std::lround(left + line.box.width() * W) - x;
        const long h = std::lround(top + line.box.height() * H) - y;
        out << x << ',' << y << ',' << w << ',' << h << '\t' << printable(line.first) << '\n';
    }
    out.flush();
    return 0;
}

} // namespace ReadTool
