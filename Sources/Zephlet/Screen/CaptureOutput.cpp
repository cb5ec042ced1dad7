/*
 * Turns a capture into PNG and TIFF bytes, a clipboard item or a saved file, and turns clipboard
 * bytes back into a capture. On the way out the scale is stored as a resolution in dots per metre;
 * on the way in the same arithmetic runs backwards, so both directions have to change together.
 * The coroutine variants hand the encoding, and for a save the file write as well, to one shared
 * queue, while the clipboard and the dialog are used outside it. Failures travel as empty
 * optionals, false or a refusal value.
 */
#include "Zephlet/Screen/CaptureOutput.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QFileDialog>
#include <QImageReader>
#include <QImageWriter>
#include <QLocale>
#include <QStandardPaths>
#include <QTimeZone>

#include <cmath>
#include <csetjmp>
#include <png.h>

#include "Foundation/QueueTask.h"
#include "Foundation/SerialQueue.h"
#include "Platform/FileWrite.h"
#include "Platform/Pasteboard.h"
#include "Zephlet/Core/Localized.h"
#include "Zephlet/Core/Log.h"
#include "Zephlet/CaptureView/AnnotationRenderer.h"
#include "Zephlet/CaptureView/CaptureTranslationViewing.h"

namespace CaptureOutput {

namespace {

constexpr double kInchesPerMeter = 1 / 0.0254;

} // namespace

std::optional<CaptureImage> annotated(const CaptureImage& capture, const QList<Annotation>& annotations) {
    if (annotations.isEmpty()) return capture;
    std::optional<QImage> drawn = AnnotationRenderer::render(annotations, capture.image, capture.scale);
    if (!drawn) {
        Log::event(QStringLiteral("screen_annotate_render_failed"),
                   {{QStringLiteral("w"), QString::number(capture.image.width())},
                    {QStringLiteral("h"), QString::number(capture.image.height())},
                    {QStringLiteral("count"), QString::number(annotations.size())}});
        return std::nullopt;
    }
    // Copying the capture first keeps its scale and its other fields; just the pixels are
    // replaced.
    CaptureImage out = capture;
    out.image = std::move(*drawn);
    return out;
}

std::optional<QImage> image(const CaptureImage& capture, const CaptureTranslationViewing* translation) {
    if (!translation) return capture.image;
    const CaptureTranslationPhase phase = translation->phase();
    // Falling through to the bare capture here would put out an untranslated image as if it were
    // the final one.
    if (phase.busy()) return std::nullopt;
    if (phase.kind == CaptureTranslationPhase::done) {
        if (std::optional<QImage> translated = translation->translatedImage()) return translated;
    }
    return capture.image;
}

double dpi(double scale) { return scale > 0 ? 72 * scale : 72; }

namespace {

void appendPng(png_structp png, png_bytep data, size_t length) {
    static_cast<QByteArray*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), qsizetype(length));
}

// Given no flush function, libpng falls back on one that expects a FILE pointer, and the io
// pointer here is a QByteArray.
void flushNothing(png_structp) {}

// libpng with zlib's fastest level and one filter: Qt's writer tries every
// filter on every row and took three times as long on a 2560 x 1440
// capture.
std::optional<QByteArray> encode(const QImage& source, int perMeter) {
    const bool alpha = source.hasAlphaChannel();
    // These two formats hold their bytes in the order red, green, blue (and alpha) on every
    // machine, which is the order the PNG colour types below declare.
    const QImage image = source.convertToFormat(alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    if (image.isNull() || image.width() <= 0 || image.height() <= 0) return std::nullopt;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return std::nullopt;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return std::nullopt;
    }
    // On the heap because a long jump leaves local variables changed since setjmp with
    // indeterminate values. The pointer itself does not change after setjmp, so the error branch
    // can still delete what it points to.
    auto* bytes = new QByteArray;
    // libpng reports its errors by a long jump back here.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        delete bytes;
        return std::nullopt;
    }
    // Every libpng call from here on may jump back to the setjmp above, so none of them may come
    // before it.
    png_set_write_fn(png, bytes, appendPng, flushNothing);
    png_set_IHDR(png, info, png_uint_32(image.width()), png_uint_32(image.height()), 8,
                 alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_pHYs(png, info, png_uint_32(perMeter), png_uint_32(perMeter), PNG_RESOLUTION_METER);
    png_set_compression_level(png, 1);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_write_info(png, info);
    // Goes through constScanLine because Qt pads rows to a multiple of four bytes: an RGB row 3
    // pixels wide takes 12 bytes, of which libpng reads 9.
    for (int y = 0; y < image.height(); ++y)
        png_write_row(png, const_cast<png_bytep>(image.constScanLine(y)));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::optional<QByteArray> out(std::move(*bytes));
    delete bytes;
    return out;
}

} // namespace

