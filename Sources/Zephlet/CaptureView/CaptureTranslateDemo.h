#pragma once

#include <QString>

#include <optional>

// "--capture-translate IMAGE [--scale S]": the capture translation view on
// an image file, as the screen-translation session opens it for a capture,
// in a window of its own. With a snapshot folder, once the view has
// finished, the image page, the text page and the baked image are saved
// there ("capture-translate-image.png", "capture-translate-text.png",
// "capture-translate-output.png") and the program ends.
namespace CaptureTranslateDemo {

// False, with a message naming the file on standard error, when the file
// is missing or is not an image that can be read; the scale must be a
// number from 0.5 to 8.
bool start(const QString& path, const QString& scale, const std::optional<QString>& snapshotDirectory);

} // namespace CaptureTranslateDemo
