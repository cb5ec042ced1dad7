#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

#include "Foundation/Async.h"
#include "Zephlet/CaptureView/Annotation.h"
#include "Zephlet/CaptureView/CaptureImage.h"

namespace Platform {
class Pasteboard;
}
class CaptureTranslationViewing;
class SerialQueue;

// What leaves the program from a capture: the output image (annotations
// burnt in, then the finished translation over it), its PNG with the
// capture's resolution, the clipboard item, the suggested file name and
// the save flow; and the other way, a clipboard image as a capture. Holds
// no state. The clipboard carries PNG, which Linux applications read, and
// TIFF beside it where the toolkit can write it.
namespace CaptureOutput {

enum class SaveResult { saved, cancelled, failed };

// Larger clipboard images are read scaled down to this many pixels:
// reading more would cost more than the recogniser's own budget allows.
inline constexpr qint64 kClipboardPixelLimit = 16'000'000;
// Images over this many pixels are refused before they are decoded: the
// toolkit's own allocation limit (256 MB of 32-bit pixels), which a decode
// that cannot scale as it reads may need in full.
inline constexpr qint64 kClipboardDecodeLimit = 64 * 1024 * 1024;

// The capture with the annotations drawn in; the very same capture for
// none; none (logged "screen_annotate_render_failed") when drawing failed.
std::optional<CaptureImage> annotated(const CaptureImage& capture, const QList<Annotation>& annotations);

// The image to put out: the capture without a translation, after noText
// or failed; the translation over it once done (the capture when that
// cannot be drawn); none while the translation is still being made.
std::optional<QImage> image(const CaptureImage& capture, const CaptureTranslationViewing* translation);

// The resolution stored with a capture of that scale: 72 dots per inch per
// pixel of scale, 72 for a scale of 0 or less.
double dpi(double scale);
// PNG bytes carrying that resolution; none when encoding fails.
std::optional<QByteArray> pngData(const QImage& image, double scale);
// The same on the encoding thread, so a large capture never stalls the
// interface; resumes on the main thread.
Task<std::optional<QByteArray>> encodePng(QImage image, double scale);
SerialQueue& encodingQueue();

// TIFF bytes (LZW) carrying the same resolution, for applications that
// take that type first; none when this toolkit has no TIFF writer (the
// image formats plugins) or encoding fails.
std::optional<QByteArray> tiffData(const QImage& image, double scale);
inline const QString kTiffType = QStringLiteral("image/tiff");

// Replaces the clipboard's contents with one item holding the PNG, and the
// TIFF beside it when given. Nothing happens for empty PNG bytes (answers
// false).
bool copyPng(const QByteArray& png, Platform::Pasteboard& pasteboard, const QByteArray& tiff = {});
// Encodes (PNG and TIFF) and copies; false leaves the clipboard as it was.
bool copy(const QImage& image, double scale, Platform::Pasteboard& pasteboard);
// The same with the encoding off the main thread (a large capture takes
// about 0.1 s to encode): the clipboard is written back on the main thread.
Task<bool> copyOffMain(QImage image, double scale, Platform::Pasteboard& pasteboard);

// "Zephlet 截图 2027-01-03 09.05.07.png" (or the translation of
// "capture.save.fileName" with the date), local time, whatever the user's
// locale; characters no file name may hold are replaced.
QString fileName(const QDateTime& date);

// Asks where to save (folder and suggested name given); none: cancelled.
using Chooser = std::function<std::optional<QString>(const QString& folder, const QString& name)>;
// Where the save dialog starts: the first of the user's desktop folders
// that exists, else the first pictures folder that exists, else home. A
// desktop listed but never made (many desktops have none) would leave the
// dialog in the working folder.
QString saveFolder();
// Qt's modal save dialog, PNG only, starting in `folder`.
std::optional<QString> runFileDialog(const QString& folder, const QString& name);
// The save flow: choose (the dialog unless given), encode off the main
// thread, write through Platform::replaceFile (an existing file stays
// whole when the write fails; logged "screen_save_error").
Task<SaveResult> runSavePanel(QImage image, double scale, QDateTime date, Chooser choose = {});

// The scale an image's stored resolution stands for: a 144 dpi copy of
// ours comes back at 2; no resolution (or one under 1.5 x 72 dpi) gives 1.
double scaleOfResolution(int dotsPerMeter);
// Why a clipboard image was not taken.
enum class ClipboardRefusal { none, undecodable, empty, tooLarge };
struct ClipboardCapture {
    std::optional<CaptureImage> capture;
    ClipboardRefusal refusal = ClipboardRefusal::none;
};
// Encoded image bytes as a capture: refused, before decoding, when 0 x 0 or
// over the decode limit; over the pixel limit, scaled down to it (keeping
// its size in points where its resolution allows, never under scale 1).
ClipboardCapture readCapture(const QByteArray& encoded);
// The clipboard's image as a capture: of every image type that decodes the
// one with the most pixels across, read by readCapture.
ClipboardCapture clipboardCapture(const Platform::Pasteboard& pasteboard);

} // namespace CaptureOutput