std::optional<QByteArray> pngData(const QImage& image, double scale) {
    if (image.isNull()) return std::nullopt;
    // Rounding matters for the way back: scale 1.5 is 108 dpi or 4251.97 dots per metre. Stored as
    // 4252 it reads as 108.0008 dpi and passes the threshold in scaleOfResolution(); cut to 4251
    // it would read as 107.98 and come back as scale 1.
    return encode(image, int(std::lround(dpi(scale) * kInchesPerMeter)));
}

SerialQueue& encodingQueue() {
    // Created on first use and never deleted, so no destructor runs at program exit while work
    // could still be waiting.
    static SerialQueue* queue = new SerialQueue(QStringLiteral("zephlet.capture-output"));
    return *queue;
}

Task<std::optional<QByteArray>> encodePng(QImage image, double scale) {
    // The closure owns the image, so the caller's copy may go away while the encoding waits its
    // turn.
    auto work = [image = std::move(image), scale] { return pngData(image, scale); };
    co_return co_await runOn(encodingQueue(), std::move(work));
}

std::optional<QByteArray> tiffData(const QImage& image, double scale) {
    if (image.isNull()) return std::nullopt;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "tiff");
    if (!writer.canWrite()) return std::nullopt;
    writer.setCompression(1); // LZW: an uncompressed capture is four bytes a pixel
    // The resolution is set on a copy, since the caller's image is const; Qt shares the pixels
    // until one of the two changes.
    QImage stamped = image;
    const int perMeter = int(std::lround(dpi(scale) * kInchesPerMeter));
    stamped.setDotsPerMeterX(perMeter);
    stamped.setDotsPerMeterY(perMeter);
    if (!writer.write(stamped)) return std::nullopt;
    return bytes;
}

bool copyPng(const QByteArray& png, Platform::Pasteboard& pasteboard, const QByteArray& tiff) {
    if (png.isEmpty()) return false;
    // Both types go into one item and are set in one call, because a second setContents() would
    // replace the first.
    Platform::PasteboardContents item{{Platform::kPngType, png}};
    if (!tiff.isEmpty()) item.insert(kTiffType, tiff);
    pasteboard.setContents(item);
    // Success is judged by reading the PNG back and comparing its bytes, not by the call having
    // returned.
    return pasteboard.contents().value(Platform::kPngType) == png;
}

namespace {

struct Encoded {
    std::optional<QByteArray> png;
    QByteArray tiff;
};

Encoded encodeBoth(const QImage& image, double scale) {
    Encoded out{pngData(image, scale), {}};
    // The TIFF is an extra: it is not tried without a PNG, and its failure leaves it empty without
    // failing the copy.
    if (out.png) out.tiff = tiffData(image, scale).value_or(QByteArray());
    return out;
}

} // namespace

// The pasteboard is held by reference across the wait, so it must outlive the task.
Task<bool> copyOffMain(QImage image, double scale, Platform::Pasteboard& pasteboard) {
    auto work = [image = std::move(image), scale] { return encodeBoth(image, scale); };
    const Encoded encoded = co_await runOn(encodingQueue(), std::move(work));
    co_return encoded.png && copyPng(*encoded.png, pasteboard, encoded.tiff);
}

