/*
 * Turns one image into printed paragraphs followed by the reader's own log. The changed
 * rectangles, or the whole image, become bands, and these are read in one call under a temporary
 * log sink that gathers the log lines. The sink is set through Log and not handed to the reader,
 * so it has to be in place before the read and taken away after it.
 */
#include "Zephlet/Reading/ReadTool.h"

#include <mutex>

#include "Zephlet/Core/Log.h"
#include "Zephlet/Reading/BandReading.h"
#include "Zephlet/Reading/ReadingLayout.h"
#include "Zephlet/Reading/ReadingTuning.h"

namespace ReadTool {

namespace {

// Up to eight significant digits without trailing zeros, so 12.0 prints as 12 and 10.5 as 10.5.
QString number(double value) { return QString::number(value, 'g', 8); }

QString rectText(const QRectF& r) {
    return number(r.x()) + QLatin1Char(',') + number(r.y()) + QLatin1Char(',') + number(r.width()) +
           QLatin1Char(',') + number(r.height());
}

QString rgb(const QList<std::uint8_t>& bytes) {
    QStringList parts;
    for (const std::uint8_t b : bytes)
        parts << QString::number(b);
    return parts.join(QLatin1Char(','));
}

QString colorsText(const std::optional<SegmentColors>& colors) {
    if (!colors) return QStringLiteral("-");
    return QStringLiteral("background ") + rgb(colors->background) + QStringLiteral(" text ") + rgb(colors->text);
}

// The log line as the event log writes it, without its time.
QString logText(const QString& name, const Log::Fields& fields) {
    QString line = Log::escape(name);
    for (auto it = fields.constBegin(); it != fields.constEnd(); ++it)
        line += QLatin1Char(' ') + Log::escape(it.key()) + QLatin1Char('=') + Log::escape(it.value());
    return line;
}

} // namespace

void printBands(const QImage& image, const BandOptions& options, QTextStream& out) {
    const double scale = std::max(options.scale, 1.0);
    QList<ReadingLayout::Band> bands;
    if (options.changed.isEmpty()) {
        bands = ReadingOCR::wholeImageBand(image.size());
    } else {
        // A change is padded by 96 points above and below, 192 pixels at scale 2. Bands covering
        // 60% of the height give way to one whole-image band; changes wholly outside the image
        // give no band.
        bands = ReadingLayout::bands(options.changed, scale, image.width(), image.height(), 96, 0.6);
    }

    // The reader logs one line per band on this thread; they are printed
    // after the segments.
    std::mutex lock;
    QStringList logs;
    Log::setSink([&](const QString& name, const Log::Fields& fields) {
        std::lock_guard guard(lock);
        logs << logText(name, fields);
    });
    const ReadingTuning tuning = options.watch ? ReadingTuning::watch() : ReadingTuning::capture();
    const ReadingOCR::BandRead read =
        ReadingOCR::readBands(image, scale, bands, std::nullopt, tuning, [] { return false; });
    // The sink holds references to `lock` and `logs`, so it is replaced before they go out of
    // scope.
    Log::setSink(nullptr);

    for (const Segment& segment : read.segments) {
        out << "segment\t" << rectText(segment.frame) << '\t' << (segment.confident ? "confident" : "unsure") << '\t'
            << colorsText(segment.colors) << '\t' << printable(segment.text) << '\n';
        for (const KeptPiece& piece : segment.keep) {
            out << "kept\t" << rectText(piece.rect) << '\t' << printable(piece.text) << '\t';
            if (piece.image)
                out << piece.image->width() << 'x' << piece.image->height();
            else
                out << '-';
            out << '\n';
        }
    }
    for (const QString& line : logs)
        out << "log\t" << line << '\n';
    out.flush();
}

} // namespace ReadTool