bool copy(const QImage& image, double scale, Platform::Pasteboard& pasteboard) {
    const Encoded encoded = encodeBoth(image, scale);
    return encoded.png && copyPng(*encoded.png, pasteboard, encoded.tiff);
}

QString fileName(const QDateTime& date) {
    // Dots separate the time's parts because the clean-up below would turn colons into spaces. The
    // C locale keeps the digits plain ASCII.
    const QString stamp = QLocale::c().toString(date.toLocalTime(), QStringLiteral("yyyy-MM-dd HH.mm.ss"));
    QString name = L10n::text(QStringLiteral("Capture"), QStringLiteral("capture.save.fileName"),
                              QString::fromUtf8("Zephlet 截图 %1"));
    // A translation that lost its %1 still gets the date, appended to its end; arg() alone would
    // drop it.
    name = name.contains(QLatin1String("%1")) ? name.arg(stamp) : name + stamp;
    // A translated prefix may hold what no file name (or no common disk's)
    // can: folder separators, the characters other systems reserve and
    // control characters.
    QString clean;
    for (const QChar c : std::as_const(name)) {
        if (c.category() == QChar::Other_Control || QStringLiteral("/\\:*?\"<>|").contains(c))
            clean += QLatin1Char(' ');
        else
            clean += c;
    }
    // Trimming comes before the suffix, so a replaced character at either end leaves no blank at
    // the start or ahead of ".png".
    return clean.trimmed() + QStringLiteral(".png");
}

QString saveFolder() {
    for (const auto location : {QStandardPaths::DesktopLocation, QStandardPaths::PicturesLocation})
        for (const QString& folder : QStandardPaths::standardLocations(location))
            if (!folder.isEmpty() && QFileInfo(folder).isDir()) return folder;
    return QDir::homePath();
}

std::optional<QString> runFileDialog(const QString& folder, const QString& name) {
    QFileDialog dialog(nullptr);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilter(QStringLiteral("PNG (*.png)"));
    // A name typed without an extension gets this one: "shot" becomes "shot.png".
    dialog.setDefaultSuffix(QStringLiteral("png"));
    dialog.setDirectory(folder);
    dialog.selectFile(name);
    dialog.setWindowFlag(Qt::WindowStaysOnTopHint);
    // exec() runs an event loop of its own, so other events are still handled while the dialog is
    // open.
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty() || files.first().isEmpty()) return std::nullopt;
    return files.first();
}

Task<SaveResult> runSavePanel(QImage image, double scale, QDateTime date, Chooser choose) {
    if (!choose) choose = runFileDialog;
    // Asking comes before encoding, so a cancelled save costs no encoding.
    const std::optional<QString> path = choose(saveFolder(), fileName(date));
    if (!path) co_return SaveResult::cancelled;
    const std::optional<QByteArray> png = co_await encodePng(std::move(image), scale);
    if (!png) co_return SaveResult::failed;
    auto work = [path = *path, bytes = *png] { return Platform::replaceFile(path, bytes); };
    // The result holds a failure, so an empty one means success, the reverse of the optionals
    // above.
    const std::optional<Platform::FileWriteFailure> failure = co_await runOn(encodingQueue(), std::move(work));
    if (failure) {
        Log::event(QStringLiteral("screen_save_error"), {{QStringLiteral("error"), failure->message()}});
        co_return SaveResult::failed;
    }
    co_return SaveResult::saved;
}

double scaleOfResolution(int dotsPerMeter) {
    // Images that store no resolution decode at the toolkit's 96 dpi, which
    // is no screen scale: only from 1.5 on does the stored resolution count.
    const double stored = dotsPerMeter / kInchesPerMeter;
    // 108 is 1.5 x 72. At 144 dpi the file holds 5669 dots per metre, which reads back as 143.99
    // and is rounded to scale 2 below.
    if (!(stored >= 108)) return 1;
    // Half steps, as screens come (1.5, 2, 3).
    return std::round(stored / 72 * 2) / 2;
}

namespace {

// The largest size of that shape within `limit` pixels.
QSize within(const QSize& size, qint64 limit) {
    // Scaling both sides by the square root of the pixel ratio keeps the shape. Sides are rounded
    // down, but a very thin image keeps at least one pixel, as a side of 0 would make it null.
    const double k = std::sqrt(double(limit) / (double(size.width()) * double(size.height())));
    return {std::max(1, int(std::floor(size.width() * k))), std::max(1, int(std::floor(size.height() * k)))};
}

} // namespace

ClipboardCapture readCapture(const QByteArray& encoded) {
    ClipboardCapture out;
    // Set first, so that the early returns after a failed decode need not name a reason.
    out.refusal = ClipboardRefusal::undecodable;
    QBuffer buffer;
    buffer.setData(encoded);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    // QSize counts 0 as valid and -1 as not, so this catches a size known to be empty; an unknown
    // size goes on to the decoder.
    if (size.isValid() && (size.width() <= 0 || size.height() <= 0)) {
        out.refusal = ClipboardRefusal::empty;
        return out;
    }
    // Widened to 64 bits before multiplying, since 50000 x 50000 overflows an int. An unknown size
    // counts as 0 and passes both limits here; the decoded image is measured again below.
    const qint64 pixels = size.isValid() ? qint64(size.width()) * size.height() : 0;
    if (pixels > kClipboardDecodeLimit) {
        out.refusal = ClipboardRefusal::tooLarge;
        return out;
    }
    // The reader cannot always tell the size before decoding; its own
    // allocation limit still bounds what a decode may take.
    reader.setAllocationLimit(int(kClipboardDecodeLimit * 4 / (1024 * 1024)) + 1);
    // Decoders that can (PNG, JPEG) scale while they read, so a large
    // screenshot never sits in memory at full size.
    if (pixels > kClipboardPixelLimit && reader.supportsOption(QImageIOHandler::ScaledSize))
        reader.setScaledSize(within(size, kClipboardPixelLimit));
    QImage image = reader.read();
    if (image.isNull() || image.width() <= 0 || image.height() <= 0) return out;
    // The width before any reduction, needed to correct the scale afterwards. With no size known
    // in advance, the decoded width is still the full one at this point.
    const int fullWidth = size.isValid() ? size.width() : image.width();
    double scale = scaleOfResolution(image.dotsPerMeterX());
    // Catches what the reader could not scale itself: a format without that option, or a size not
    // known until decoded.
    if (qint64(image.width()) * image.height() > kClipboardPixelLimit)
        image = image.scaled(within(image.size(), kClipboardPixelLimit), Qt::IgnoreAspectRatio,
                             Qt::SmoothTransformation);
    if (image.isNull()) return out;
    // Fewer pixels for the same points; a plain image stays at scale 1 and
    // simply shows smaller.
    if (image.width() < fullWidth) scale = std::max(1.0, scale * image.width() / fullWidth);
    out.capture = CaptureImage{std::move(image), scale, std::nullopt};
    out.refusal = ClipboardRefusal::none;
    return out;
}

ClipboardCapture clipboardCapture(const Platform::Pasteboard& pasteboard) {
    ClipboardCapture best;
    // Also the answer when the clipboard holds no image type at all.
    best.refusal = ClipboardRefusal::undecodable;
    const Platform::PasteboardContents all = pasteboard.contents();
    for (auto it = all.constBegin(); it != all.constEnd(); ++it) {
        if (!it.key().startsWith(QLatin1String("image/"))) continue;
        ClipboardCapture read = readCapture(it.value());
        if (!read.capture) {
            // A type that says why it was refused speaks for the clipboard
            // over one that merely does not decode.
            if (!best.capture && read.refusal != ClipboardRefusal::undecodable) best.refusal = read.refusal;
            continue;
        }
        // Widths are compared after any reduction; on a tie the type met first stays.
        if (best.capture && best.capture->image.width() >= read.capture->image.width()) continue;
        // Replaces the refusal along with the capture, so a reason noted for an earlier type is
        // gone once one decodes.
        best = std::move(read);
    }
    return best;
}

} // namespace CaptureOutput
